/*
 * Checks the store that keeps registry-like keys and typed values in an ini-style text file, with
 * a new temporary folder for each test. Several tests write through one store object and read back
 * through another on the same path, so that what they see came from the file and not from memory.
 * Others hand the store a file written as plain text, put an obstacle or a link at its path, or
 * change who owns it. The last one looks just at the paths the environment selects.
 */
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/ScopedEnvironment.h"

namespace pigmora {
namespace {

using Type = RegistryStore::Type;

class RegistryStoreTest : public ::testing::Test {
protected:
    // The "store" folder does not exist at first: a write through the store has to create it,
    // while a test that places a file there itself calls mkpath before.
    QString StorePath() const { return dir_.path() + "/store/registry.ini"; }
    QTemporaryDir dir_;
};

TEST_F(RegistryStoreTest, ValuesOfEveryTypeComeBackFromTheFile) {
    const QString key = "Software\\Corvane\\Pigmora 3\\installation";
    {
        // This store goes out of scope before the next one is made, so the values below must have
        // reached the file.
        RegistryStore store(StorePath());
        // The text holds the characters that give the file its structure: an equals sign, a
        // backslash, a line break and brackets.
        ASSERT_TRUE(store.WriteString(key, "StandalonePath64", "/opt/a b=c\\d\nline [x]"));
        ASSERT_TRUE(store.WriteList(key, "Roots", {"/p/one", "/p/two", ""}));
        // The largest unsigned 32-bit number; a signed reading would bring it back as -1.
        ASSERT_TRUE(store.WriteNumber(key, "Count", 4294967295u));
        // An unescaped name like this would split at its leading equals sign and leave the value
        // without a name.
        ASSERT_TRUE(store.WriteString(key, "=odd name\\", ""));
        ASSERT_TRUE(store.WriteValue(key, {"Untyped", Type::None, "kept"}));
    }
    const RegistryStore store(StorePath());
    EXPECT_EQ(store.ValueNames(key),
              QStringList({"StandalonePath64", "Roots", "Count", "=odd name\\"}));
    EXPECT_EQ(store.ReadText(key, "StandalonePath64"), "/opt/a b=c\\d\nline [x]");
    // Joined with NULs, the items "/p/one", "/p/two" and "" give /p/one, NUL, /p/two, NUL. The
    // expected text is put together from pieces because a plain literal would end at its first
    // NUL.
    EXPECT_EQ(store.ReadText(key, "roots"), QString("/p/one") + QChar(0) + "/p/two" + QChar(0));
    EXPECT_EQ(store.Read(key, "Roots")->type, Type::List);
    EXPECT_EQ(store.ReadText(key, "Count"), "4294967295");
    EXPECT_EQ(store.ReadText(key, "=odd name\\"), "");
    // A value without type is kept, but reads as nothing and is not listed.
    EXPECT_EQ(store.Read(key, "Untyped")->text, "kept");
    EXPECT_EQ(store.ReadText(key, "Untyped"), "");
    EXPECT_EQ(store.ReadText(key, "Missing"), "");
}

TEST_F(RegistryStoreTest, KeysAreFoundWhateverTheirCaseAndListedInOrder) {
    RegistryStore store(StorePath());
    ASSERT_TRUE(store.WriteString("Software\\Corvane\\Pigmora 3", "ServerPath", "/x"));
    ASSERT_TRUE(store.CreateKey("Software\\Corvane\\Shared Components\\Relayhub"));
    // The lower-case path must lead into the existing Software\Corvane instead of starting a
    // second tree, and the closing backslash must not add a nameless subkey.
    ASSERT_TRUE(store.CreateKey("software\\corvane\\Lumaric\\"));
    // The order is that of creation, not of the alphabet. "Shared Components" was never created by
    // itself but came with Relayhub, which is a level deeper and so not listed.
    EXPECT_EQ(store.SubkeyNames("SOFTWARE\\Corvane"),
              QStringList({"Pigmora 3", "Shared Components", "Lumaric"}));
    EXPECT_EQ(store.SubkeyNames("\\Software\\\\"), QStringList({"Corvane"}));
    EXPECT_EQ(store.ReadText("software\\CORVANE\\pigmora 3", "serverpath"), "/x");
    EXPECT_TRUE(store.KeyExists("Software\\Corvane\\Shared Components"));
    // A key name has to match as a whole: "Pigmora" is just the beginning of "Pigmora 3".
    EXPECT_FALSE(store.KeyExists("Software\\Corvane\\Pigmora"));
    EXPECT_TRUE(store.SubkeyNames("Software\\Nothing").isEmpty());
    // Writing a value again replaces it where it stands.
    ASSERT_TRUE(store.WriteString("Software\\Corvane\\Pigmora 3", "ServerPath", "/y"));
    EXPECT_EQ(RegistryStore(StorePath()).ReadText("Software\\Corvane\\Pigmora 3", "ServerPath"),
              "/y");
}

TEST_F(RegistryStoreTest, DeletingValuesAndKeyTrees) {
    RegistryStore store(StorePath());
    const QString hosts = "Software\\Corvane\\Pigmora 3\\installation\\hosts";
    ASSERT_TRUE(store.WriteString(hosts, "Note", "n"));
    ASSERT_TRUE(store.WriteString(hosts + "\\One", "PluginPath", "/a"));
    ASSERT_TRUE(store.WriteString(hosts + "\\Two\\Deeper", "PluginPath", "/b"));
    // Shares its first letters with "Two", so a deletion that compared paths as mere text
    // beginnings would take it along.
    ASSERT_TRUE(store.WriteString(hosts + "\\Twofold", "PluginPath", "/c"));

    EXPECT_TRUE(store.DeleteKeyTree(hosts, "two"));
    EXPECT_EQ(store.SubkeyNames(hosts), QStringList({"One", "Twofold"}));
    // The key went with the call above, and deleting what is not there reports false.
    EXPECT_FALSE(store.DeleteKeyTree(hosts, "Two"));
    EXPECT_FALSE(store.DeleteKeyTree("Software\\Missing", "Two"));

    // With no subkey name the key is emptied and stays.
    EXPECT_TRUE(store.DeleteKeyTree(hosts, ""));
    EXPECT_TRUE(store.KeyExists(hosts));
    EXPECT_TRUE(store.SubkeyNames(hosts).isEmpty());
    EXPECT_TRUE(store.ValueNames(hosts).isEmpty());

    ASSERT_TRUE(store.WriteString(hosts, "Note", "n"));
    EXPECT_TRUE(store.DeleteValue(hosts, "NOTE"));
    EXPECT_FALSE(store.DeleteValue(hosts, "Note"));
    const RegistryStore reread(StorePath());
    EXPECT_TRUE(reread.KeyExists(hosts));
    EXPECT_TRUE(reread.ValueNames(hosts).isEmpty());
}

TEST_F(RegistryStoreTest, AHandWrittenFileIsRead) {
    QDir().mkpath(dir_.path() + "/store");
    QFile file(StorePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Read line by line: "stray" precedes any key, "twelve" is no number, and "no type here" has
    // no equals sign, so none of them becomes a listed value. The empty header ends the key before
    // it, which is why "lost" does not join "a" and "m".
    file.write(
        "; a comment\n"
        "stray=sz:before any key\n"
        "[Software\\Corvane\\Shared Components\\Stackwise 3\\Other 1]\n"
        "a=sz:/c/a.dll\n"
        "bad=dword:twelve\n"
        "no type here\n"
        "m=multi:x\\0y\n"
        "[]\n"
        "lost=sz:in no key\n");
    file.close();
    const RegistryStore store(StorePath());
    const QString key = "Software\\Corvane\\Shared Components\\Stackwise 3\\Other 1";
    EXPECT_EQ(store.ValueNames(key), QStringList({"a", "m"}));
    // The file holds a backslash and a zero, two characters, which reading turns into one NUL.
    EXPECT_EQ(store.ReadText(key, "m"), QString("x") + QChar(0) + "y");
    EXPECT_EQ(store.ReadText(key, "bad"), "");
    // The empty path names the root; the nameless header has added no key there.
    EXPECT_EQ(store.SubkeyNames(""), QStringList({"Software"}));
}

TEST_F(RegistryStoreTest, AFailedWriteLeavesTheFileAndALinkIsNeverWrittenThrough) {
    // The store's folder is a file: nothing can be written.
    QFile blocker(dir_.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file where a folder is needed stops the write even for root, whom missing
    // permissions would not hold back.
    RegistryStore blocked(dir_.path() + "/blocked/registry.ini");
    EXPECT_FALSE(blocked.WriteString("Software\\Corvane", "a", "b"));

    // A store file planted as a link to another file: the other file keeps its contents.
    QFile victim(dir_.path() + "/victim.txt");
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("precious");
    victim.close();
    QDir().mkpath(dir_.path() + "/store");
    ASSERT_TRUE(QFile::link(dir_.path() + "/victim.txt", StorePath()));
    RegistryStore linked(StorePath());
    EXPECT_FALSE(linked.WriteString("Software\\Corvane", "a", "b"));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "precious");
}

TEST_F(RegistryStoreTest, RootChangingAUsersStoreLeavesItTheirs) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const uid_t nobody = 65534;
    // QTemporaryDir opens its folder to its owner alone, here root. Other users need to pass
    // through it, or a write made as the owner of "home" could not get there.
    ASSERT_EQ(chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    const QString home = dir_.path() + "/home";
    QDir().mkpath(home);
    ASSERT_EQ(chown(QFile::encodeName(home).constData(), nobody, nobody), 0);
    // Neither .config nor Corvane exists yet, so the write creates them, and they too must end up
    // with the owner of "home".
    RegistryStore store(home + "/.config/Corvane/registry.ini");
    ASSERT_TRUE(store.WriteString("Software\\Corvane", "a", "b"));
    // Even a file of root's there is replaced as the folder's owner.
    ASSERT_EQ(chown(QFile::encodeName(store.FilePath()).constData(), 0, 0), 0);
    ASSERT_TRUE(store.WriteString("Software\\Corvane", "a", "b"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(store.FilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    // Octal 022 covers the write bits of group and others; neither may be set.
    EXPECT_EQ(st.st_mode & 022, 0u);
    ASSERT_EQ(stat(QFile::encodeName(home + "/.config/Corvane").constData(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(RegistryStore(store.FilePath()).ReadText("Software\\Corvane", "a"), "b");
}

TEST_F(RegistryStoreTest, TheStoresLieWhereTheEnvironmentSays) {
    const test::ScopedEnvironment sudo("SUDO_UID", "");
    const test::ScopedEnvironment config("XDG_CONFIG_HOME", dir_.path() + "/config");
    // The closing slash must not be doubled in the path made from it.
    const test::ScopedEnvironment machine("PIGMORA_MACHINE_REGISTRY", dir_.path() + "/machine/");
    EXPECT_EQ(RegistryStore::UserStorePath(), dir_.path() + "/config/Corvane/registry.ini");
    EXPECT_EQ(RegistryStore::MachineStorePath(), dir_.path() + "/machine/registry.ini");
}

}  // namespace
}  // namespace pigmora
