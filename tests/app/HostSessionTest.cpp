/*
 * Runs whole host sessions inside the test process, each started from a list of command-line
 * arguments, and checks how the run ends, what it wrote to disk and what it printed. The usual
 * path is to write small photos into a temporary folder, start a session, pump the event loop
 * until the window shows or a quit is requested, act on the window, then compare file bytes and
 * the exit code. Sessions make progress through the event loop, so most state is read after a
 * ProcessUntil wait. Sessions given the same key can find each other and hand files over, so the
 * key decides whether two runs in one test are related.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "app/HostSession.h"
#include "app/LastUsedSetting.h"
#include "app/SingleInstanceLink.h"
#include "app/StandaloneHostAdapter.h"
#include "app/TerminationWatch.h"
#include "filter/FilterFactory.h"
#include "filter/GeneralFilter.h"
#include "imageio/ImageIO.h"
#include "render/Pigmora.h"
#include "support/FakePluginEndpoint.h"
#include "tests/app/AppTestSupport.h"
#include "tests/imageio/ImageFileFixtures.h"
#include "tests/render/TestMedium.h"

namespace pigmora {
namespace {

using test::DialogCloser;
using test::FileBytes;
using test::ProcessUntil;

// Flushes and rewinds first, because the session writes through the same stream and leaves its
// position at the end. Reading stops at the end of the data again, so a second call returns the
// whole text once more, not just what was added since.
QString ReadAll(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    QByteArray bytes;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, qsizetype(n));
    return QString::fromLocal8Bit(bytes);
}

// Sessions are locals of the test bodies, so they are destroyed before the temporary folder and
// the medium registration held here.
class HostSessionTest : public test::SessionTestFrame {
protected:
    // Only joins strings: the name may contain subfolders, and neither they nor the file need to
    // exist.
    QString P(const QString& name) const { return dir_.path() + "/" + name; }
    // A subfolder in the name has to be made beforehand, as the tests do with mkpath. The size of
    // 24 x 16 is what a later test expects of the painting.
    QString Jpeg(const QString& name) {
        test::JpegOptions recipe;
        recipe.width = 24;
        recipe.height = 16;
        test::WriteJpegFile(P(name), recipe);
        return P(name);
    }
    // A session of its own key, started from the arguments after the program's path.
    std::unique_ptr<HostSession> Started(const QStringList& arguments, const char* key = "main") {
        // Both streams belong to the fixture, so several sessions of one test print into the same
        // out_ and err_.
        return test::StartSession("PigmoraSessionTest", key, out_, err_, arguments);
    }
    // The window pointer is empty before the window is made and after it has closed, so it is
    // tested before it is used.
    static bool WindowShown(const HostSession& s) {
        return s.CurrentMainWindow() && s.CurrentMainWindow()->isVisible();
    }

    test::TestMediumRegistration medium_;
    QTemporaryDir dir_;
};

// OK replaces every photo with its painting, under the photo's own path.
TEST_F(HostSessionTest, OkInThePlainWindowRendersEveryImageOverItsSourceAndQuits) {
    // Collects the text of the dialogs that come up, so an empty list at the end shows that no
    // error was reported.
    DialogCloser closer;
    const QString a = Jpeg("a.jpg"), b = test::CopyPhoto(dir_, "chelsea.jpg");
    // Taken before the start, because OK overwrites these very paths and nothing else keeps the
    // old bytes.
    const QByteArray aBytes = FileBytes(a), bBytes = FileBytes(b);
    auto session = Started({a, b});
    ASSERT_TRUE(ProcessUntil([&] { return WindowShown(*session); }));
    EXPECT_TRUE(session->IsPolling());
    session->CurrentMainWindow()->OnOk();
    ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }));
    EXPECT_EQ(session->RequestedExitCode(), kExitSuccess);
    EXPECT_TRUE(closer.texts.isEmpty()) << closer.texts.join("|").toStdString();
    EXPECT_NE(FileBytes(a), aBytes);
    EXPECT_NE(FileBytes(b), bBytes);
    ImageIO painted;
    painted.Read(b);
    // The painting has the size of the photo it replaced.
    EXPECT_EQ(painted.image->rect, Rect(0, 0, 451, 300));
    // Hidden files are listed too, so a temporary file left behind under a dotted name would fail
    // the test.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"a.jpg", "chelsea.jpg"}));
    EXPECT_FALSE(session->IsPolling()) << "no more hand-overs once the batch runs";
    EXPECT_EQ(session->InstanceLink(), nullptr);
}

// "-s:" targets only take part in the start's checks: the window's OK still replaces each
// photo and writes nothing to them, also where a target names the photo itself.
TEST_F(HostSessionTest, OkReplacesThePhotosWhateverTheSaveTargetsSay) {
    // Each case gives the save targets and how many of a.jpg and b.jpg are opened: the photo
    // itself, another file, one target without a suffix for two photos, and one file name for each
    // of two photos.
    const struct {
        QStringList targets;
        int photos;
    } cases[] = {
        {{"a.jpg"}, 1},
        {{"out.jpg"}, 1},
        {{"results"}, 2},
        {{"1.jpg", "2.tif"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.targets.join(' ').toStdString());
        DialogCloser closer;
        QStringList arguments, photos;
        for (const QString& target : c.targets)
            arguments.append("-s:" + P(target));
        QList<QByteArray> before;
        for (const char* name : {"a.jpg", "b.jpg"}) {
            // Stops at the number of photos the case asks for: with 1, b.jpg is never written and
            // must not show up in the listing below.
            if (photos.size() == c.photos)
                break;
            photos.append(Jpeg(name));
            before.append(FileBytes(photos.last()));
        }
        auto session = Started(arguments + photos, "targets");
        ASSERT_TRUE(ProcessUntil([&] { return WindowShown(*session); }));
        session->CurrentMainWindow()->OnOk();
        ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }));
        EXPECT_EQ(session->RequestedExitCode(), kExitSuccess);
        EXPECT_TRUE(closer.texts.isEmpty()) << closer.texts.join("|").toStdString();
        for (int i = 0; i < photos.size(); ++i)
            EXPECT_NE(FileBytes(photos[i]), before[i]) << photos[i].toStdString();
        // Lists folders as well as files, since the target "results" could otherwise be created as
        // a folder without being noticed.
        EXPECT_EQ(
            QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            c.photos == 1 ? QStringList{"a.jpg"} : (QStringList{"a.jpg", "b.jpg"}));
        // The rounds share one temporary folder, so the photos are removed to let the next listing
        // show its own files only.
        for (const QString& photo : photos)
            QFile::remove(photo);
    }
}

// Both ways of leaving the window have to end alike: exit code of success, photo unchanged, no new
// file and no stored setting.
TEST_F(HostSessionTest, CancelOrClosingTheWindowQuitsWithoutWritingAnything) {
    for (bool closeButton : {false, true}) {
        const QString a = Jpeg("a.jpg");
        const QByteArray aBytes = FileBytes(a);
        auto session = Started({a});
        ASSERT_TRUE(ProcessUntil([&] { return WindowShown(*session); }));
        if (closeButton)
            session->CurrentMainWindow()->close();
        else
            session->CurrentMainWindow()->OnCancel();
        ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }));
        EXPECT_EQ(session->RequestedExitCode(), kExitSuccess);
        // By the time the quit is requested, the session has already let go of its window.
        EXPECT_FALSE(session->CurrentMainWindow());
        EXPECT_EQ(FileBytes(a), aBytes);
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"a.jpg"});
        // The last used setting is stored on OK only. A missing key reads as an empty string too,
        // so this holds whether the key is absent or blank.
        EXPECT_TRUE(QSettings().value("FilterDialog/Pigmora/last used").toString().isEmpty());
    }
}

TEST_F(HostSessionTest, ALaterStartHandsItsFilesToTheRunningOneAndEnds) {
    // Without files the session still opens its window, with no images, and becomes the one that
    // later starts with this key will find.
    auto running = Started({}, "handover");
    ASSERT_TRUE(ProcessUntil([&] { return WindowShown(*running); }));
    EXPECT_EQ(running->HostAdapter()->GetImageCount(), 0);
    const QString a = Jpeg("a.jpg"), b = Jpeg("b.jpg");
    // The same key leads this start to the running session. It passes on its two paths and ends
    // with success without showing a window.
    auto later = Started({a, b}, "handover");
    ASSERT_TRUE(ProcessUntil([&] { return later->QuitWasRequested(); }));
    EXPECT_EQ(later->RequestedExitCode(), kExitSuccess);
    EXPECT_FALSE(later->CurrentMainWindow());
    // Waited for separately: that the later session has quit does not prove that the running one
    // has taken the paths yet.
    ASSERT_TRUE(ProcessUntil([&] { return running->HostAdapter()->GetImageCount() == 2; }, 5000));
    EXPECT_EQ(running->HostAdapter()->GetImagePath(0), a);
    EXPECT_EQ(running->HostAdapter()->GetImagePath(1), b);

    // A start with a save target, or without a window, neither hands over nor polls.
    auto targeted = Started({"-s:" + P("out.jpg"), a}, "handover");
    // A window of its own, while a session with the same key is still running, shows that the file
    // was kept and not handed over.
    ASSERT_TRUE(ProcessUntil([&] { return WindowShown(*targeted); }));
    EXPECT_FALSE(targeted->IsPolling());
    targeted->CurrentMainWindow()->OnCancel();
    ProcessUntil([&] { return targeted->QuitWasRequested(); });
    running->CurrentMainWindow()->OnCancel();
    ProcessUntil([&] { return running->QuitWasRequested(); });
}

// Covers the gap between a hand-over and the end of polling: a path passed on just before OK may
// miss the last poll. Either way out is accepted, as long as the photo is painted or given to a
// new instance.
TEST_F(HostSessionTest, FilesHandedOverJustBeforeTheBatchAreNotLost) {
    DialogCloser closer;
    const QString script = P("relaunch.sh");
    // Takes the place of the program in a relaunch: it writes its arguments to relaunched.txt,
    // which makes a relaunch visible as a file. The echo ends with a newline, hence the trimming
    // in the comparison below.
    test::WriteBytes(script,
                     ("#!/bin/sh\necho \"$@\" > '" + P("relaunched.txt") + "'\n").toLocal8Bit());
    // The script can only be started as a program once its owner may execute it.
    QFile::setPermissions(script,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto running = Started({Jpeg("a.jpg")}, "late");
    // Has to be set before OK, since the relaunch may follow from the batch that OK starts.
    running->SetRelaunchProgram(script);
    ASSERT_TRUE(ProcessUntil([&] { return WindowShown(*running); }));
    const QString late = Jpeg("late.jpg");
    {
        // Stands in for a second start without building a whole session. The name has to equal the
        // running session's: with process id 1234 it is "PigmoraSessionTest-1234-late", and the
        // outcome HandedOver confirms the match. The block ends the link before the batch begins.
        SingleInstanceLink later(
            QStringLiteral("PigmoraSessionTest-%1-late").arg(QCoreApplication::applicationPid()));
        ASSERT_EQ(later.HandOverOrBecomeRunning({late}).outcome,
                  SingleInstanceLink::Outcome::HandedOver);
    }
    const QByteArray lateBytes = FileBytes(late);
    // The test pumps no events of its own between the hand-over and OK, so it leaves open whether
    // a poll has already seen the path.
    running->CurrentMainWindow()->OnOk();
    ASSERT_TRUE(ProcessUntil([&] { return running->QuitWasRequested(); }));
    // Taken into the batch by a last poll, or handed to a new instance: never dropped.
    const bool rendered = FileBytes(late) != lateBytes;
    // Evaluated even if the photo was rendered, in which case the wait runs to its limit without
    // finding the file.
    const bool relaunched = ProcessUntil(
        [&] { return FileBytes(P("relaunched.txt")).trimmed() == late.toLocal8Bit(); }, 5000);
    EXPECT_TRUE(rendered || relaunched);
    EXPECT_TRUE(closer.texts.isEmpty());
}

TEST_F(HostSessionTest, FileOpenEventsAddImagesOnceTheModeHasStarted) {
    DialogCloser closer;
    const QString a = Jpeg("a.jpg");
    QDir(dir_.path()).mkpath("folder/sub");
    const QString inFolder = Jpeg("folder/sub/c.jpg");
    test::WriteBytes(P("d.png"), "png");
    // A session that was never started turns the file away. It is replaced by a started one just
    // below.
    auto session = std::make_unique<HostSession>();
    EXPECT_FALSE(session->HandleFileOpen(a)) << "ignored before the start";
    session = Started({}, "fileopen");
    ASSERT_TRUE(ProcessUntil([&] { return WindowShown(*session); }));
    IHostAdapter* host = session->HostAdapter();
    // Puts the session in front of the application object, so it sees the file events sent there.
    // Qt drops the filter by itself when the session is destroyed.
    qApp->installEventFilter(session.get());
    for (const QString& path : {a, P("folder"), P("d.png")}) {
        QFileOpenEvent event(path);
        // A true result means the event was taken, which holds for the unusable d.png as well: its
        // failure comes later, as a dialog.
        EXPECT_TRUE(QCoreApplication::sendEvent(qApp, &event)) << path.toStdString();
    }
    // Three events give two images: a.jpg gets id 0, the photo found inside the folder's subfolder
    // gets id 1, and d.png adds none.
    EXPECT_EQ(host->GetImageIDs(), (QList<int>{0, 1}));
    EXPECT_EQ(host->GetImagePath(1), inFolder);
    ASSERT_TRUE(ProcessUntil([&] { return !closer.texts.isEmpty(); }));
    EXPECT_EQ(closer.texts[0], "Cannot process this file, wrong file format:\n\nd.png");
    session->CurrentMainWindow()->OnCancel();
    ProcessUntil([&] { return session->QuitWasRequested(); });
}

TEST_F(HostSessionTest, WithoutAWindowTheLastUsedSettingRendersTheImagesIntoTheTargets) {
    // What a window stored on OK.
    {
        // The general filter works on this adapter and supplies the parameters, so it is deleted
        // before the adapter goes out of scope, and both are gone before the session makes its
        // own.
        StandaloneHostAdapter host;
        IGeneralFilter* general = CreateGeneralFilter(&host, 0);
        ParameterMap chosen = GeneralFilter::Instance()->parameters;
        chosen.insert("PTbs"_key, 73);
        ASSERT_TRUE(StoreLastUsedSetting(chosen));
        DeleteGeneralFilter(general);
    }
    const QString a = Jpeg("a.jpg"), b = Jpeg("b.jpg");
    // One target without a suffix for two images is used as a folder: the paintings keep the
    // photos' names inside it.
    auto session = Started({"-no-ui", "-s:" + P("results"), a, b}, "noui");
    ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }));
    EXPECT_EQ(session->RequestedExitCode(), kExitSuccess) << ReadAll(err_).toStdString();
    EXPECT_EQ(session->HostAdapter()->GetImageParameters(0).value("PTbs"_key).toInt(), 73);
    // Standard output carries one saved path per line, in the order of the arguments; remarks
    // about the setting go to the error stream.
    EXPECT_EQ(ReadAll(out_), P("results/a.jpg") + "\n" + P("results/b.jpg") + "\n");
    EXPECT_TRUE(ReadAll(err_).contains("last used setting"));
    EXPECT_FALSE(session->IsPolling());
}

TEST_F(HostSessionTest, SaveTargetsNameTheOutputFilesInOrder) {
    const QString a = Jpeg("a.jpg"), b = Jpeg("b.jpg");
    // With as many targets as images they pair up by position: a.jpg goes to first.tif and b.jpg
    // to second.jpg.
    auto pair = Started({"-no-ui", "-s:" + P("first.tif"), "-s:" + P("second.jpg"), a, b}, "pair");
    ASSERT_TRUE(ProcessUntil([&] { return pair->QuitWasRequested(); }));
    EXPECT_EQ(pair->RequestedExitCode(), kExitSuccess);
    ImageIO check;
    check.Read(P("first.tif"));
    EXPECT_EQ(check.image->rect, Rect(0, 0, 24, 16));
    EXPECT_TRUE(QFileInfo::exists(P("second.jpg")));
    // Holds only while no last used setting is stored, as the test above does; otherwise that one
    // would be named here.
    EXPECT_TRUE(ReadAll(err_).contains("factory default"));

    // For a single image, a target with a file suffix names the output file itself and not a
    // folder.
    auto single = Started({"-no-ui", "-s:" + P("only.jpg"), a}, "single");
    ASSERT_TRUE(ProcessUntil([&] { return single->QuitWasRequested(); }));
    EXPECT_TRUE(QFileInfo::exists(P("only.jpg")));
}

TEST_F(HostSessionTest, WithoutAWindowFailuresAreReportedAndTheExitCodeSaysSo) {
    test::WriteBytes(P("broken.jpg"), "no image");
    const QString good = Jpeg("good.jpg");
    auto session = Started({"-no-ui", P("broken.jpg"), good}, "nouifail");
    ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }));
    // One failed image is enough for the failure code, although the other one was painted and its
    // path printed.
    EXPECT_EQ(session->RequestedExitCode(), kExitFailure);
    EXPECT_TRUE(ReadAll(err_).contains("Unable to load '" + P("broken.jpg") + "': "));
    // Without a target the painting goes beside its source with "-Pigmora" before the suffix, so
    // good.jpg itself is not replaced as it would be from the window.
    EXPECT_EQ(ReadAll(out_), P("good-Pigmora.jpg") + "\n");

    // Having nothing to render is a refusal, with an exit code of its own, and so is a path that
    // does not exist. The second is refused before a host adapter is made.
    auto nothing = Started({"-no-ui"}, "nothing");
    ASSERT_TRUE(ProcessUntil([&] { return nothing->QuitWasRequested(); }));
    EXPECT_EQ(nothing->RequestedExitCode(), kExitRefused);
    auto refused = Started({P("missing.jpg")}, "refused");
    ASSERT_TRUE(ProcessUntil([&] { return refused->QuitWasRequested(); }));
    EXPECT_EQ(refused->RequestedExitCode(), kExitRefused);
    EXPECT_FALSE(refused->HostAdapter());
}

// A folder scan runs before the event loop, where the termination watch cannot answer: a
// termination signal ends the scan and the run with 128 + the signal, as it ends a render.
TEST_F(HostSessionTest, ATerminationSignalEndsAFolderScan) {
    QDir(dir_.path()).mkpath("tree/sub");
    Jpeg("tree/sub/a.jpg");
    {
        // Must exist before the signal is raised, because an unhandled SIGTERM ends the process.
        // Raising it ahead of the start means it is already pending when the scan begins, so the
        // result does not hang on timing.
        TerminationWatch watch;
        ::raise(SIGTERM);
        auto session = Started({"-no-ui", P("tree")}, "terminated");
        ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }));
        // SIGTERM is 15 on Linux, which gives 143. The empty list below shows that the scan was
        // cut short, as the tree does hold a photo.
        EXPECT_EQ(session->RequestedExitCode(), 128 + SIGTERM);
        EXPECT_TRUE(session->Arguments().filesToProcess.isEmpty());
    }
    // Once the watch is gone, nothing is pending: a later scan runs to its end.
    auto session = Started({"-no-ui", P("tree")}, "scanned");
    // Can be read straight after the start, without pumping events, because the scan is done by
    // then.
    EXPECT_EQ(session->Arguments().filesToProcess, QStringList{P("tree/sub/a.jpg")});
    ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }));
    EXPECT_EQ(session->RequestedExitCode(), kExitSuccess);
}

TEST_F(HostSessionTest, AWindowThatCannotBeMadeEndsTheRunWithAnError) {
    DialogCloser closer;
    SetFilterMaker(nullptr);
    auto session = Started({Jpeg("a.jpg")}, "nofilter");
    // Kept in a variable instead of asserted at once: a failing ASSERT leaves the test, and the
    // filter maker has to be installed again first or later tests would run without a filter.
    const bool quit = ProcessUntil([&] { return session->QuitWasRequested(); });
    InstallPigmoraFilterMaker();
    ASSERT_TRUE(quit);
    EXPECT_EQ(session->RequestedExitCode(), kExitFailure);
    ASSERT_EQ(closer.texts.size(), 1);
    EXPECT_TRUE(closer.texts[0].startsWith("General error processing image."));
}

TEST_F(HostSessionTest, InServerModeEachShowUiMakesANewWindowAndItsOutcomeGoesToThePlugin) {
    // The process id keeps the name apart from that of another test process running at the same
    // time: id 1234 gives "81234". The endpoint is declared before the session and so outlives it.
    const std::string proxy = "8" + std::to_string(QCoreApplication::applicationPid());
    test::FakePluginEndpoint plugin(proxy, int(::getppid()));
    auto session = Started(
        {"-server:" + QString::fromStdString(proxy), "-clientpid:" + QString::number(::getppid())},
        "serverui");
    // Starting in server mode opens no window; the adapter comes up first, and its showUI signal
    // then asks for one.
    ASSERT_TRUE(ProcessUntil([&] { return session->HostAdapter() != nullptr; }));
    emit session->HostAdapter()->showUI();
    ASSERT_TRUE(ProcessUntil([&] { return WindowShown(*session); }));
    // A QPointer does not keep the window alive and turns null when it is destroyed, which is how
    // the replacement is noticed below.
    QPointer<MainWindow> first = session->CurrentMainWindow().get();
    emit session->HostAdapter()->showUI();
    ASSERT_TRUE(ProcessUntil([&] { return first.isNull(); })) << "the second replaces the first";
    ASSERT_TRUE(WindowShown(*session));
    session->CurrentMainWindow()->OnCancel();
    ASSERT_TRUE(ProcessUntil([&] { return !session->CurrentMainWindow(); }));
    // Gives a quit that was wrongly posted on closing the window the chance to arrive before the
    // check.
    QApplication::processEvents();
    EXPECT_FALSE(session->QuitWasRequested()) << "the plug-in decides when the run ends";
}

// Without the plug-in's channel the link cannot be made: the run ends at once with a failure
// and leaves no name behind.
TEST_F(HostSessionTest, ServerModeWithoutThePluginsChannelEndsAsAFailure) {
    const QString proxy = "5" + QString::number(QCoreApplication::applicationPid());
    auto session = Started(
        {"-server:" + proxy, "-clientpid:" + QString::number(QCoreApplication::applicationPid())},
        "server");
    ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }));
    EXPECT_EQ(session->RequestedExitCode(), kExitFailure);
    EXPECT_EQ(session->HostAdapter(), nullptr);
    EXPECT_FALSE(session->CurrentMainWindow());
    // Linux shows shared memory objects as files in this folder, so a name left by the failed
    // start would appear here with the proxy text in it.
    for (const QString& entry : QDir("/dev/shm").entryList(QDir::Files))
        EXPECT_FALSE(entry.contains(proxy)) << entry.toStdString();
}

}  // namespace
}  // namespace pigmora
