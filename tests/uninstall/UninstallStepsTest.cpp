/*
 * Lays out an install in the fixture's folders, runs registration or single uninstall steps on it,
 * and then checks which files, links and registry keys are left. Two stores steer the steps: the
 * machine store holds the roots within which deletion is allowed, and the user store names the
 * folders, shortcuts and plug-ins to remove. Most of the single-step tests therefore write files
 * first, record the roots, put paths into the user store and only then call the step. Results are
 * read back through newly opened stores, and the step's return code is compared where it tells one
 * outcome from another.
 */
#include <gtest/gtest.h>

#include "UninstallFixture.h"
#include "uninstall/ErrorCodes.h"
#include "uninstall/LightroomHost.h"

namespace pigmora::uninstall::test {
namespace {

// The same key path is used in both stores: the machine store keeps Roots, Files and Folders under
// it, the user store keeps StandalonePath64 and the shortcuts and hosts subkeys.
const QString kInstallation = InstallationKeyPath(kProduct);
const QString kUninstallEntry =
    QString(kUninstallParentKeyPath) + "\\" + UninstallEntryName(kProduct);

// Starts each test from a registered install. The files are chosen so that an uninstall has both
// things to remove and things to leave alone.
class RegisteredInstallTest : public UninstallFixture {
protected:
    void SetUp() override {
        UninstallFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the rest
        // would go on writing files for a test that is not going to run.
        if (IsSkipped())
            return;
        WriteFile(program_ + "/PigmoraStudio");
        WriteFile(program_ + "/PigmoraFilter.so");
        WriteFile(program_ + "/pigmora-paint");
        WriteFile(data_ + "/Icons/PigmoraStudio.png");
        // Registered without a list of installed files, the data folder splits in an uninstall:
        // Icons, both PDFs (whatever the case of the extension), Oil and Soft.f1s go, while
        // Textures.dat and Notes.txt stay.
        WriteFile(data_ + "/Manual.pdf");
        WriteFile(data_ + "/Licence.PDF");
        WriteFile(data_ + "/Textures.dat");
        WriteFile(data_ + "/Oil/Portrait.f1s");
        WriteFile(data_ + "/Oil/Portrait.png");
        WriteFile(data_ + "/Pastel/Soft.f1s");
        WriteFile(data_ + "/Pastel/Notes.txt");
        QDir().mkpath(presets_);
        QDir().mkpath(base_ + "/hosts/Shared");
        QDir().mkpath(home_ + "/hosts/Mine");
        // Has to come before Register: the preset is written after the handover, so the later
        // check that it belongs to kNobody shows that registration itself set the owner.
        HandHomeToUser();
        Register();
    }

    // As the install's last step records it; the install's own record (the files it copied,
    // the folders it made) is given by `cmake --install` and empty otherwise.
    void Register(const QStringList& installed = {}, const QStringList& made = {}) {
        auto options = RegistrationOptions::ForPrefix(prefix_, kProduct);
        // Each entry has the form name=folder, and the plug-in goes into a subfolder named after
        // the product. The folder outside the home ends up in the machine store's Roots; the one
        // below installingUserHome is recorded only under the user's hosts key.
        options.hostPluginFolders = {"Shared=" + base_ + "/hosts/Shared",
                                     "Mine=" + home_ + "/hosts/Mine"};
        options.installingUserHome = home_;
        options.installedFiles = installed;
        options.madeFolders = made;
        // The returned list holds the problems met, so an empty one means success. A fatal failure
        // during SetUp also keeps the test body from running.
        ASSERT_EQ(RegisterInstallation(options), QStringList());
    }
};

TEST_F(RegisteredInstallTest, RegistrationRecordsWhatItPlaced) {
    const RegistryStore machine = Machine();
    EXPECT_EQ(machine.ReadText(ProductKeyPath(kProduct), "ServerPath"),
              program_ + "/PigmoraStudio");
    // Roots is a single text with a NUL character between paths. It is compared as a list, so the
    // order counts too, and the absence of the host folder in the home is part of the check.
    EXPECT_EQ(machine.ReadText(kInstallation, "Roots").split(QChar(0)),
              QStringList({program_, data_, prefix_ + "/share/applications/Pigmora 3.desktop",
                           prefix_ + "/bin/PigmoraStudio", prefix_ + "/bin/pigmora-paint",
                           base_ + "/hosts/Shared/Pigmora 3"}));
    // Both parts are quoted because the product name contains a space and must reach the
    // uninstaller as one argument.
    EXPECT_EQ(machine.ReadText(kUninstallEntry, "UninstallString"),
              "\"" + program_ + "/PigmoraUninstall\" \"Pigmora 3\"");
    const RegistryStore user = User();
    // RemoveStandaloneApplication takes the folder to delete from this value.
    EXPECT_EQ(user.ReadText(kInstallation, "StandalonePath64"), program_);
    EXPECT_EQ(user.ReadText(kInstallation + "\\shortcuts", "Pigmora 3.desktop"),
              prefix_ + "/share/applications/Pigmora 3.desktop");
    // The programs a user starts by name, on the prefix's PATH, and the entry's icon.
    for (const char* program : {"PigmoraStudio", "pigmora-paint"}) {
        const QString link = prefix_ + "/bin/" + program;
        EXPECT_EQ(user.ReadText(kInstallation + "\\shortcuts", program), link);
        // symLinkTarget gives nothing for a file that is not a link, so this also proves that a
        // link was placed and not a copy.
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), program_ + "/" + program);
    }
    QFile entry(prefix_ + "/share/applications/Pigmora 3.desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The newlines on both sides make the whole Icon line match, not just a part of it.
    EXPECT_TRUE(
        entry.readAll().contains(("\nIcon=" + data_ + "/Icons/PigmoraStudio.png\n").toUtf8()));
    EXPECT_EQ(user.ReadText(kInstallation + "\\hosts\\Mine", "PluginPath"),
              home_ + "/hosts/Mine/Pigmora 3");
    EXPECT_EQ(QFileInfo(home_ + "/hosts/Mine/Pigmora 3/PigmoraFilter.so").symLinkTarget(),
              program_ + "/PigmoraFilter.so");
    // What lies in the user's home is the user's.
    EXPECT_EQ(QFileInfo(config_ + "/Corvane/registry.ini").ownerId(), kNobody);
    QFile preset(presets_ + "/Pigmora 3.lrtemplate");
    ASSERT_TRUE(preset.open(QIODevice::ReadOnly));
    EXPECT_EQ(QFileInfo(preset).ownerId(), kNobody);
    const QString text = QString::fromUtf8(preset.readAll());
    // The start and the end are compared exactly, with tab and indentation; nothing may follow the
    // closing brace, not even a newline.
    EXPECT_TRUE(
        text.startsWith("s = {\tid = \"Pigmora 3\",\n        internalName = \"Pigmora 3\",\n"));
    EXPECT_TRUE(text.contains("externalEditorFullPath  = \"" + program_ + "/PigmoraStudio\",\n"));
    EXPECT_TRUE(text.endsWith("        version = 0,\n    }"));
}

TEST_F(RegisteredInstallTest, UninstallRemovesItAllAndASecondRunChangesNothing) {
    // Files that stay because nothing marks them as the product's do not turn the result into a
    // failure.
    EXPECT_EQ(Make().Run(), kSuccess);
    for (const QString& gone :
         {program_, prefix_ + "/share/applications/Pigmora 3.desktop",
          prefix_ + "/bin/PigmoraStudio", prefix_ + "/bin/pigmora-paint", data_ + "/Icons",
          base_ + "/hosts/Shared/Pigmora 3", home_ + "/hosts/Mine/Pigmora 3",
          presets_ + "/Pigmora 3.lrtemplate", data_ + "/Manual.pdf", data_ + "/Licence.PDF",
          data_ + "/Oil", data_ + "/Pastel/Soft.f1s"})
        EXPECT_FALSE(Exists(gone)) << qPrintable(gone);
    // The prefix's bin is empty by now but stays, since no list of made folders was recorded. The
    // host folders and the preset folder lose only what the product had put in them.
    for (const QString& stays :
         {prefix_ + "/bin", data_ + "/Textures.dat", data_ + "/Pastel/Notes.txt",
          base_ + "/hosts/Shared", home_ + "/hosts/Mine", presets_})
        EXPECT_TRUE(Exists(stays)) << qPrintable(stays);
    // The containers survive with their contents gone: hosts is still a key but has no subkeys
    // left. The uninstall entry in the machine store goes as a key.
    const RegistryStore user = User();
    for (const QString& key :
         {kInstallation, kInstallation + "\\shortcuts", kInstallation + "\\hosts"})
        EXPECT_TRUE(user.KeyExists(key)) << qPrintable(key);
    EXPECT_TRUE(user.SubkeyNames(kInstallation + "\\hosts").isEmpty());
    EXPECT_FALSE(Machine().KeyExists(kUninstallEntry));

    // The second run finds nothing left to do, which must count as success and leave the listing
    // of the whole tree unchanged.
    const QStringList before = Listing(base_);
    EXPECT_EQ(Make().Run(), kSuccess);
    EXPECT_EQ(Listing(base_), before);
}

// With the install's own record, everything it placed goes, its folders with it once they are
// empty, and the records that named them; what the user added stays and is named (with the
// folders it keeps), and the records stay for the run that finishes the job.
TEST_F(RegisteredInstallTest, TheInstallsOwnFilesAndFoldersGoAndWhatStaysIsNamed) {
    // The list names the parents as well as the innermost folders, which is what lets the prefix
    // itself go once everything below it is gone.
    const QStringList made = {prefix_,
                              prefix_ + "/bin",
                              prefix_ + "/lib",
                              prefix_ + "/lib/Corvane",
                              program_,
                              prefix_ + "/share",
                              prefix_ + "/share/Corvane",
                              data_,
                              prefix_ + "/share/applications"};
    // Adds the lists to an install that SetUp has already registered without any.
    Register(
        {program_ + "/PigmoraStudio", data_ + "/Textures.dat", data_ + "/Icons/PigmoraStudio.png"},
        made);
    // An install over it makes no folders and copies one file less: the record keeps both.
    Register({program_ + "/PigmoraStudio", data_ + "/Pastel/Notes.txt"}, {});
    // Written after the last registration, so no record names it. It keeps Pastel from being
    // emptied, and with it each folder above.
    WriteFile(data_ + "/Pastel/Mine.txt");
    {
        Uninstaller uninstaller = Make();
        uninstaller.Run();
        QStringList left = uninstaller.LeftInPlace();
        left.sort();
        // The expected names are the recorded folders on the way down to Mine.txt. Pastel was not
        // in the list of made folders and is not expected here, nor is Mine.txt itself. Both sides
        // are joined into a std::string so that a mismatch prints as readable text.
        EXPECT_EQ(left.join('\n').toStdString(),
                  QStringList({prefix_, prefix_ + "/share", prefix_ + "/share/Corvane", data_})
                      .join('\n')
                      .toStdString());
    }
    EXPECT_TRUE(Exists(data_ + "/Pastel/Mine.txt"));
    for (const QString& gone :
         {data_ + "/Textures.dat", data_ + "/Pastel/Notes.txt", prefix_ + "/bin", prefix_ + "/lib"})
        EXPECT_FALSE(Exists(gone)) << qPrintable(gone);
    // Values that named things now gone are cleared even though the job is unfinished.
    const QString shortcuts = kInstallation + "\\shortcuts";
    EXPECT_TRUE(User().ValueNames(shortcuts).isEmpty());
    EXPECT_EQ(User().ReadText(kInstallation, "StandalonePath64"), "");
    EXPECT_EQ(Machine().ReadText(ProductKeyPath(kProduct), "ServerPath"), "");
    // Roots must outlast an unfinished run, because the next one may delete only inside recorded
    // roots.
    EXPECT_NE(Machine().ReadText(kInstallation, "Roots"), "");

    // With the last obstacle gone, a new uninstaller working from the kept records has to finish:
    // the prefix goes, then the three values, while their key remains.
    ASSERT_TRUE(QFile::remove(data_ + "/Pastel/Mine.txt"));
    Uninstaller again = Make();
    again.Run();
    EXPECT_EQ(again.LeftInPlace().join('\n').toStdString(), "");
    EXPECT_FALSE(Exists(prefix_));
    for (const char* name : {"Roots", "Files", "Folders"})
        EXPECT_EQ(Machine().ReadText(kInstallation, name), "") << name;
    EXPECT_TRUE(Machine().KeyExists(kInstallation));
}

TEST_F(RegisteredInstallTest, AMachineStoreOthersCanWriteIsRefused) {
    // Paths in a store that anyone can write could come from anyone, so the run must not act on
    // them: program, manual, menu entry and uninstall entry all stay.
    ASSERT_EQ(chmod(QFile::encodeName(base_ + "/machine/registry.ini").constData(), 0666), 0);
    Make().Run();
    EXPECT_TRUE(Exists(program_ + "/PigmoraStudio"));
    EXPECT_TRUE(Exists(data_ + "/Manual.pdf"));
    EXPECT_TRUE(Exists(prefix_ + "/share/applications/Pigmora 3.desktop"));
    EXPECT_TRUE(Machine().KeyExists(kUninstallEntry));
    // What the user's side may remove still goes.
    EXPECT_FALSE(Exists(presets_ + "/Pigmora 3.lrtemplate"));

    // The file's mode is put back first, so that only the folder's mode can cause the refusal.
    // Whoever can write to the folder can replace the file in it.
    ASSERT_EQ(chmod(QFile::encodeName(base_ + "/machine/registry.ini").constData(), 0644), 0);
    ASSERT_EQ(chmod(QFile::encodeName(base_ + "/machine").constData(), 0777), 0);
    EXPECT_FALSE(IsMachineStoreTrusted(base_ + "/machine/registry.ini"));
}

// Step 2 with "StandalonePath64" naming something it must never delete.
class DeletionRulesTest : public UninstallFixture {};

TEST_F(DeletionRulesTest, ForbiddenAndForeignFoldersStay) {
    WriteFile(program_ + "/PigmoraStudio");
    WriteFile(base_ + "/outside/keep.txt");
    WriteFile(home_ + "/keep.txt");
    // Gives a path that starts like one inside a root but leads outside, as used in the table
    // below.
    ASSERT_TRUE(QFile::link(base_ + "/outside", program_ + "/link"));
    HandHomeToUser();
    RecordRoots();
    struct Case {
        const char* what;
        QString value;
        // A file that would be lost if the value were followed; it must still exist after the
        // step.
        QString sentinel;
    };
    // The comparison has to work on resolved paths, not on text. The second value,
    // home_/./.config/..//, comes down to home_ itself, and program_/link/keep.txt begins with a
    // root but resolves to base_/outside/keep.txt.
    const Case cases[] = {
        {"the home folder", home_, home_ + "/keep.txt"},
        {"the home folder, spelled otherwise", home_ + "/./.config/..//", home_ + "/keep.txt"},
        {"a folder outside the roots", base_ + "/outside", base_ + "/outside/keep.txt"},
        {"a path through a link out of a root", program_ + "/link/keep.txt",
         base_ + "/outside/keep.txt"},
        {"a root's parent", prefix_ + "/lib/Corvane", program_ + "/PigmoraStudio"},
        {"the prefix", prefix_, program_ + "/PigmoraStudio"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(User().WriteString(InstallationKeyPath(kProduct), "StandalonePath64", c.value));
        // Any code but success will do, since the values are refused on different grounds.
        EXPECT_NE(Make().RemoveStandaloneApplication(), kSuccess) << c.what;
        EXPECT_TRUE(Exists(c.sentinel)) << c.what;
    }
    // The link itself lies in the root: it goes, what it points to stays.
    ASSERT_TRUE(
        User().WriteString(InstallationKeyPath(kProduct), "StandalonePath64", program_ + "/link"));
    // A link in the middle of a path is followed when judging where the path lies, but a link as
    // its last part is judged and removed as an entry of its own folder.
    EXPECT_EQ(Make().RemoveStandaloneApplication(), kSuccess);
    EXPECT_FALSE(Exists(program_ + "/link"));
    EXPECT_TRUE(Exists(base_ + "/outside/keep.txt"));
    EXPECT_TRUE(Exists(program_ + "/PigmoraStudio"));
}

TEST_F(DeletionRulesTest, SystemFoldersStayEvenWhenRecordedAsRoots) {
    // Run without root's rights, so that nothing of the real machine can go whatever happens.
    const QString sentinel = "/etc/passwd";
    ASSERT_TRUE(Exists(sentinel));
    RecordRoots({"/etc", "/", "/usr"});
    // The spellings matter as much as the folders: "/etc/" has a trailing slash and "/usr/bin/.."
    // comes down to /usr.
    for (const QString& value : {QString("/"), QString("/etc"), QString("/etc/"), QString("/usr"),
                                 QString("/bin"), QString("/usr/bin/..")}) {
        ASSERT_TRUE(User().WriteString(InstallationKeyPath(kProduct), "StandalonePath64", value));
        // The outcome is handed back as a number and checked outside; a system folder accepted as
        // a root shows up in the message as "gave 100".
        const int result = RunAsNobody([&] {
            // The places are built here instead of through Make() so that the two flags can be
            // changed before the Uninstaller receives them.
            UninstallPlaces places = UninstallPlaces::ForProduct(kProduct);
            places.administrator = places.deletion.asRoot = true;  // decide as root would
            Uninstaller uninstaller(places);
            if (uninstaller.Gate().Roots().size() != 2)
                return 100;  // a system folder was taken for a root
            return uninstaller.RemoveStandaloneApplication();
        });
        EXPECT_TRUE(result == kAccessDenied || result == kBadPathName)
            << qPrintable(value) << " gave " << result;
        EXPECT_TRUE(Exists(sentinel));
    }
}

TEST_F(DeletionRulesTest, TheUsersSideNeverDeletesWhatTheUserCouldNot) {
    // Named after the product in the user's applications folder, but root's.
    const QString applications = home_ + "/.local/share/applications";
    const QString entry = applications + "/Pigmora 3.desktop";
    const QString mine = applications + "/mine/Pigmora 3.desktop";
    WriteFile(entry);
    WriteFile(mine);
    GiveTo(applications + "/mine", kNobody);
    RecordRoots();
    // The value names are arbitrary here; what decides is where the path lies and who could delete
    // it.
    ASSERT_TRUE(User().WriteString(kInstallation + "\\shortcuts", "root's", entry));
    ASSERT_TRUE(User().WriteString(kInstallation + "\\shortcuts", "elsewhere", mine));
    Make().RemoveShortcuts();
    EXPECT_TRUE(Exists(entry));
    // The user's own file, but not in the applications folder.
    EXPECT_TRUE(Exists(mine));

    // On Unix, removing a file takes write access to its folder, so once the folder belongs to the
    // user the same entry may go. The file in mine still does not lie directly in the applications
    // folder.
    GiveTo(applications, kNobody);
    Make().RemoveShortcuts();
    EXPECT_FALSE(Exists(entry));
    EXPECT_TRUE(Exists(mine));
}

// Run by root itself (no sudo, or sudo from root), the invoking user is root: its own store
// is handled under the same rules as a sudo user's, and what the rules refuse is listed.
TEST_F(DeletionRulesTest, RootAsTheInvokingUserDeletesUnderTheUsersRules) {
    const QString preset = presets_ + "/Pigmora 3.lrtemplate";
    const QString entry = home_ + "/.local/share/applications/Pigmora 3.desktop";
    const QString stray = base_ + "/elsewhere/Pigmora 3.desktop";
    RecordRoots();
    ASSERT_TRUE(User().WriteString(kInstallation + "\\shortcuts", "menu", entry));
    ASSERT_TRUE(User().WriteString(kInstallation + "\\shortcuts", "stray", stray));
    for (const char* sudo : {"", "0"}) {
        SCOPED_TRACE(sudo);
        // Written anew in each pass, because the first pass deletes the preset and the menu entry.
        for (const QString& f : {preset, entry, stray})
            WriteFile(f);
        // Set before Make() and restored at the end of the pass, so that the uninstaller is built
        // and run under this value.
        const pigmora::test::ScopedEnvironment root("SUDO_UID", sudo);
        Uninstaller uninstaller = Make();
        EXPECT_EQ(uninstaller.RemoveLightroomPreset(), kSuccess);
        uninstaller.RemoveShortcuts();
        EXPECT_FALSE(Exists(preset));
        EXPECT_FALSE(Exists(entry));
        EXPECT_TRUE(Exists(stray)) << "outside the applications folder";
        EXPECT_EQ(uninstaller.LeftInPlace(), QStringList{stray});
    }
}

TEST_F(DeletionRulesTest, TreesAreRemovedWithoutFollowingLinks) {
    WriteFile(program_ + "/bin/PigmoraStudio");
    WriteFile(base_ + "/elsewhere/keep.txt");
    // A removal that walked through this link would empty the folder behind it. The link must go
    // as an entry of bin, and file-link likewise as an entry of the program folder.
    ASSERT_TRUE(QFile::link(base_ + "/elsewhere", program_ + "/bin/data"));
    ASSERT_TRUE(QFile::link(base_ + "/elsewhere/keep.txt", program_ + "/file-link"));
    RecordRoots();
    // The value is itself a root, and a root may go whole; only what lies above or outside one is
    // refused.
    ASSERT_TRUE(User().WriteString(kInstallation, "StandalonePath64", program_));
    EXPECT_EQ(Make().RemoveStandaloneApplication(), kSuccess);
    EXPECT_FALSE(Exists(program_));
    EXPECT_TRUE(Exists(base_ + "/elsewhere/keep.txt"));
}

// Shared components, fabricated in the stores.
class SharedComponentsTest : public UninstallFixture {
protected:
    void SetUp() override {
        UninstallFixture::SetUp();
        if (IsSkipped())
            return;
        components_ = prefix_ + "/lib/Corvane/Components";
        // Without this extra root the steps would refuse to delete anything in the components
        // folder, and the tests could not tell a file kept for another product from one kept by
        // the deletion rules.
        RecordRoots({components_});
        for (const char* name : {"ours.so", "shared.so", "loose.so", "theirs.so"})
            WriteFile(components_ + "/" + name);
    }
    QString Component(const char* name) const { return components_ + "/" + name; }
    QString components_;
};

TEST_F(SharedComponentsTest, FilesAnotherProductListsStay) {
    const QString key = kStackwiseKeyPath;
    RegistryStore user = User();
    // Lies directly on the key and belongs to no product's subkey. The step moves it into the
    // Lumaric subkey, which then counts as a product that lists loose.so.
    user.WriteString(key, "loose", Component("loose.so"));
    // Of the three files listed for this product only ours.so has no other claim: shared.so is
    // also listed by "Other 1", and loose.so by the moved value.
    user.WriteString(key + "\\" + kProduct, "a", Component("ours.so"));
    user.WriteString(key + "\\" + kProduct, "b", Component("shared.so"));
    user.WriteString(key + "\\" + kProduct, "c", Component("loose.so"));
    user.WriteString(key + "\\Other 1", "x", Component("shared.so"));
    // Starts with the product's name in another case, so a match by prefix would wrongly take this
    // key for the product's own.
    user.WriteString(key + "\\pigmora 3 beta", "y", Component("theirs.so"));

    EXPECT_EQ(Make().RemoveStackwiseFiles(), kSuccess);
    EXPECT_FALSE(Exists(Component("ours.so")));
    EXPECT_TRUE(Exists(Component("shared.so")));
    // A stray value counts as another product's once moved.
    EXPECT_TRUE(Exists(Component("loose.so")));
    EXPECT_TRUE(Exists(Component("theirs.so")));
    // Opened after the run; the store object above dates from before it.
    const RegistryStore after = User();
    EXPECT_EQ(after.SubkeyNames(key), QStringList({"Other 1", "pigmora 3 beta", "Lumaric"}));
    EXPECT_TRUE(after.ValueNames(key).isEmpty());
    EXPECT_EQ(after.ReadText(key + "\\Lumaric", "loose"), Component("loose.so"));
}

TEST_F(SharedComponentsTest, WithNoOtherProductEveryFileGoes) {
    const QString ours = QString(kStackwiseKeyPath) + "\\" + kProduct;
    RegistryStore user = User();
    user.WriteString(ours, "a", Component("ours.so"));
    user.WriteString(ours, "b", Component("shared.so"));
    user.WriteString(ours, "folder", components_);  // files only: a folder stays
    EXPECT_EQ(Make().RemoveStackwiseFiles(), kSuccess);
    EXPECT_FALSE(Exists(Component("ours.so")));
    EXPECT_FALSE(Exists(Component("shared.so")));
    EXPECT_TRUE(Exists(components_));
    // There was no stray value to move, so no Lumaric subkey appears, and the product's own one is
    // gone.
    EXPECT_TRUE(User().SubkeyNames(kStackwiseKeyPath).isEmpty());
    // With its subkey removed the product has no list any more, which is reported differently from
    // a list that was worked through.
    EXPECT_EQ(Make().RemoveStackwiseFiles(), kFileNotFound);
}

TEST_F(SharedComponentsTest, TheSettingsComponentGoesOnlyWithItsLastProduct) {
    const QString folder = components_ + "/Relayhub";
    WriteFile(folder + "/relay.so");
    struct Case {
        const char* what;
        QStringList products;
        bool folderGoes;
    };
    // The case in which the folder goes has to be last: relay.so is written once, before the loop,
    // and the earlier cases need it in place.
    const Case cases[] = {
        {"another product listed too", {kProduct, "Other 1"}, false},
        {"only another product", {"Other 1"}, false},
        {"a name differing in case", {"pigmora 3"}, false},
        {"only this product", {kProduct}, true},
    };
    for (const Case& c : cases) {
        RegistryStore machine = Machine();
        // Clears what the previous case left behind, so that each case sees only its own products.
        machine.DeleteKeyTree(kRelayhubKeyPath, "");
        for (const QString& product : c.products)
            machine.WriteString(kRelayhubKeyPath, product, folder);
        // Present in each case, and expected to go in each, even where the product has no value of
        // its own.
        machine.WriteString(QString(kRelayhubKeyPath) + "\\" + kProduct, "sub", "value");
        EXPECT_EQ(Make().RemoveRelayhubEntry(), kSuccess);
        const RegistryStore after = Machine();
        EXPECT_EQ(Exists(folder), !c.folderGoes) << c.what;
        // While another product is listed, the values stay exactly as they were, this product's
        // own included. Only when it is the sole one listed do its value and the folder go.
        EXPECT_EQ(after.ValueNames(kRelayhubKeyPath), c.folderGoes ? QStringList() : c.products)
            << c.what;
        EXPECT_TRUE(after.KeyExists(kRelayhubKeyPath)) << c.what;
        EXPECT_TRUE(after.SubkeyNames(kRelayhubKeyPath).isEmpty()) << c.what;
    }
}

TEST_F(SharedComponentsTest, TheSettingsComponentsFolderMustLieInARoot) {
    WriteFile(base_ + "/elsewhere/relay.so");
    // The only product listed is this one, so the folder would go if it lay in a root. The refusal
    // protects just the files: the value is still dropped and the step reports success.
    Machine().WriteString(kRelayhubKeyPath, kProduct, base_ + "/elsewhere");
    EXPECT_EQ(Make().RemoveRelayhubEntry(), kSuccess);
    EXPECT_TRUE(Exists(base_ + "/elsewhere/relay.so"));
    EXPECT_TRUE(Machine().ValueNames(kRelayhubKeyPath).isEmpty());
}

// A program of the same name in the prefix's bin that is no link of ours is someone else's.
TEST_F(UninstallFixture, AProgramInBinThatIsNoLinkStays) {
    WriteFile(program_ + "/PigmoraStudio");
    WriteFile(prefix_ + "/bin/PigmoraStudio", "theirs");
    auto options = RegistrationOptions::ForPrefix(prefix_, kProduct);
    options.installingUserHome = home_;
    const QStringList problems = RegisterInstallation(options);
    // One problem and no more: the occupied name is reported without further errors. The assertion
    // is fatal because the next line reads the first element.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(prefix_ + "/bin/PigmoraStudio, which is not a link"));
    QFile theirs(prefix_ + "/bin/PigmoraStudio");
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "theirs");
    // Since no shortcut is recorded for the foreign program, the user store does not lead an
    // uninstall to it.
    EXPECT_TRUE(User().ReadText(kInstallation + "\\shortcuts", "PigmoraStudio").isEmpty());
}

TEST_F(UninstallFixture, HostKeysGoAlsoWithoutAPluginPath) {
    RecordRoots();
    RegistryStore user = User();
    const QString hosts = kInstallation + "\\hosts";
    // A host subkey without PluginPath gives no folder to delete, yet the subkey must go like the
    // other one. Plugged names a folder inside a root, which goes with its contents.
    user.WriteString(hosts + "\\Empty", "Other", "x");
    user.WriteString(hosts + "\\Plugged", "PluginPath", program_ + "/plug-in");
    WriteFile(program_ + "/plug-in/Pigmora 3.so");
    EXPECT_EQ(Make().RemoveHostPlugins(), kSuccess);
    EXPECT_FALSE(Exists(program_ + "/plug-in"));
    EXPECT_TRUE(User().KeyExists(hosts));
    EXPECT_TRUE(User().SubkeyNames(hosts).isEmpty());
}

TEST_F(UninstallFixture, ThePreset) {
    const QString preset = presets_ + "/Pigmora 3.lrtemplate";
    // No preset folder: nothing is touched.
    const QStringList empty = Listing(base_);
    // A missing preset folder gives kNotFound; a folder that lacks this product's preset gives
    // kFileNotFound further down.
    EXPECT_EQ(Make().RemoveLightroomPreset(), kNotFound);
    EXPECT_EQ(Listing(base_), empty);

    QDir().mkpath(presets_);
    WriteFile(presets_ + "/Other 2.lrtemplate");
    HandHomeToUser();
    const QStringList without = Listing(base_);
    EXPECT_EQ(Make().RemoveLightroomPreset(), kFileNotFound);
    EXPECT_EQ(Listing(base_), without);

    WriteFile(preset);
    GiveTo(preset, kNobody);
    // Read-only for its owner as well: the file's own mode must not stop the removal.
    ASSERT_EQ(chmod(QFile::encodeName(preset).constData(), 0444), 0);
    EXPECT_EQ(Make().RemoveLightroomPreset(), kSuccess);
    EXPECT_FALSE(Exists(preset));
    EXPECT_TRUE(Exists(presets_ + "/Other 2.lrtemplate"));

    // The setting moves the folder.
    const pigmora::test::ScopedEnvironment moved("PIGMORA_LIGHTROOM_PRESETS", home_ + "/lr");
    EXPECT_EQ(Make().RemoveLightroomPreset(), kNotFound);
}

TEST_F(UninstallFixture, StandaloneFolderNotRecorded) {
    RecordRoots();
    WriteFile(program_ + "/PigmoraStudio");
    // Only StandalonePath64 counts. A path under this other name is not used, even though it names
    // a folder that could be deleted.
    User().WriteString(kInstallation, "StandalonePath32", program_);
    EXPECT_EQ(Make().RemoveStandaloneApplication(), kNotFound);
    EXPECT_TRUE(Exists(program_ + "/PigmoraStudio"));
}

}  // namespace
}  // namespace pigmora::uninstall::test
