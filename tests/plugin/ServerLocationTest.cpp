// Where the plug-in finds PigmoraStudio: its own reader of the machine store must read what
// the product's store writes, and the link beside the library comes first.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/RegistryStore.h"
#include "plugin/ServerLocation.h"
#include "support/ScopedEnvironment.h"

namespace pigmora::test {
namespace {

const char* const kKey = "Software\\Corvane\\Pigmora 3";

TEST(ServerLocationTest, TheStoresServerPathReadsBackAsTheStoreWroteIt) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/registry.ini";
    const QString paths[] = {
        "/opt/Corvane/Pigmora 3/PigmoraStudio",
        "/tmp/a=b\\c;d#e/Pigmora",
        "/tmp/[x]%41 100%/Studio",
        QString::fromUtf8("/home/Jürgen/ピグモラ/PigmoraStudio"),
        " /leading and trailing blanks ",
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QFile::remove(file);
        RegistryStore store(file);
        // Neighbours that must not be taken for the value: a subkey's value of the same name,
        // a value named alike, and another key differing in one character.
        ASSERT_TRUE(store.WriteString(QString(kKey) + "\\installation", "ServerPath", "/wrong/1"));
        ASSERT_TRUE(store.WriteString(kKey, "ServerPathOld", "/wrong/2"));
        ASSERT_TRUE(store.WriteString("Software\\Corvane\\Pigmora 30", "ServerPath", "/wrong/3"));
        ASSERT_TRUE(store.WriteString(kKey, "ServerPath", path));
        EXPECT_EQ(ReadMachineStoreString(file.toStdString(), kKey, "ServerPath"),
                  path.toStdString());
        // Key paths are found whatever their case, as the store finds them.
        EXPECT_EQ(ReadMachineStoreString(file.toStdString(), "SOFTWARE\\corvane\\PIGMORA 3",
                                         "ServerPath"),
                  path.toStdString());
    }
    RegistryStore store(file);
    ASSERT_TRUE(store.WriteNumber(kKey, "ServerPath", 7));
    EXPECT_EQ(ReadMachineStoreString(file.toStdString(), kKey, "ServerPath"), "");
    EXPECT_EQ(
        ReadMachineStoreString((dir.path() + "/missing.ini").toStdString(), kKey, "ServerPath"),
        "");
}

TEST(ServerLocationTest, TheLinkBesideTheLibraryWinsOverTheStore) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("registry");
    QDir(dir.path()).mkpath("lib");
    ScopedEnvironment root("PIGMORA_MACHINE_REGISTRY", dir.path() + "/registry");
    const std::string lib = (dir.path() + "/lib").toStdString();
    EXPECT_EQ(FindServerPath(lib), "");
    RegistryStore(dir.path() + "/registry/registry.ini")
        .WriteString(kKey, "ServerPath", "/opt/stored/PigmoraStudio");
    EXPECT_EQ(FindServerPath(lib), "/opt/stored/PigmoraStudio");
    const QString link = dir.path() + "/lib/" + kServerShortcutName;
    ASSERT_TRUE(QFile::link("/bin/true", link));
    EXPECT_EQ(FindServerPath(lib), link.toStdString());
    // A dangling link cannot be opened: the store is asked again.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(dir.path() + "/gone", link));
    EXPECT_EQ(FindServerPath(lib), "/opt/stored/PigmoraStudio");
}

}  // namespace
}  // namespace pigmora::test
