#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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
    QStringList Relative(const QStringList& paths) const {
        QStringList names;
        for (const QString& f : paths)
            names.append(QDir(dir_.path()).relativeFilePath(f));
        return names;
    }
    // A file whose name is the given bytes, which need not be valid UTF-8.
    void TouchBytes(const QByteArray& name) const {
        const QByteArray path = QFile::encodeName(dir_.path()) + "/" + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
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
        {"--version", {"@/a.jpg", "--version"}, false, 1, true, false},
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
    const QStringList names = Relative(list);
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

// An argument that begins with '-' and names nothing is an option we do not know, not a
// missing photo; one that names a file is still that file.
TEST_F(CommandLineTest, UnknownOptionsAreNamedAsSuch) {
    for (const char* option : {"--version", "--no-ui", "-s", "--", "-x.jpg"}) {
        CommandLine line;
        EXPECT_FALSE(ParseCommandLine({"p", option, P("a.jpg")}, kSuffixes, line)) << option;
        EXPECT_EQ(line.refusal, QStringLiteral("Unknown option '%1' (PigmoraStudio --help lists "
                                               "the arguments).")
                                    .arg(option));
    }
    CommandLine missing;
    EXPECT_FALSE(ParseCommandLine({"p", P("missing.jpg")}, kSuffixes, missing));
    EXPECT_EQ(missing.refusal, QStringLiteral("'%1' does not exist.").arg(P("missing.jpg")));
}

// Links that lead back into the tree or to a folder holding it are not followed: each real
// folder is scanned once, and nothing around the named folder is taken. A link to a folder
// elsewhere is a sub-folder like any other, but does not lead back either.
TEST_F(CommandLineTest, FolderLinksThatLoopOrLeadOutAreNotFollowed) {
    QDir(dir_.path()).mkpath("top/sub/inner");
    QDir(dir_.path()).mkpath("elsewhere/deeper");
    for (const char* name : {"top/outside.jpg", "top/sub/in.jpg", "top/sub/inner/deep.jpg",
                             "top/sub/.hidden.jpg", "elsewhere/deeper/linked.jpg"})
        Touch(name);
    ASSERT_TRUE(QFile::link(P("elsewhere/deeper"), P("top/sub/inner/more")));
    ASSERT_TRUE(QFile::link("..", P("elsewhere/deeper/up")));
    ASSERT_TRUE(QFile::link(P("top/sub/inner"), P("elsewhere/deeper/round")));
    ASSERT_TRUE(QFile::link(".", P("top/sub/self")));
    ASSERT_TRUE(QFile::link(".", P("top/sub/again")));
    ASSERT_TRUE(QFile::link("..", P("top/sub/up")));
    ASSERT_TRUE(QFile::link("..", P("top/sub/inner/back")));
    ASSERT_TRUE(QFile::link(P("top"), P("top/sub/absolute")));
    ASSERT_TRUE(QFile::link("inner", P("top/sub/alias")));
    QStringList list;
    AddFolder(list, P("top/sub"));
    QStringList names = Relative(list);
    ASSERT_EQ(names.size(), 3) << names.join(' ').toStdString();
    EXPECT_EQ(names[0], "top/sub/in.jpg");
    // Reached once, by the folder itself or by the link to it.
    EXPECT_TRUE(names[1] == "top/sub/inner/deep.jpg" || names[1] == "top/sub/alias/deep.jpg")
        << names[1].toStdString();
    EXPECT_TRUE(names[2].endsWith("/more/linked.jpg")) << names[2].toStdString();
}

// Without a window, a folder's earlier paintings beside their photos are not painted again;
// the window shows every JPEG file of the folder.
TEST_F(CommandLineTest, RunsWithoutAWindowLeaveOutAFoldersEarlierPaintings) {
    QDir(dir_.path()).mkpath("f");
    for (const char* name : {"f/a.jpg", "f/a-Pigmora.jpg", "f/a-Pigmora-Pigmora.jpg", "f/B.JPEG",
                             "f/B-Pigmora.JPEG", "f/lone-Pigmora.jpg"})
        Touch(name);
    CommandLine noUi;
    ASSERT_TRUE(ParseCommandLine({"p", P("f"), "-no-ui"}, kSuffixes, noUi));
    QStringList names = Relative(noUi.filesToProcess);
    names.sort();
    EXPECT_EQ(names, (QStringList{"f/B.JPEG", "f/a.jpg", "f/lone-Pigmora.jpg"}));

    CommandLine window;
    ASSERT_TRUE(ParseCommandLine({"p", P("f")}, kSuffixes, window));
    EXPECT_EQ(window.filesToProcess.size(), 6);
}

TEST_F(CommandLineTest, AStoppedFolderScanRefusesTheStartWithoutARefusal) {
    CommandLine line;
    int asked = 0;
    EXPECT_FALSE(ParseCommandLine({"p", P("a.jpg"), P("tree")}, kSuffixes, line, {},
                                  [&asked] { return ++asked > 1; }));
    EXPECT_TRUE(line.scanStopped);
    EXPECT_TRUE(line.refusal.isEmpty());
    EXPECT_EQ(asked, 2) << "asked once for each folder until it said stop";
}

// A name that is not valid UTF-8 has no text that opens it: it is named, with its bytes, never
// left out silently or taken for a missing file.
TEST_F(CommandLineTest, NamesThatAreNotUtf8AreReportedByTheirBytes) {
    QDir(dir_.path()).mkpath("odd");
    Touch("odd/good.jpg");
    TouchBytes("odd/bad\xff.jpg");
    TouchBytes("odd/notes\xff.txt");
    CommandLine folder;
    ASSERT_TRUE(ParseCommandLine({"p", "-no-ui", P("odd")}, kSuffixes, folder));
    EXPECT_EQ(folder.filesToProcess, QStringList{P("odd/good.jpg")});
    const QString cannot = QStringLiteral(
        "'%1' cannot be opened by name here: its name is not valid UTF-8 (rename it to paint it).");
    EXPECT_EQ(folder.unopenableFiles, QStringList{cannot.arg(P("odd/bad\\xff.jpg"))});

    const QByteArray raw = QFile::encodeName(P("odd")) + "/bad\xff.jpg";
    CommandLine named;
    EXPECT_FALSE(
        ParseCommandLine({"p", QString::fromLocal8Bit(raw)}, kSuffixes, named, {"p", raw}));
    EXPECT_EQ(named.refusal, cannot.arg(P("odd/bad\\xff.jpg")));
    CommandLine missing;
    const QByteArray none = QFile::encodeName(P("odd")) + "/none\xfe.jpg";
    EXPECT_FALSE(
        ParseCommandLine({"p", QString::fromLocal8Bit(none)}, kSuffixes, missing, {"p", none}));
    EXPECT_EQ(missing.refusal, QStringLiteral("'%1' does not exist.").arg(P("odd/none\\xfe.jpg")));
}

}  // namespace
}  // namespace pigmora
