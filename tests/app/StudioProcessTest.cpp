// PigmoraStudio itself, started as a process, on copies of the test photos, with its
// preferences, data and runtime folders in a temporary folder.
#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <optional>

#include "app/SingleInstanceLink.h"
#include "imageio/ImageIO.h"
#include "support/FakePluginHost.h"
#include "tests/app/AppTestSupport.h"
#include "tests/imageio/ImageFileFixtures.h"

namespace pigmora {
namespace {

namespace bip = boost::interprocess;
using test::FileBytes;

// Only stops a hung run: a sanitizer build on a loaded machine starts, polls and ends many
// times slower than an idle one.
constexpr int kHangMs = 120000;

class StudioProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        key_ = QStringLiteral("PigmoraProcessTest-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(dir_.path()).mkpath("runtime");
        QFile::setPermissions(dir_.path() + "/runtime", QFileDevice::ReadOwner |
                                                            QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner);
    }
    void TearDown() override { bip::shared_memory_object::remove(key_.toStdString().c_str()); }

    QString P(const QString& name) const { return dir_.path() + "/" + name; }
    // A small photo made here, quick to paint.
    void SmallPhoto(const QString& name) const {
        test::JpegOptions recipe;
        recipe.width = 32;
        recipe.height = 24;
        test::WriteJpegFile(P(name), recipe);
    }
    void Prepare(QProcess& studio) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", P("config"));
        env.insert("XDG_RUNTIME_DIR", P("runtime"));
        env.insert("PIGMORA_USER_APPDATA", P("user"));
        env.insert("PIGMORA_INSTANCE_KEY", key_);
        studio.setProcessEnvironment(env);
        studio.setWorkingDirectory(dir_.path());
        studio.setProgram(PIGMORA_STUDIO_PATH);
    }
    // As started from a terminal with no window system at all.
    void PrepareWithoutDisplay(QProcess& studio) const {
        Prepare(studio);
        QProcessEnvironment env = studio.processEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        studio.setProcessEnvironment(env);
    }
    using Run = test::ProgramRun;
    Run RunToEnd(const QStringList& arguments, int ms = kHangMs) const {
        QProcess studio;
        Prepare(studio);
        studio.setArguments(arguments);
        studio.start();
        return test::WaitForTheEnd(studio, ms);
    }
    // The list in the segment, or null when there is no segment.
    std::optional<QStringList> SegmentList() const {
        try {
            bip::shared_memory_object memory(bip::open_only, key_.toStdString().c_str(),
                                             bip::read_only);
            bip::mapped_region region(memory, bip::read_only);
            return SingleInstanceLink::Deserialize(QByteArray::fromRawData(
                static_cast<const char*>(region.get_address()), SingleInstanceLink::kSegmentSize));
        } catch (const bip::interprocess_exception&) {
            return std::nullopt;
        }
    }

    QTemporaryDir dir_;
    QString key_;
};

TEST_F(StudioProcessTest, RefusedStartsEndAtOnceWithTheirExitCode) {
    test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
    test::WriteBytes(P("photo.png"), "png");
    const QStringList cases[] = {
        {"a.jpg", "missing.jpg"}, {"-server:"},
        {"-clientpid:12x"},       {"-s:1.jpg", "-s:2.jpg", "a.jpg", "-f:b.jpg", "-f:c.jpg"},
        {"-no-ui", "photo.png"},  {"-no-ui"},
    };
    for (const QStringList& arguments : cases) {
        const Run run = RunToEnd(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString() << "\n"
                                   << run.err.toStdString();
    }
    EXPECT_TRUE(
        RunToEnd({"-no-ui", "photo.png"})
            .err.contains(
                "Cannot process these files, they are in the wrong file format:\n\nphoto.png"));
    // A folder gives its JPEG files only: one of TIFF files has nothing to paint, and says why.
    QDir(dir_.path()).mkpath("tiffs");
    test::CopyPhoto(dir_, "coffee-16bit.tif", "tiffs/coffee.tif");
    const Run tiffs = RunToEnd({"-no-ui", "tiffs"});
    EXPECT_EQ(tiffs.exitCode, 2);
    EXPECT_TRUE(tiffs.err.contains("a folder gives its JPEG files only"))
        << tiffs.err.toStdString();
}

// --help needs no display: it prints the command line and ends before any window system.
TEST_F(StudioProcessTest, HelpPrintsTheCommandLineWithoutADisplay) {
    QProcess studio;
    PrepareWithoutDisplay(studio);
    studio.setArguments({"--help"});
    studio.start();
    ASSERT_TRUE(studio.waitForFinished(kHangMs));
    EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(studio.readAllStandardOutput());
    for (const char* option : {"-f:PATH", "-s:PATH", "-no-ui", "JPEG", "TIFF"})
        EXPECT_TRUE(out.contains(option)) << option << "\n" << out.toStdString();
}

// The window without a display says in one line what to do instead, where Qt would abort.
TEST_F(StudioProcessTest, TheWindowWithoutADisplayIsRefusedInOneLine) {
    test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
    for (const QStringList& arguments : {QStringList{"a.jpg"}, QStringList{}}) {
        QProcess studio;
        PrepareWithoutDisplay(studio);
        studio.setArguments(arguments);
        studio.start();
        ASSERT_TRUE(studio.waitForFinished(kHangMs));
        EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(studio.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(studio.readAllStandardError());
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        for (const char* text : {"the window needs a display", "-no-ui", "xvfb-run"})
            EXPECT_TRUE(err.contains(text)) << text << "\n" << err.toStdString();
    }
}

// A display that is named but answers nobody is said to be out of reach, where Qt aborted.
TEST_F(StudioProcessTest, TheWindowWithADisplayOutOfReachIsRefused) {
    test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
    QProcess studio;
    PrepareWithoutDisplay(studio);
    QProcessEnvironment env = studio.processEnvironment();
    env.insert("DISPLAY", ":4271");
    studio.setProcessEnvironment(env);
    studio.setArguments({"a.jpg"});
    studio.start();
    ASSERT_TRUE(studio.waitForFinished(kHangMs));
    EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(studio.readAllStandardError());
    EXPECT_TRUE(err.contains("the window cannot reach its display (:4271); -no-ui"))
        << err.toStdString();
    EXPECT_FALSE(err.contains("Reinstalling")) << err.toStdString();
}

TEST_F(StudioProcessTest, NoUiRendersRealPhotosSavesBesideThemAndSaysWhere) {
    const QString a = test::CopyPhoto(dir_, "chelsea.jpg");
    const QString b = test::CopyPhoto(dir_, "coffee-16bit.tif");
    const QByteArray aBytes = FileBytes(a), bBytes = FileBytes(b);
    const Run run = RunToEnd({"-no-ui", "chelsea.jpg", b});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, P("chelsea-Pigmora.jpg") + "\n" + P("coffee-16bit-Pigmora.tif") + "\n");
    EXPECT_TRUE(run.err.contains("Rendering 2/2"));
    EXPECT_EQ(FileBytes(a), aBytes);
    EXPECT_EQ(FileBytes(b), bBytes);
    ImageIO check;
    check.Read(P("coffee-16bit-Pigmora.tif"));
    EXPECT_EQ(check.image->rect, Rect(0, 0, 600, 400));
}

// A remembered setting whose medium code is none of the media is refused before anything is
// painted, as a command line asking for it is, with the code escaped: its NUL bytes once cut
// the message short after a render that failed.
TEST_F(StudioProcessTest, NoUiRefusesALastUsedSettingWithoutAMedium) {
    test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
    for (const char* code : {"0", "1"}) {
        {
            QSettings preferences(P("config/Corvane/Pigmora 3.conf"), QSettings::IniFormat);
            preferences.setValue("FilterDialog/Last Mode", "Pigmora");
            preferences.setValue(
                "FilterDialog/Pigmora/last used",
                QStringLiteral("<?xml version=\"1.0\"?><setting set=\"Pigmora 3\" "
                               "filter=\"Pigmora\" kvxml_version=\"1\"><languages><lang "
                               "locale=\"en_US\" name=\"Odd\" category=\"\" desc=\"\"/>"
                               "</languages><parameters><param keyid=\"1181306191\">%1</param>"
                               "</parameters></setting>")
                    .arg(code));
        }
        const Run run = RunToEnd({"-no-ui", "a.jpg"});
        SCOPED_TRACE(std::string(code) + "\n" + run.err.toStdString());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(
            "Nothing was painted: the setting last used in the window names no medium: FiMO "
            "takes the code of a medium (FiOP Oil Paint,"));
        EXPECT_TRUE(run.err.contains(QStringLiteral("'\\x00\\x00\\x00\\x0%1' (%1)").arg(code)));
        EXPECT_FALSE(run.err.contains(QChar(0)));
        EXPECT_FALSE(run.err.contains("Rendering"));
        EXPECT_FALSE(QFile::exists(P("a-Pigmora.jpg")));
    }
}

TEST_F(StudioProcessTest, NoUiReportsEachFailureAndEndsWithOne) {
    test::CopyPhoto(dir_, "chelsea.jpg", "good.jpg");
    test::WriteBytes(P("broken.jpg"), "not a photo");
    // A JPEG-compressed TIFF whose scan ends early: libjpeg would paint the rest grey.
    test::TiffOptions jpegTiff;
    jpegTiff.width = 64;
    jpegTiff.height = 48;
    jpegTiff.compression = 7;  // JPEG
    jpegTiff.photometric = 6;  // YCbCr
    jpegTiff.rowsPerStrip = 48;
    jpegTiff.sample = test::GrainedSamples();
    test::WriteTiffFile(P("damaged.tif"), jpegTiff);
    QByteArray damaged = FileBytes(P("damaged.tif"));
    const int scan = int(damaged.indexOf("\xFF\xDA"));
    ASSERT_GT(scan, 0);
    damaged.replace(scan + 100, 2, "\xFF\xD9");
    test::WriteBytes(P("damaged.tif"), damaged);
    QDir(dir_.path()).mkpath("photos");
    test::CopyPhoto(dir_, "rocket.jpg", "photos/rocket.jpg");
    const Run run =
        RunToEnd({"-no-ui", "-s:" + P("out"), "broken.jpg", "damaged.tif", "good.jpg", "photos"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Unable to load 'broken.jpg': ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Unable to load 'damaged.tif': The image may be corrupt."))
        << run.err.toStdString();
    EXPECT_EQ(run.out, P("out/good.jpg") + "\n" + P("out/rocket.jpg") + "\n");
    EXPECT_EQ(FileBytes(P("broken.jpg")), "not a photo");
    EXPECT_EQ(FileBytes(P("damaged.tif")), damaged);
}

// Bad input on the command line ends the run with the file and the cause, never a hang on a
// FIFO, never a render whose result could not be saved, never a file replaced through a link.
TEST_F(StudioProcessTest, NoUiRefusesBadInputWithTheFileAndTheCause) {
    test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
    test::CopyPhoto(dir_, "chelsea.jpg", "b.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(P("fifo.jpg")).constData(), 0600), 0);
    test::WriteBytes(P("notes.txt"), "my notes");
    ASSERT_TRUE(QFile::link(P("notes.txt"), P("link.jpg")));
    // A target the command line names wrongly refuses it (2) before anything is painted; a
    // photo that cannot be read is that photo's failure (1).
    const struct {
        QStringList arguments;
        int exitCode;
        QStringList expected;
    } cases[] = {
        {{"-no-ui", "fifo.jpg"},
         1,
         {"Unable to load '", "fifo.jpg': a FIFO (named pipe), not a file. Error reading"}},
        {{"-no-ui", "-f:missing.jpg"},
         1,
         {"Unable to load '", "missing.jpg': No such file or directory. Error reading"}},
        {{"-no-ui", "-s:x.png", "a.jpg"},
         2,
         {"a.jpg' to 'x.png': Unsupported image format. A painting is saved as JPEG (.jpg, "
          ".jpeg) or TIFF (.tif, .tiff)"}},
        {{"-no-ui", "-s:link.jpg", "a.jpg"},
         2,
         {"a.jpg' to 'link.jpg': ", "link.jpg': a symbolic link"}},
        {{"-no-ui", "-s:none/x.jpg", "a.jpg"},
         2,
         {"a.jpg' to 'none/x.jpg': ", "none': No such file or directory"}},
        {{"-no-ui", "-s:a.jpg", "a.jpg"},
         2,
         {"Unable to save '", "a.jpg': the painting would replace an original photo."}},
        {{"-no-ui", "-s:ok.jpg", "-s:x.png", "a.jpg", "-f:b.jpg"},
         2,
         {"b.jpg' to 'x.png': Unsupported image format."}},
    };
    for (const auto& c : cases) {
        const Run run = RunToEnd(c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + "\n" + run.err.toStdString());
        EXPECT_EQ(run.exitCode, c.exitCode);
        for (const QString& part : c.expected)
            EXPECT_TRUE(run.err.contains(part)) << part.toStdString();
        if (c.exitCode == 2) {
            EXPECT_FALSE(run.err.contains("Rendering"));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(P("ok.jpg"))) << "nothing of a refused command line is painted";
    EXPECT_EQ(FileBytes(P("notes.txt")), "my notes");
    EXPECT_EQ(FileBytes(P("a.jpg")), FileBytes(test::PhotoSource("chelsea.jpg")));
}

// Several save targets go one each with the photos that are painted, in the order they are
// opened: a photo named twice (by another path, a link, or also through its folder) is
// painted once and counts once, so no painting goes to another photo's target and no target
// is left unused while the run says it succeeded.
TEST_F(StudioProcessTest, NoUiSaveTargetsMatchThePhotosPaintedNotTheNamesGiven) {
    // Told apart in their paintings by their widths.
    const auto photo = [this](const QString& name, int width) {
        test::JpegOptions recipe;
        recipe.width = width;
        recipe.height = 24;
        test::WriteJpegFile(P(name), recipe);
    };
    photo("a.jpg", 32);
    photo("b.jpg", 40);
    QDir(dir_.path()).mkpath("fold");
    photo("fold/c.jpg", 48);
    ASSERT_TRUE(QFile::link(P("a.jpg"), P("link.jpg")));
    const struct {
        QStringList arguments;
        QList<int> widths;  // of the paintings in 1.jpg, 2.jpg, ...; none: refused
        const char* said;
    } cases[] = {
        {{"-s:1.jpg", "-s:2.jpg", "a.jpg", "b.jpg"}, {32, 40}, ""},
        {{"-s:1.jpg", "-s:2.jpg", "a.jpg", "-f:a.jpg"},
         {},
         "2 save targets do not match 1 images. A photo named more than once is painted once."},
        {{"-s:1.jpg", "-s:2.jpg", "a.jpg", "link.jpg"}, {}, "2 save targets do not match 1"},
        {{"-s:1.jpg", "-s:2.jpg", "-s:3.jpg", "a.jpg", "./a.jpg", "b.jpg"},
         {},
         "3 save targets do not match 2 images."},
        {{"-s:1.jpg", "-s:2.jpg", "-s:3.jpg", "fold", "b.jpg", "fold/c.jpg"},
         {},
         "3 save targets do not match 2 images."},
        {{"-s:1.jpg", "-s:2.jpg", "a.jpg", "b.jpg", P("a.jpg")}, {32, 40}, ""},
        {{"-s:1.jpg", "-s:2.jpg", "-f:b.jpg", "fold", "b.jpg", "fold/c.jpg"}, {40, 48}, ""},
    };
    for (const auto& c : cases) {
        const Run run = RunToEnd(QStringList{"-no-ui"} + c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + "\n" + run.err.toStdString());
        EXPECT_EQ(run.exitCode, c.widths.isEmpty() ? 2 : 0);
        EXPECT_TRUE(run.err.contains(c.said));
        QStringList saved;
        for (int i = 0; i < c.widths.size(); ++i) {
            saved.append(QString::number(i + 1) + ".jpg");
            // The reader ends the test program on a missing file.
            if (QFileInfo::exists(P(saved.last()))) {
                EXPECT_EQ(test::ReadJpegFile(P(saved.last())).width, c.widths[i]) << i + 1;
            }
        }
        EXPECT_EQ(run.out.toStdString(),
                  (saved.join('\n') + (saved.isEmpty() ? "" : "\n")).toStdString());
        for (const QString target : {"1.jpg", "2.jpg", "3.jpg"}) {
            EXPECT_EQ(QFileInfo::exists(P(target)), saved.contains(target)) << target.toStdString();
            QFile::remove(P(target));
        }
    }
}

// A second run on a folder replaces the paintings of the first, as a second run on one photo
// does, and never takes them for photos to paint.
TEST_F(StudioProcessTest, NoUiRunAgainOnAFolderReplacesItsEarlierPaintings) {
    QDir(dir_.path()).mkpath("fold");
    SmallPhoto("fold/a.jpg");
    SmallPhoto("fold/b.jpg");
    const QByteArray photo = FileBytes(P("fold/a.jpg"));
    const QString paintings = P("fold/a-Pigmora.jpg") + "\n" + P("fold/b-Pigmora.jpg") + "\n";
    const auto sorted = [](QString out) {
        QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines.join('\n') + "\n";
    };
    const Run first = RunToEnd({"-no-ui", "fold"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    ASSERT_EQ(sorted(first.out), paintings);
    test::WriteBytes(P("fold/a-Pigmora.jpg"), "an earlier painting");
    const Run again = RunToEnd({"-no-ui", "fold"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(sorted(again.out), paintings);
    EXPECT_TRUE(again.err.contains("Rendering 2/2")) << again.err.toStdString();
    EXPECT_EQ(QDir(P("fold")).entryList(QDir::Files),
              (QStringList{"a-Pigmora.jpg", "a.jpg", "b-Pigmora.jpg", "b.jpg"}));
    EXPECT_NE(FileBytes(P("fold/a-Pigmora.jpg")), "an earlier painting");
    EXPECT_EQ(FileBytes(P("fold/a.jpg")), photo);
}

// What the command line gets wrong is said before anything else, also before the display the
// window would need; an unknown option is named as one, with the way to the usage.
TEST_F(StudioProcessTest, BadArgumentsAreNamedFirstAndUnknownOptionsAsSuch) {
    test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
    const struct {
        QStringList arguments;
        const char* said;
    } cases[] = {
        {{"--version"}, "Unknown option '--version' (PigmoraStudio --help lists the arguments)."},
        {{"--no-ui", "a.jpg"}, "Unknown option '--no-ui'"},
        {{"-s", "a.jpg"}, "Unknown option '-s'"},
        {{"--", "a.jpg"}, "Unknown option '--'"},
        {{"a.jpg", "missing.jpg"}, "'missing.jpg' does not exist."},
        {{"-s:1.jpg", "-s:2.jpg", "a.jpg"}, "2 save targets do not match 1 images."},
        {{"-s:1.jpg", "-s:2.jpg", "a.jpg", "-f:a.jpg"}, "2 save targets do not match 1 images."},
    };
    for (const bool display : {true, false}) {
        for (const auto& c : cases) {
            QProcess studio;
            if (display)
                Prepare(studio);
            else
                PrepareWithoutDisplay(studio);
            studio.setArguments(c.arguments);
            studio.start();
            ASSERT_TRUE(studio.waitForFinished(30000));
            const QString err = QString::fromLocal8Bit(studio.readAllStandardError());
            SCOPED_TRACE(c.arguments.join(' ').toStdString() + (display ? "" : " (no display)") +
                         "\n" + err.toStdString());
            EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(studio.exitCode(), 2);
            EXPECT_TRUE(err.contains(c.said));
            EXPECT_FALSE(err.contains("display"));
        }
    }
}

// Links in a folder that lead back into it, or out of it, neither hang a run without a window
// nor paint anything outside the named folder.
TEST_F(StudioProcessTest, NoUiFolderLinksThatLoopOrLeadOutAreNotFollowed) {
    QDir(dir_.path()).mkpath("top/sub");
    SmallPhoto("top/outside.jpg");
    SmallPhoto("top/sub/p.jpg");
    for (const char* link : {"top/sub/a", "top/sub/b"})
        ASSERT_TRUE(QFile::link(".", P(link)));
    ASSERT_TRUE(QFile::link("..", P("top/sub/up")));
    // Before, this run grew without end and no termination signal stopped it.
    const Run run = RunToEnd({"-no-ui", "top/sub"}, 90000);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, P("top/sub/p-Pigmora.jpg") + "\n");
    EXPECT_FALSE(QFileInfo::exists(P("top/outside-Pigmora.jpg")));
}

// A photo whose name is not valid UTF-8 cannot be opened by its text: it is named, not left
// out without a word or called missing. The names go in as bytes, through the shell.
TEST_F(StudioProcessTest, NoUiNamesPhotosWhoseNamesAreNotUtf8) {
    QDir(dir_.path()).mkpath("odd");
    SmallPhoto("odd/good.jpg");
    ASSERT_TRUE(QFile::copy(P("odd/good.jpg"), P("odd/bad.jpg")));
    const QByteArray odd = QFile::encodeName(P("odd")) + "/bad\xff.jpg";
    ASSERT_EQ(::rename(QFile::encodeName(P("odd/bad.jpg")).constData(), odd.constData()), 0);
    const QString said = QStringLiteral(
        "'%1' cannot be opened by name here: its name is not valid UTF-8 (rename it to paint it).");
    const auto runWithBytes = [&](const QString& script) {
        QProcess shell;
        Prepare(shell);
        shell.setProgram("/bin/sh");
        shell.setArguments({"-c", script, PIGMORA_STUDIO_PATH});
        shell.start();
        Run run;
        if (shell.waitForFinished(120000)) {
            run.exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -200;
            run.out = QString::fromLocal8Bit(shell.readAllStandardOutput());
            run.err = QString::fromLocal8Bit(shell.readAllStandardError());
        }
        return run;
    };
    const Run folder = runWithBytes("exec \"$0\" -no-ui odd");
    EXPECT_EQ(folder.exitCode, 1) << folder.err.toStdString();
    EXPECT_EQ(folder.out, P("odd/good-Pigmora.jpg") + "\n");
    EXPECT_TRUE(folder.err.contains(said.arg(P("odd/bad\\xff.jpg")))) << folder.err.toStdString();

    const Run named = runWithBytes("exec \"$0\" -no-ui \"$(printf 'odd/bad\\377.jpg')\"");
    EXPECT_EQ(named.exitCode, 2) << named.err.toStdString();
    EXPECT_TRUE(named.err.contains(said.arg("odd/bad\\xff.jpg"))) << named.err.toStdString();
    EXPECT_FALSE(named.err.contains("does not exist"));
}

TEST_F(StudioProcessTest, TheRunningInstanceTakesLaterStartsFilesAndACrashedOneIsReplaced) {
    QProcess running;
    Prepare(running);
    running.start();
    ASSERT_TRUE(running.waitForStarted());
    ASSERT_TRUE(test::ProcessUntil([&] { return SegmentList().has_value(); }, kHangMs));

    const QString a = test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
    const QString b = test::CopyPhoto(dir_, "rocket.jpg", "b.jpg");
    const Run second = RunToEnd({a, b});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    // The running instance empties the list at its next poll (a loaded machine may delay it).
    EXPECT_TRUE(test::ProcessUntil([&] { return SegmentList() == QStringList{}; }, kHangMs));
    EXPECT_EQ(running.state(), QProcess::Running);

    // A crash leaves the segment behind; the next start must not hand its files to it.
    ::kill(pid_t(running.processId()), SIGKILL);
    running.waitForFinished();
    ASSERT_TRUE(SegmentList().has_value());
    QProcess next;
    Prepare(next);
    next.setArguments({a});
    next.start();
    ASSERT_TRUE(next.waitForStarted());
    EXPECT_FALSE(next.waitForFinished(3000)) << "it runs as the new running instance";
    EXPECT_EQ(SegmentList(), QStringList{});
    next.kill();
    next.waitForFinished();
}

TEST_F(StudioProcessTest, ATerminatedInstanceReleasesItsSegmentOnTheWayOut) {
    QProcess running;
    Prepare(running);
    running.start();
    ASSERT_TRUE(running.waitForStarted());
    ASSERT_TRUE(test::ProcessUntil([&] { return SegmentList().has_value(); }, kHangMs));
    ::kill(pid_t(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(kHangMs));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 128 + SIGTERM);
    EXPECT_FALSE(SegmentList().has_value());
}

// The test itself as the running instance of a session: the link made with the runtime folder
// the programs of that session see.
class SessionInstance {
public:
    SessionInstance(const QString& runtimeFolder, const QString& key) {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
        link_ = std::make_unique<SingleInstanceLink>(
            key.isEmpty() ? SingleInstanceLink::KeyFor("Pigmora 3") : key);
        running_ =
            link_->HandOverOrBecomeRunning({}).outcome == SingleInstanceLink::Outcome::Running;
        if (saved.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", saved);
    }
    bool Running() const { return running_; }
    QStringList Take() {
        QStringList files;
        link_->TakeHandedOverFiles(files);
        return files;
    }

private:
    std::unique_ptr<SingleInstanceLink> link_;
    bool running_ = false;
};

// The running instance works in its own folder: the photos a later start names relative to
// its own folder reach it as absolute paths.
TEST_F(StudioProcessTest, PhotosAreHandedOverAsAbsolutePaths) {
    SessionInstance running(P("runtime"), key_);
    ASSERT_TRUE(running.Running());
    QDir(dir_.path()).mkpath("other/sub");
    test::CopyPhoto(dir_, "chelsea.jpg", "other/sub/c.jpg");
    QProcess later;
    Prepare(later);
    later.setWorkingDirectory(P("other"));
    later.setArguments({"sub/c.jpg", "-f:sub/d.jpg"});
    later.start();
    ASSERT_TRUE(later.waitForFinished(30000));
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    EXPECT_EQ(running.Take(), (QStringList{P("other/sub/c.jpg"), P("other/sub/d.jpg")}));
}

// Each session of a user (its own runtime folder) has its own running instance: a start hands
// its photos to the window of its own session, never to another session's.
TEST_F(StudioProcessTest, EachSessionHandsItsPhotosToItsOwnRunningInstance) {
    for (const char* folder : {"session-a", "session-b"}) {
        QDir(dir_.path()).mkpath(folder);
        QFile::setPermissions(
            P(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    SessionInstance a(P("session-a"), QString());
    ASSERT_TRUE(a.Running());
    SessionInstance b(P("session-b"), QString());
    ASSERT_TRUE(b.Running());
    const QString photo = test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
    QProcess later;
    Prepare(later);
    QProcessEnvironment env = later.processEnvironment();
    env.remove("PIGMORA_INSTANCE_KEY");
    env.insert("XDG_RUNTIME_DIR", P("session-a"));
    later.setProcessEnvironment(env);
    later.setArguments({photo});
    later.start();
    ASSERT_TRUE(later.waitForFinished(30000));
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    EXPECT_EQ(a.Take(), QStringList{photo});
    EXPECT_EQ(b.Take(), QStringList{});
}

// PigmoraStudio started as the plug-in starts it: it connects to the plug-in's channel,
// answers, and ends on the exit message or on a termination signal without leaving a name of
// the link behind.
TEST_F(StudioProcessTest, ServerModeAsAProcessEndsCleanlyEitherWay) {
    for (const bool terminate : {false, true}) {
        const std::string proxy =
            std::to_string(7000 + (::getpid() % 1000)) + (terminate ? "1" : "0");
        test::FakePluginHost host(proxy, int(::getpid()));
        QProcess studio;
        Prepare(studio);
        studio.setArguments({"-server:" + QString::fromStdString(proxy),
                             "-clientpid:" + QString::number(::getpid())});
        studio.start();
        ASSERT_TRUE(studio.waitForStarted());
        const QString banner = QStringLiteral("Server mode: channel '%1', process %2.")
                                   .arg(QString::fromStdString(proxy))
                                   .arg(studio.processId());
        QString err;
        for (int i = 0; i < 300 && !err.contains(banner); ++i) {
            studio.waitForReadyRead(100);
            err += QString::fromLocal8Bit(studio.readAllStandardError());
        }
        ASSERT_TRUE(err.contains(banner)) << err.toStdString();
        host.endpoint.ConnectToApplication(int(studio.processId()));
        host.endpoint.SetLinkTimeout(20000);
        EXPECT_EQ((host.endpoint.request<msgPing, msgPingResponse>(msgPing{})->selector), 1);
        if (terminate) {
            ::kill(pid_t(studio.processId()), SIGTERM);
        } else {
            host.Post(msgExitApplication{});
        }
        ASSERT_TRUE(studio.waitForFinished(kHangMs));
        if (!terminate) {
            EXPECT_EQ(studio.exitCode(), 0);
        }
        EXPECT_TRUE(test::ShmNamesWith(proxy + std::to_string(studio.processId())).empty());
        EXPECT_TRUE(test::ShmNamesWith("Data" + proxy).empty());
        EXPECT_TRUE(test::ShmNamesWith("Buffer" + proxy).empty());
    }
}

// The plug-in's host owned the output the application writes its diagnostics to; once nobody
// reads it (the host died), a diagnostic must not end the application before it cleans up.
TEST_F(StudioProcessTest, ServerModeOutlivesTheEndOfItsOutput) {
    const std::string proxy = std::to_string(8000 + (::getpid() % 1000)) + "2";
    test::FakePluginHost host(proxy, int(::getpid()));
    // The application's output and error output go into a pipe whose reader the test holds.
    const QString fifo = P("output");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader =
        ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    QProcess studio;
    Prepare(studio);
    studio.setStandardOutputFile(fifo);
    studio.setStandardErrorFile(fifo);
    studio.setArguments(
        {"-server:" + QString::fromStdString(proxy), "-clientpid:" + QString::number(::getpid())});
    studio.start();
    ASSERT_TRUE(studio.waitForStarted());
    QByteArray err;
    ASSERT_TRUE(test::ProcessUntil(
        [&] {
            char buffer[512];
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                err.append(buffer, n);
            return err.contains("Server mode: channel");
        },
        kHangMs))
        << err.toStdString();
    host.endpoint.ConnectToApplication(int(studio.processId()));
    host.endpoint.SetLinkTimeout(20000);
    EXPECT_EQ((host.endpoint.request<msgPing, msgPingResponse>(msgPing{})->selector), 1);
    ::close(reader);
    // A message the application does not know is reported on its error output.
    msgBase unknown;
    unknown.selector = 99;
    host.Post(unknown);
    EXPECT_EQ((host.endpoint.request<msgPing, msgPingResponse>(msgPing{})->selector), 1);
    host.Post(msgExitApplication{});
    ASSERT_TRUE(studio.waitForFinished(kHangMs));
    EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio.exitCode(), 0);
    EXPECT_TRUE(test::ShmNamesWith(proxy + std::to_string(studio.processId())).empty());
}

// The photo's capture time comes out of a -no-ui painting as it went in, seconds of 00 too.
TEST_F(StudioProcessTest, NoUiKeepsCaptureTimesWholeSecondsAndAll) {
    const std::string when = "2023:05:01 10:30:00";
    test::JpegOptions recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.markers.emplace_back(
        0xE1, test::ExifWithTexts({{306, "2023:05:01 00:00:00"}}, {{36867, when}, {36868, when}}));
    test::WriteJpegFile(P("d.jpg"), recipe);
    const Run run = RunToEnd({"-no-ui", "d.jpg"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    std::vector<unsigned char> exif;
    for (const auto& [marker, bytes] : test::ReadJpegFile(P("d-Pigmora.jpg")).markers) {
        if (marker == 0xE1 && bytes.size() > 6 && std::memcmp(bytes.data(), "Exif", 4) == 0)
            exif = bytes;
    }
    EXPECT_EQ(test::ExifText(exif, 36867), when);
    EXPECT_EQ(test::ExifText(exif, 36868), when);
    EXPECT_EQ(test::ExifText(exif, 306), "2023:05:01 00:00:00");
}

// A photo with an IPTC block that is not IPTC data is painted all the same: the painting goes
// without that block, keeps the rest, and the run says what it left out.
TEST_F(StudioProcessTest, NoUiPaintsAPhotoWithADamagedBlockAndSaysWhatWasLeftOut) {
    test::TiffOptions recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.iptc = {'n', 'o', 't', ' ', 'I', 'P', 'T', 'C'};
    recipe.textTags = {{315, "Someone"}};
    test::WriteTiffFile(P("b.tif"), recipe);
    const Run run = RunToEnd({"-no-ui", "b.tif"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, P("b-Pigmora.tif") + "\n");
    EXPECT_TRUE(run.err.contains("'" + P("b-Pigmora.tif") +
                                 "' was saved without its IPTC block, which is not valid IPTC "
                                 "data (no leading 0x1C)."))
        << run.err.toStdString();
    const test::TiffContents out = test::ReadTiffFile(P("b-Pigmora.tif"));
    EXPECT_EQ(out.text(315), "Someone");
    EXPECT_EQ(out.width, 64);
}

}  // namespace
}  // namespace pigmora
