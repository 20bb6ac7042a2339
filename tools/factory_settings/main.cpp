// pigmora_make_factory_settings <factory root>
//
// Writes the settings the product ships with into <factory root>, the folder that
// FactorySettingsFolder() resolves to at run time: the filter's neutral setting
// "Factory Default" and the factory preset behind every default preset reference of the
// parameter registry. Every value comes from the registry, so the files can never disagree
// with the code's defaults, and the same program always writes the same bytes. Existing files
// are replaced, other files are left alone. Exit code 1 for a bad command line or a file that
// could not be written.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

#include "filter/ParameterRegistry.h"
#include "filter/PigmoraParameters.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "platform/RuntimeFolder.h"

namespace pigmora {
namespace {

// A preset holds exactly the keys of the member controls of its group's box in the window:
// applying a preset sends only those, and comparing against it reads only those.
struct PresetFile {
    const char* group;
    const char* name;
    QList<ParameterKey> keys;
};

const QList<PresetFile>& FactoryPresets() {
    static const QList<ParameterKey> pen = {"STnl"_key, "STpw"_key, "STec"_key,
                                            "PTst"_key, "STss"_key, "STpa"_key};
    static const QList<PresetFile> presets = {
        // The oil paint layer effect, the medium the filter starts in.
        {"Paint-LayerEffect",
         "Detail Brush",
         {"BEsi"_key, "BEpr"_key, "BEbt"_key, "BEbl"_key, "BEcv"_key, "BEbs"_key}},
        // The registry builds the pen default for "Pen-LayerEffect", but the window's pen box
        // looks its presets up in "Stylize-Pen"; the reference text does not carry the group,
        // so both folders get the file and the default resolves whichever group reads it.
        {"Stylize-Pen", "Default", pen},
        {"Pen-LayerEffect", "Default", pen},
        {"Colors", "Default", {"CObb"_key, "COcb"_key, "COsb"_key, "COwa"_key}},
        {"Tone",
         "Default",
         {"CObb"_key, "COcb"_key, "PSau"_key, "PSrc"_key, "PSgc"_key, "PSbc"_key}},
        {"Canvas", "Default", {"CVpa"_key, "CVcs"_key, "CVpt"_key, "CVct"_key, "CVpr"_key}},
        {"Lighting", "Default", {"Brgh"_key, "Shrp"_key, "Drct"_key, "INcl"_key, "Clr "_key}},
        {"Vignette", "Default", {"BKva"_key, "BKvs"_key, "BKvf"_key, "BKda"_key}},
    };
    return presets;
}

// Readers choose the running locale and fall back to "en_US", so that is the one language
// every reader finds.
QVariantMap English(const QString& text) {
    QVariantMap map;
    map.insert(QStringLiteral("en_US"), text);
    return map;
}

bool WriteSetting(const QString& path, ParameterMap map, const QString& filterId,
                  const QString& name, const QString& description) {
    map.insert("SEls"_key, English(name));
    map.insert("SElc"_key, English(QString()));
    map.insert("SEld"_key, English(description));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
        !SettingFile().Write(path, map, filterId)) {
        std::fprintf(stderr, "pigmora_make_factory_settings: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int Run(const QString& root) {
    PigmoraFilterDescription filter;
    filter.InitParameters();
    ParameterMap defaults;
    filter.ResetParameters(defaults);

    const QString filterId = filter.GetFilterID();
    if (!WriteSetting(
            MakeSettingFilePath(QStringLiteral("Factory Default"), QString(), root, filterId),
            defaults, filterId, QStringLiteral("Factory Default"),
            QStringLiteral("Every parameter at its default value"))) {
        return 1;
    }

    const ParameterRegistry& registry = ParameterRegistry::Instance();
    for (const PresetFile& preset : FactoryPresets()) {
        ParameterMap values;
        for (ParameterKey key : preset.keys) {
            // An unregistered key would be written as an empty value that no reader takes.
            if (!registry.IsRegistered(key)) {
                std::fprintf(stderr,
                             "pigmora_make_factory_settings: '%s' of %s is not registered\n",
                             qPrintable(KeyToText(key)), preset.group);
                return 1;
            }
            values.insert(key, defaults.value(key));
        }
        const QString group = QString::fromUtf8(preset.group);
        const QString name = QString::fromUtf8(preset.name);
        if (!WriteSetting(MakeSettingFilePath(name, QString(), root, group), values, group, name,
                          QString())) {
            return 1;
        }
    }
    return 0;
}

}  // namespace
}  // namespace pigmora

int main(int argc, char** argv) {
    pigmora::UsePrivateRuntimeFolderWhenUnset();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].isEmpty()) {
        std::fprintf(stderr, "usage: pigmora_make_factory_settings <factory settings folder>\n");
        return 1;
    }
    return pigmora::Run(QDir::fromNativeSeparators(args[1]));
}
