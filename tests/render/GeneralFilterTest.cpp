// The general filter: creation and destruction of the global instance, loading settings into
// the global parameters, filtering them down to what applies, and the settings folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include "filter/GeneralFilter.h"
#include "filter/ParameterRegistry.h"
#include "filter/SettingFile.h"
#include "image/KVColor.h"
#include "render/Pigmora.h"
#include "support/FakeHostAdapter.h"
#include "support/ScopedEnvironment.h"

namespace pigmora {
namespace {

using test::ScopedEnvironment;

// Gives each registered key its default. Used as the expected state of a new filter and as a
// complete base map.
ParameterMap RegisteredDefaults() {
    ParameterMap map;
    const auto& records = ParameterRegistry::Instance().Records();
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        map.insert(it.key(), it->defaultValue);
    return map;
}

// Points both application data variables at temporary folders and builds a real general filter
// over a fake host, so each test starts with its own global instance at the defaults.
class GeneralFilterTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but not TearDown, which then deletes whatever
    // general holds, null included. The factory folder is made here; the user folder is left to
    // the tests that need it.
    void SetUp() override {
        ASSERT_TRUE(common.isValid() && user.isValid());
        factoryFolder = common.path() + "/Corvane/Pigmora 3";
        userFolder = user.path() + "/Corvane/Pigmora 3";
        ASSERT_TRUE(QDir().mkpath(factoryFolder + "/Pigmora"));
        InstallPigmoraFilterMaker();
        general = CreateGeneralFilter(&host, 0);
        ASSERT_NE(general, nullptr);
        gf = GeneralFilter::Instance();
        ASSERT_NE(gf, nullptr);
        // The connection names no receiver object, so it lasts as long as gf does. The lambda
        // writes to the fixture, which is sound because TearDown deletes the filter before the
        // fixture goes.
        QObject::connect(gf, &GeneralFilter::newSettingLoaded, [this] { ++emitted; });
    }
    void TearDown() override { DeleteGeneralFilter(general); }

    // A saved setting of the product filter under root, with one distinguishing value.
    void WriteSetting(const QString& root, const QString& category, const QString& name,
                      int brushSize) {
        // Starting from the defaults makes the file a full setting. "Warm" and "Sunset" give
        // Pigmora/Warm__Sunset.f1s under root, the file a reference to that category and name has
        // to find.
        ParameterMap map = RegisteredDefaults();
        map.insert("BEsi"_key, brushSize);
        QVariantMap names, categories;
        names.insert("en_US", name);
        categories.insert("en_US", category);
        map.insert("SEls"_key, names);
        map.insert("SElc"_key, categories);
        QDir().mkpath(root + "/Pigmora");
        ASSERT_TRUE(SettingFile().Write(root + "/Pigmora/" + category + "__" + name + ".f1s", map,
                                        "Pigmora"));
    }

    // A map of exactly these four keys asks for a saved file, from the user folder if SEus is
    // true, else from the factory folder. With a key added or missing it is merged as ordinary
    // parameters, as OrdinaryMapsAreMergedUnchanged checks.
    static ParameterMap Reference(const QString& category, const QString& name, bool user) {
        ParameterMap m;
        m.insert("SEca"_key, category);
        m.insert("SEus"_key, user);
        m.insert("SEna"_key, name);
        m.insert("SEde"_key, QString());
        return m;
    }

    // Order matters: the environment members read both paths while they are constructed, so the
    // folders must be declared first. They are then also destroyed after them.
    QTemporaryDir common, user;
    ScopedEnvironment commonEnv{"PIGMORA_COMMON_APPDATA", common.path()};
    ScopedEnvironment userEnv{"PIGMORA_USER_APPDATA", user.path()};
    QString factoryFolder, userFolder;
    test::FakeHostAdapter host;
    IGeneralFilter* general = nullptr;
    GeneralFilter* gf = nullptr;
    int emitted = 0;
};

TEST_F(GeneralFilterTest, CreationMakesTheGlobalInstanceAtTheDefaults) {
    EXPECT_EQ(gf, dynamic_cast<GeneralFilter*>(general));
    EXPECT_EQ(gf->hostAdapter, &host);
    ASSERT_NE(gf->filter, nullptr);
    EXPECT_EQ(gf->filter->GetFilterID(), "Pigmora");
    EXPECT_NE(gf->filter->GetPipeline8(), nullptr);
    EXPECT_NE(gf->filter->GetPipeline16(), nullptr);
    // Without this check an empty registry would let the next comparison pass on two empty maps.
    EXPECT_FALSE(gf->parameters.isEmpty());
    EXPECT_EQ(gf->parameters, RegisteredDefaults());

    EXPECT_EQ(general->GetTranslatedFilterName(), "Pigmora");
    EXPECT_EQ(general->GetScopeName(), "Corvane Pigmora 3");
    EXPECT_EQ(general->GetNewLayerMode(), 4);
    EXPECT_EQ(general->GetSettingTitle(), "Pigmora");
}

TEST_F(GeneralFilterTest, ColourConversionsReachTheHostAdapter) {
    ASSERT_NE(GetConvertColorCallback(), nullptr);
    const int before = host.colorConversions;
    EXPECT_EQ(KVColor(0, short(10), short(20), short(30)).ToQColor(), QColor(10, 20, 30));
    EXPECT_EQ(host.colorConversions, before + 1);
    unsigned char r = 0, g = 0, b = 0;
    KVColor(40, 50, 60).ToRGB(r, g, b);
    EXPECT_EQ(host.colorConversions, before + 2);
    EXPECT_EQ(r, 40);
    EXPECT_EQ(b, 60);
}

TEST_F(GeneralFilterTest, DeletionClearsTheInstance) {
    DeleteGeneralFilter(nullptr);
    EXPECT_EQ(GeneralFilter::Instance(), gf);
    DeleteGeneralFilter(general);
    // TearDown deletes whatever general holds, so it must not keep the old address. gf still does,
    // and is not used again in this test.
    general = nullptr;
    EXPECT_EQ(GeneralFilter::Instance(), nullptr);

    // A filter id the factory cannot make gives no general filter and no instance.
    EXPECT_EQ(CreateGeneralFilter(&host, 1), nullptr);
    EXPECT_EQ(GeneralFilter::Instance(), nullptr);

    general = CreateGeneralFilter(&host, 0);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(GeneralFilter::Instance(), dynamic_cast<GeneralFilter*>(general));
}

TEST_F(GeneralFilterTest, FullMapIsWrittenIntoTheParameters) {
    ParameterMap undo = gf->parameters;
    undo.insert("BEsi"_key, 77);
    undo.insert("FiMO"_key, int("FiCO"_key));
    undo.insert("SEna"_key, "Sunset");
    undo.insert("CVct"_key, "RGB: 1 2 3 ");
    // Changed after undo was copied, so the load must also put back PTbs, not just apply the
    // entries edited above.
    gf->parameters.insert("PTbs"_key, 3);
    EXPECT_EQ(general->LoadSettingAndNotify(undo).Code(), 0);
    EXPECT_EQ(gf->parameters, undo);
    EXPECT_EQ(emitted, 1);
}

TEST_F(GeneralFilterTest, OrdinaryMapsAreMergedUnchanged) {
    // The matching file exists on purpose: a map mistaken for a reference would bring its 61 into
    // BEsi and break the comparison.
    WriteSetting(factoryFolder, "Warm", "Sunset", 61);
    ParameterMap fiveEntries = Reference("Warm", "Sunset", false);
    fiveEntries.insert("BEsi"_key, 3);
    // Swapping SEus for BEsi keeps the count at four, so the number of entries alone cannot mark a
    // map as a reference.
    ParameterMap withoutOrigin = Reference("Warm", "Sunset", false);
    withoutOrigin.remove("SEus"_key);
    withoutOrigin.insert("BEsi"_key, 3);
    ParameterMap three = Reference("Warm", "Sunset", false);
    three.remove("SEde"_key);
    for (const ParameterMap& m : {fiveEntries, withoutOrigin, three}) {
        SCOPED_TRACE(m.size());
        gf->parameters = RegisteredDefaults();
        gf->parameters.insert("Zzzz"_key, 5);
        ParameterMap expected = gf->parameters;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            expected.insert(it.key(), it.value());
        const int before = emitted;
        EXPECT_EQ(general->LoadSettingAndNotify(m).Code(), 0);
        EXPECT_EQ(gf->parameters, expected);
        EXPECT_EQ(emitted, before + 1);
    }
}

TEST_F(GeneralFilterTest, ReferenceLoadsTheSavedSettingFile) {
    WriteSetting(factoryFolder, "Warm", "Sunset", 61);
    // Both folders hold the same category and name, so the brush size tells which file was read.
    WriteSetting(userFolder, "Warm", "Sunset", 62);
    struct Case {
        bool user;
        int brushSize;
    };
    for (const Case& c : {Case{false, 61}, Case{true, 62}}) {
        SCOPED_TRACE(c.user);
        gf->parameters = RegisteredDefaults();
        gf->parameters.insert("Zzzz"_key, 5);
        const int before = emitted;
        EXPECT_EQ(general->LoadSettingAndNotify(Reference("Warm", "Sunset", c.user)).Code(), 0);
        EXPECT_EQ(gf->parameters.value("BEsi"_key), QVariant(c.brushSize));
        // WriteSetting does not set SEus, SEna or SEca itself; after the load they must hold what
        // the reference asked for. Zzzz stays at 5 because the file is merged into the parameters,
        // not put in their place.
        EXPECT_EQ(gf->parameters.value("SEus"_key), QVariant(c.user));
        EXPECT_EQ(gf->parameters.value("SEna"_key).toString(), "Sunset");
        EXPECT_EQ(gf->parameters.value("SEca"_key).toString(), "Warm");
        EXPECT_EQ(gf->parameters.value("Zzzz"_key), QVariant(5));
        EXPECT_EQ(emitted, before + 1);
    }
}

TEST_F(GeneralFilterTest, MissingSettingFileChangesNothing) {
    WriteSetting(factoryFolder, "Warm", "Sunset", 61);
    const ParameterMap references[] = {
        Reference("Warm", "Dawn", false), Reference("Cold", "Sunset", false),
        Reference("Warm", "Sunset", true),  // only the factory has it
    };
    // Set by hand so that a failed load which fell back to the defaults would show. The listeners
    // must hear nothing either.
    gf->parameters.insert("BEsi"_key, 5);
    const ParameterMap before = gf->parameters;
    for (const ParameterMap& m : references) {
        EXPECT_EQ(general->LoadSettingAndNotify(m).Code(), -1);
        EXPECT_EQ(gf->parameters, before);
    }
    EXPECT_EQ(emitted, 0);

    // Without a factory folder at all.
    ScopedEnvironment elsewhere("PIGMORA_COMMON_APPDATA", user.path() + "/nowhere");
    // The original factory folder does hold this setting, so -1 also shows that the folder is
    // looked up at load time, not remembered from creation.
    EXPECT_EQ(gf->LoadSetting(Reference("Warm", "Sunset", false)).Code(), -1);
    EXPECT_EQ(gf->parameters, before);
}

TEST_F(GeneralFilterTest, LocaleMapsStoredAsTextAreConverted) {
    struct Case {
        QString text;
        QVariantMap expected;
    };
    // Text is read in groups of three: key, type name, value. The second case ends in an
    // incomplete group, so only en_US remains; an empty value still completes its group. The type
    // name decides the stored type, so "5" under int becomes a number. Text without a complete
    // group gives an empty map, not an error.
    const Case cases[] = {
        {"en_US -=- QString -=- Sunset -=- de_DE -=- QString -=- Abend",
         {{"en_US", "Sunset"}, {"de_DE", "Abend"}}},
        {"en_US -=- QString -=- Sunset -=- de_DE -=- QString", {{"en_US", "Sunset"}}},
        {"en_US -=- QString -=-  -=- de_DE -=- QString -=- Abend",
         {{"en_US", ""}, {"de_DE", "Abend"}}},
        {"n -=- int -=- 5", {{"n", 5}}},
        {"", {}},
        {"just text", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ParameterMap m;
        m.insert("SEls"_key, c.text);
        m.insert("SEna"_key, c.text);
        EXPECT_EQ(gf->LoadSetting(m).Code(), 0);
        const QVariant stored = gf->parameters.value("SEls"_key);
        EXPECT_EQ(stored.typeId(), QMetaType::QVariantMap);
        EXPECT_EQ(stored.toMap(), c.expected);
        // QVariant can find numbers of different types equal, so matching maps do not yet prove
        // matching types.
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(stored.toMap().value(it.key()).typeId(), it.value().typeId());
        // Only keys registered as locale maps are converted.
        EXPECT_EQ(gf->parameters.value("SEna"_key), QVariant(c.text));
    }
    QVariantMap kept;
    kept.insert("fr_FR", "Soir");
    ParameterMap m;
    m.insert("SElc"_key, kept);
    EXPECT_EQ(gf->LoadSetting(m).Code(), 0);
    EXPECT_EQ(gf->parameters.value("SElc"_key).toMap(), kept);
}

TEST_F(GeneralFilterTest, RemoveInapplicableKeepsWhatTheMediumUses) {
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    gf->parameters.insert("FiMO"_key, int("FiCO"_key));
    // Serves as output only. The Zzzz put in here must be gone afterwards, because the result is
    // built from gf->parameters.
    ParameterMap m;
    m.insert("Zzzz"_key, 1);
    EXPECT_EQ(general->RemoveInapplicableParameters(m).Code(), 0);
    for (ParameterKey key :
         {"COsm"_key, "STtr"_key, "COss"_key, "STcl"_key, "FiMO"_key, "PTbs"_key, "SEna"_key}) {
        EXPECT_TRUE(m.contains(key)) << KeyToText(key).toStdString();
    }
    for (ParameterKey key :
         {"STsm"_key, "NLnl"_key, "BEla"_key, "DEs2"_key, "BEbl"_key, "PTma"_key, "Zzzz"_key}) {
        EXPECT_FALSE(m.contains(key)) << KeyToText(key).toStdString();
    }
    // The lists above fix some keys by hand; this ties every current parameter to the registry's
    // answer for FiCO, kept or dropped.
    for (auto it = gf->parameters.cbegin(); it != gf->parameters.cend(); ++it) {
        EXPECT_EQ(m.contains(it.key()), registry.AppliesToStyle(it.key(), "FiCO"_key))
            << KeyToText(it.key()).toStdString();
    }

    // Without a medium only what is never saved goes.
    gf->parameters.remove("FiMO"_key);
    // Now Zzzz is in the parameters themselves, so it is kept. The final comparison also fails if
    // FiMO survives in m from the first call.
    gf->parameters.insert("Zzzz"_key, 2);
    EXPECT_EQ(general->RemoveInapplicableParameters(m).Code(), 0);
    ParameterMap expected = gf->parameters;
    for (ParameterKey key : {"NLnl"_key, "BEla"_key, "DEc1"_key, "DEc2"_key, "DEc3"_key, "DEc4"_key,
                             "DEs1"_key, "DEs2"_key, "DEs3"_key}) {
        ASSERT_TRUE(expected.contains(key));
        expected.remove(key);
    }
    EXPECT_EQ(m, expected);
}

TEST_F(GeneralFilterTest, SettingsFolders) {
    EXPECT_EQ(general->GetFactorySettingsFolder(), QFileInfo(factoryFolder).absoluteFilePath());

    QTemporaryDir emptyCommon;
    ScopedEnvironment noFactory("PIGMORA_COMMON_APPDATA", emptyCommon.path());
    EXPECT_EQ(general->GetFactorySettingsFolder(), "");

    const QString deep = user.path() + "/a/b";
    ScopedEnvironment deepUser("PIGMORA_USER_APPDATA", deep);
    const QString expected = deep + "/Corvane/Pigmora 3";
    // Proves that the folder is missing beforehand, so the isDir check below shows that asking for
    // the user folder creates the whole path, a and b included.
    ASSERT_FALSE(QFileInfo::exists(expected));
    EXPECT_EQ(general->GetUserSettingsFolder(), QFileInfo(expected).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(expected).isDir());
}

TEST_F(GeneralFilterTest, ReadSettingFromStringAlwaysSucceeds) {
    ParameterMap saved = RegisteredDefaults();
    saved.insert("BEsi"_key, 44);
    QVariantMap names;
    names.insert("en_US", "Sunset");
    saved.insert("SEls"_key, names);
    QString text;
    ASSERT_TRUE(SettingFile().WriteToString(text, saved));

    ParameterMap m;
    EXPECT_EQ(general->ReadSettingFromString(text, m).Code(), 0);
    EXPECT_EQ(m.value("BEsi"_key).toInt(), 44);

    ParameterMap untouched;
    untouched.insert("BEsi"_key, 1);
    // Unreadable text also returns 0 and leaves the map as it was, so the code cannot tell a
    // caller whether anything was read.
    EXPECT_EQ(general->ReadSettingFromString("<not a setting", untouched).Code(), 0);
    EXPECT_EQ(untouched.value("BEsi"_key).toInt(), 1);
}

}  // namespace
}  // namespace pigmora
