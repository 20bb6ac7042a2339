// The factory settings tree that the build generates: what the product reads from it must be
// there, readable, and equal to the registered defaults (the neutral setting's layer set
// excepted, which carries the values of the layer effect it names).
#include <gtest/gtest.h>

#include <QMap>
#include <QSet>
#include <QStringList>

#include "filter/LayerSet.h"
#include "filter/ParameterRegistry.h"
#include "filter/PigmoraParameters.h"
#include "filter/PresetReference.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"

namespace pigmora {
namespace {

// The groups each default preset key is resolved in.
const QMap<ParameterKey, QStringList> kGroupsOfPresetKey = {
    {"BEse"_key, {"Paint-LayerEffect"}},
    {"BEpe"_key, {"Stylize-Pen", "Pen-LayerEffect"}},
    {"PRco"_key, {"Colors"}},
    {"PRto"_key, {"Tone"}},
    {"PRca"_key, {"Canvas"}},
    {"PRvi"_key, {"Vignette"}},
    {"PRli"_key, {"Lighting"}},
};

// The factory presets and the member keys of their group's box in the window.
struct Preset {
    const char* group;
    const char* name;
    QSet<ParameterKey> keys;
};
const QList<Preset> kPresets = {
    {"Paint-LayerEffect",
     "Detail Brush",
     {"BEsi"_key, "BEpr"_key, "BEbt"_key, "BEbl"_key, "BEcv"_key, "BEbs"_key}},
    {"Stylize-Pen",
     "Default",
     {"STnl"_key, "STpw"_key, "STec"_key, "PTst"_key, "STss"_key, "STpa"_key}},
    {"Pen-LayerEffect",
     "Default",
     {"STnl"_key, "STpw"_key, "STec"_key, "PTst"_key, "STss"_key, "STpa"_key}},
    {"Colors", "Default", {"CObb"_key, "COcb"_key, "COsb"_key, "COwa"_key}},
    {"Tone", "Default", {"CObb"_key, "COcb"_key, "PSau"_key, "PSrc"_key, "PSgc"_key, "PSbc"_key}},
    {"Canvas", "Default", {"CVpa"_key, "CVcs"_key, "CVpt"_key, "CVct"_key, "CVpr"_key}},
    {"Lighting", "Default", {"Brgh"_key, "Shrp"_key, "Drct"_key, "INcl"_key, "Clr "_key}},
    {"Vignette", "Default", {"BKva"_key, "BKvs"_key, "BKvf"_key, "BKda"_key}},
};

// The setting's own name, category and description, which every read adds.
const QSet<ParameterKey> kMetaKeys = {"SEna"_key, "SEca"_key, "SEde"_key, "SEus"_key,
                                      "SEmo"_key, "SEls"_key, "SElc"_key, "SEld"_key};

// "BEbl BEbs ...", for readable failures.
std::string KeyTexts(const QSet<ParameterKey>& keys) {
    QStringList texts;
    for (ParameterKey key : keys)
        texts.append(KeyToText(key));
    texts.sort();
    return texts.join(' ').toStdString();
}

// Points the factory root at the build's tree for the test's lifetime.
class FactorySettings : public ::testing::Test {
protected:
    void SetUp() override {
        hadCommon_ = qEnvironmentVariableIsSet("PIGMORA_COMMON_APPDATA");
        oldCommon_ = qgetenv("PIGMORA_COMMON_APPDATA");
        qputenv("PIGMORA_COMMON_APPDATA", PIGMORA_FACTORY_DATA_DIR);
        PigmoraFilterDescription().InitParameters();
        root_ = FactorySettingsFolder();
        ASSERT_FALSE(root_.isEmpty()) << "no factory tree below " << PIGMORA_FACTORY_DATA_DIR;
    }
    void TearDown() override {
        if (hadCommon_) {
            qputenv("PIGMORA_COMMON_APPDATA", oldCommon_);
        } else {
            qunsetenv("PIGMORA_COMMON_APPDATA");
        }
    }

    QString root_;

private:
    bool hadCommon_ = false;
    QByteArray oldCommon_;
};

TEST_F(FactorySettings, NeutralSettingHoldsTheRegisteredDefaults) {
    const QString path = MakeSettingFilePath("Factory Default", "", root_, "Pigmora");
    ParameterMap read;
    ASSERT_TRUE(SettingFile().Read(path, read)) << path.toStdString();

    QString name, category, description;
    ASSERT_TRUE(SettingFile().ReadHeader(path, "Pigmora", name, category, description));
    EXPECT_EQ(name, "Factory Default");
    EXPECT_EQ(category, "");

    // A setting file leaves out what does not apply to its medium; all the rest must be there.
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    ParameterMap defaults;
    PigmoraFilterDescription().ResetParameters(defaults);
    ASSERT_TRUE(read.contains("FiMO"_key));
    const int medium = read.value("FiMO"_key).toInt();
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (kMetaKeys.contains(it.key()) || !registry.AppliesToStyle(it.key(), medium))
            continue;
        ASSERT_TRUE(read.contains(it.key())) << KeyToText(it.key()).toStdString();
        if (it.key() == "PBco"_key)
            continue;
        EXPECT_TRUE(ParameterValuesEqual(it.key(), read.value(it.key()), it.value()))
            << KeyToText(it.key()).toStdString() << ": "
            << read.value(it.key()).toString().toStdString();
    }

    // The one layer holds the layer effect that 'BEse' names, at that preset's values, so the
    // Layers tab opens on it unmodified and a first stroke paints with it.
    LayerSet layers;
    layers.FromString(read.value("PBco"_key).toString());
    ASSERT_EQ(layers.layerCount, 1);
    const ParameterMap layer = layers.layerParameters[0]->parameters;
    EXPECT_EQ(layer.value("BEse"_key).toString(), registry.GetDefault("BEse"_key).toString());
    for (ParameterKey key : kPresets[0].keys) {
        EXPECT_EQ(layer.value(key).toString(), registry.GetDefault(key).toString())
            << KeyToText(key).toStdString();
    }
}

TEST_F(FactorySettings, EveryDefaultPresetReferenceResolves) {
    const auto& records = ParameterRegistry::Instance().Records();
    int references = 0;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const QString text = it->defaultValue.toString();
        if (!text.startsWith("Factory: "))
            continue;
        ++references;
        const std::string key = KeyToText(it.key()).toStdString();
        ASSERT_TRUE(kGroupsOfPresetKey.contains(it.key())) << key << " has no preset group";
        for (const QString& group : kGroupsOfPresetKey.value(it.key())) {
            PresetReference reference(group, text);
            EXPECT_EQ(reference.DisplayName().toStdString(), reference.m_Name.toStdString())
                << key << " in " << group.toStdString();
            EXPECT_FALSE(reference.IsCustom()) << key << " in " << group.toStdString();
        }
    }
    EXPECT_EQ(references, kGroupsOfPresetKey.size());
}

TEST_F(FactorySettings, PresetsHoldExactlyTheirGroupsKeysAtTheirDefaults) {
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    for (const Preset& preset : kPresets) {
        const QString path = MakeSettingFilePath(preset.name, "", root_, preset.group);
        ParameterMap read;
        ASSERT_TRUE(SettingFile().Read(path, read)) << path.toStdString();
        QSet<ParameterKey> keys;
        for (auto it = read.cbegin(); it != read.cend(); ++it) {
            if (kMetaKeys.contains(it.key()))
                continue;
            keys.insert(it.key());
            EXPECT_TRUE(ParameterValuesEqual(it.key(), it.value(), registry.GetDefault(it.key())))
                << preset.group << " " << KeyToText(it.key()).toStdString();
        }
        EXPECT_EQ(KeyTexts(keys), KeyTexts(preset.keys)) << preset.group;
    }
}

}  // namespace
}  // namespace pigmora
