#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/CommandLine.h"

namespace pigmora {
namespace {

const QStringList kSuffixes{"jpg", "jpeg", "tif", "tiff"};

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.jpg", "b.jpg", "c.tif", "photo.JPG", "photo.png"})
            Touch(name);
        QDir(dir_.path()).mkpath("tree/sub/deeper");
        for (const char* name : {"tree/x.jpg", "tree/y.JPEG", "tree/z.tif", "tree/sub/s.jpg",
                                 "tree/sub/deeper/d.jpeg", "tree/sub/notes.txt"})
            Touch(name);
    }
    void Touch(const QString& name) {
        QFile f(P(name));
        f.open(QIODevice::WriteOnly);
    }
    QString P(const QString& name) const { return dir_.path() + "/" + name; }
    QTemporaryDir dir_;
};

struct Case {
    const char* name;
    QStringList arguments;  // after the program; "@" is replaced by the test folder
    bool accepted;
    int files;
    bool ui;
    bool server;
};

TEST_F(CommandLineTest, TheTableOfArguments) {
    const Case cases[] = {
        {"no arguments", {}, true, 0, true, false},
        {"bare files", {"@/a.jpg", "@/b.jpg"}, true, 2, true, false},
        {"upper-case suffix", {"@/photo.JPG"}, true, 1, true, false},
        {"-f: is taken unchecked", {"-f:@/missing.jpg"}, true, 1, true, false},
        {"missing bare path refuses", {"@/a.jpg", "@/missing.jpg"}, false, 1, true, false},
        {"unknown option is a path", {"-verbose"}, false, 0, true, false},
        {"-no-ui", {"-no-ui", "@/a.jpg"}, true, 1, false, false},
        {"-no-ui prefix", {"-no-uiX", "@/a.jpg"}, true, 1, false, false},
        {"-server: empty refuses", {"-server:"}, false, 0, true, false},
        {"-server: without pid", {"-server:chan"}, true, 0, false, true},
        {"-clientpid: number", {"-clientpid:1234"}, true, 0, false, true},
        {"-clientpid: not a number", {"-clientpid:12x"}, false, 0, true, false},
        {"one target, three files",
         {"-s:@/out", "@/a.jpg", "@/b.jpg", "@/c.tif"},
         true,
         3,
         true,
         false},
        {"two targets, three files",
         {"-s:@/1.jpg", "-s:@/2.jpg", "@/a.jpg", "@/b.jpg", "@/c.tif"},
         false,
         3,
         true,
         false},
        {"two targets, two files",
         {"-s:@/1.jpg", "-s:@/2.jpg", "@/a.jpg", "@/b.jpg"},
         true,
         2,
         true,
         false},
        {"lone wrong format refuses", {"@/photo.png"}, false, 0, true, false},
        {"wrong format beside a good file", {"@/photo.png", "@/a.jpg"}, true, 1, true, false},
    };
    for (const Case& c : cases) {
        QStringList arguments{"PigmoraStudio"};
        for (QString a : c.arguments)
            arguments.append(a.replace("@", dir_.path()));
        CommandLine line;
        EXPECT_EQ(ParseCommandLine(arguments, kSuffixes, line), c.accepted) << c.name;
        EXPECT_EQ(line.filesToProcess.size(), c.files) << c.name;
        EXPECT_EQ(line.uiEnabled, c.ui) << c.name;
        EXPECT_EQ(line.serverMode, c.server) << c.name;
        EXPECT_EQ(line.refusal.isEmpty(), c.accepted) << c.name;
    }
}

TEST_F(CommandLineTest, ValuesAndWrongFilesAreKept) {
    CommandLine line;
    ASSERT_TRUE(ParseCommandLine({"p", "-server:chan", "-clientpid:77", "-s:" + P("out")},
                                 kSuffixes, line));
    EXPECT_EQ(line.serverName, "chan");
    EXPECT_EQ(line.clientPid, 77);
    EXPECT_EQ(line.saveTargets, QStringList{P("out")});

    CommandLine mixed;
    ASSERT_TRUE(ParseCommandLine({"p", P("photo.png"), P("a.jpg")}, kSuffixes, mixed));
    EXPECT_EQ(mixed.wrongFiles, "photo.png\n");
    EXPECT_EQ(mixed.filesToProcess, QStringList{P("a.jpg")});

    // A start refused for another reason does not also report wrong formats.
    CommandLine refused;
    EXPECT_FALSE(ParseCommandLine({"p", P("photo.png"), P("missing.jpg")}, kSuffixes, refused));
    EXPECT_TRUE(refused.wrongFiles.isEmpty());
}

TEST_F(CommandLineTest, FoldersAddTheirJpegFilesDepthFirstButNoTiff) {
    QStringList list;
    AddFolder(list, P("tree"));
    QStringList names;
    for (const QString& f : list)
        names.append(QDir(dir_.path()).relativeFilePath(f));
    // Order within a folder is the file system's; folders come after their files.
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(QSet<QString>(names.begin(), names.begin() + 2),
              (QSet<QString>{"tree/x.jpg", "tree/y.JPEG"}));
    EXPECT_EQ(names[2], "tree/sub/s.jpg");
    EXPECT_EQ(names[3], "tree/sub/deeper/d.jpeg");
    for (const QString& f : list)
        EXPECT_TRUE(QDir::isAbsolutePath(f));

    CommandLine line;
    ASSERT_TRUE(ParseCommandLine({"p", P("tree")}, kSuffixes, line));
    EXPECT_EQ(line.filesToProcess, list);

    QStringList none;
    AddFolder(none, P("no-such-folder"));
    EXPECT_TRUE(none.isEmpty());
}

}  // namespace
}  // namespace pigmora
