/*
 * Checks how a preset's text form, such as "Factory: Warm", is split into kind and name and
 * resolved to a file and a display name, and how the settings folders and file names behind it are
 * built. The kind picks the root folder, the group picks the folder below it, and the name shown
 * is read from the file found there. Both roots come from environment variables, which the tests
 * point at temporary folders. Preset files must exist before a PresetReference is constructed,
 * since construction already resolves the display name.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "filter/ParameterRegistry.h"
#include "filter/PigmoraParameters.h"
#include "filter/PresetReference.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"

namespace pigmora {
namespace {

// Points both settings roots at temporary folders for the test's lifetime.
class SettingsRoots {
public:
    // The common root needs the product folder made by hand, because FactorySettingsFolder gives
    // an empty path when it is missing. The user folder needs no such step: UserSettingsFolder
    // creates it.
    SettingsRoots() {
        qputenv("PIGMORA_COMMON_APPDATA", common.path().toUtf8());
        qputenv("PIGMORA_USER_APPDATA", user.path().toUtf8());
        QDir().mkpath(common.path() + "/Corvane/Pigmora 3");
    }
    ~SettingsRoots() {
        // The destructor body runs before the members are destroyed, so the variables are gone
        // before the temporary folders they name.
        qunsetenv("PIGMORA_COMMON_APPDATA");
        qunsetenv("PIGMORA_USER_APPDATA");
    }
    // A preset file of a group with an English name.
    static void WritePreset(const QString& root, const QString& group, const QString& file,
                            const QString& englishName, const QString& filterId) {
        // The group folder has to exist first; a setting file is not written into a missing
        // folder.
        QDir().mkpath(root + "/" + group);
        ParameterMap map;
        map.insert("COsb"_key, 40);
        QVariantMap names;
        names.insert("en_US", englishName);
        map.insert("SEls"_key, names);
        // filterId goes into the file separately from the group folder, which lets a test place a
        // file under a group it does not belong to. A failed ASSERT leaves only this helper, not
        // the calling test.
        ASSERT_TRUE(SettingFile().Write(MakeSettingFilePath(file, "", root, group), map, filterId));
    }
    QTemporaryDir common, user;
};

TEST(PresetReference, ParsesTextForms) {
    // The prefix must match exactly, capital letter and following blank included; otherwise the
    // whole text becomes "Custom: Custom". Runs of blanks inside a name shrink to one, yet a
    // trailing blank stays. Empty text is a factory preset without a name, not a custom one.
    struct Case {
        const char* text;
        PresetKind kind;
        const char* name;
        const char* written;
    } cases[] = {
        {"Factory: Detail Brush", FactoryPreset, "Detail Brush", "Factory: Detail Brush"},
        {"User:  Two   Words", UserPreset, "Two Words", "User: Two Words"},
        {"Custom: Mine", CustomPreset, "Mine", "Custom: Mine"},
        {"Custom_Factory: Old", CustomFactoryPreset, "Old", "Custom_Factory: Old"},
        {"Factory: Trailing ", FactoryPreset, "Trailing ", "Factory: Trailing "},
        {"factory: Lower", CustomPreset, "Custom", "Custom: Custom"},
        {"Factory:Joined", CustomPreset, "Custom", "Custom: Custom"},
        {"", FactoryPreset, "", "Factory: "},
    };
    SettingsRoots roots;
    for (const Case& c : cases) {
        PresetReference r("Colors", c.text);
        EXPECT_EQ(r.m_Kind, c.kind) << c.text;
        EXPECT_EQ(r.m_Name, c.name) << c.text;
        EXPECT_EQ(r.ToString(), c.written) << c.text;
        EXPECT_EQ(r.m_Group, "Colors");
    }
    // A default-constructed reference is custom, unlike one built from empty text.
    PresetReference fresh;
    EXPECT_EQ(fresh.m_Kind, CustomPreset);
    EXPECT_EQ(fresh.m_Name, "Custom");
    EXPECT_TRUE(fresh.m_DisplayName.isEmpty());
}

TEST(PresetReference, ResolvesNamesInTheFolderOfItsKind) {
    SettingsRoots roots;
    const QString factory = FactorySettingsFolder();
    const QString user = UserSettingsFolder();
    ASSERT_FALSE(factory.isEmpty());
    // Both roots hold a file "Warm" with different names inside, so the display name tells which
    // root was read.
    SettingsRoots::WritePreset(factory, "Colors", "Warm", "Warm (factory)", "Colors");
    SettingsRoots::WritePreset(user, "Colors", "Warm", "Warm (mine)", "Colors");
    SettingsRoots::WritePreset(factory, "Colors", "Stray", "Stray", "Canvas");

    PresetReference f("Colors", "Factory: Warm");
    EXPECT_EQ(f.m_DisplayName, "Warm (factory)");
    EXPECT_FALSE(f.IsCustom());
    EXPECT_EQ(f.ComboText(), "Warm (factory)");
    EXPECT_EQ(f.FilePath(), factory + "/Colors/Warm.f1s");

    PresetReference u("Colors", "User: Warm");
    EXPECT_EQ(u.m_DisplayName, "Warm (mine)");

    // Custom_Factory still looks in the factory folder for its name, but counts as custom, and
    // both menu texts mark it as changed.
    PresetReference custom("Colors", "Custom_Factory: Warm");
    EXPECT_EQ(custom.m_DisplayName, "Warm (factory)");
    EXPECT_TRUE(custom.IsCustom());
    EXPECT_EQ(custom.ComboText(), "Warm (factory)*");
    EXPECT_EQ(custom.ModifiedMenuText(), "Warm (factory) (*modified)");

    // Parsed as a factory preset, yet IsCustom() is true because its file does not exist; the kind
    // alone does not settle that question.
    PresetReference missing("Colors", "Factory: Nothing");
    EXPECT_EQ(missing.m_DisplayName, "Custom");
    EXPECT_TRUE(missing.IsCustom());

    // The file exists in the Colors folder but was written for "Canvas", so the name stays empty
    // instead of becoming "Custom" as for a missing file.
    PresetReference foreign("Colors", "Factory: Stray");
    EXPECT_TRUE(foreign.m_DisplayName.isEmpty()) << "a file of another group has no name here";
}

TEST(PresetReference, WithoutItsRootNamesNoFile) {
    QTemporaryDir common, user;
    // SettingsRoots is not used here, as it would create the product folder whose absence is under
    // test.
    qputenv("PIGMORA_COMMON_APPDATA", common.path().toUtf8());  // no product folder in it
    qputenv("PIGMORA_USER_APPDATA", user.path().toUtf8());
    ASSERT_TRUE(FactorySettingsFolder().isEmpty());
    PresetReference factory("Colors", "Factory: Default");
    EXPECT_EQ(factory.FilePath(), "") << "not /Colors/Default.f1s";
    EXPECT_TRUE(factory.IsCustom());
    PresetReference mine("Colors", "User: Default");
    EXPECT_EQ(mine.FilePath(), UserSettingsFolder() + "/Colors/Default.f1s");
    qunsetenv("PIGMORA_COMMON_APPDATA");
    qunsetenv("PIGMORA_USER_APPDATA");
}

TEST(AppFolders, NamesAndFolders) {
    EXPECT_EQ(CompanyName(), "Corvane");
    EXPECT_EQ(ProductNameAndVersion(), "Pigmora 3");
    // In this name the ten characters that are replaced become -1- to -10- in turn, so different
    // names stay apart where a single substitute would merge them. The empty second argument adds
    // no prefix.
    EXPECT_EQ(MakeSettingFilePath("A\\B:C<D>E/F|G\"H*I?J'K", "", "/r", "g"),
              "/r/g/A-1-B-2-C-3-D-4-E-5-F-6-G-7-H-8-I-9-J-10-K.f1s");
    // A category goes before the name with two underscores between.
    EXPECT_EQ(MakeSettingFilePath("Soft", "Portraits", "/r", "Pigmora"),
              "/r/Pigmora/Portraits__Soft.f1s");

    QTemporaryDir common, user;
    qputenv("PIGMORA_COMMON_APPDATA", common.path().toUtf8());
    // The user root points two levels below an existing folder, so UserSettingsFolder has to
    // create the whole chain. The factory folder is only looked up, never made.
    qputenv("PIGMORA_USER_APPDATA", (user.path() + "/deep/er").toUtf8());
    EXPECT_TRUE(FactorySettingsFolder().isEmpty()) << "no product folder installed";
    const QString userFolder = UserSettingsFolder();
    EXPECT_EQ(userFolder, user.path() + "/deep/er/Corvane/Pigmora 3");
    EXPECT_TRUE(QDir(userFolder).exists());
    qunsetenv("PIGMORA_COMMON_APPDATA");
    qunsetenv("PIGMORA_USER_APPDATA");
}

}  // namespace
}  // namespace pigmora
