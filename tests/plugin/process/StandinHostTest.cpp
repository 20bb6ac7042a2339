// Whole filter runs: the stand-in host loads PigmoraFilter, which starts PigmoraStudio. Silent
// runs give the bytes of the stand-alone render; failed, cancelled and broken runs end with
// their codes, leave the user's output file alone and leave no name of the link behind.
#include "ipc/ProxyBase.h"
#include "tests/plugin/process/StandinRun.h"

namespace pigmora::test {
namespace {

// Copies row by row through PixelAddress, taking only the pixels of the rect, so buffers with
// different row strides still compare equal. y1 is exclusive: 90 x 60 pixels of 3 bytes give 60
// rows of 270, or 16200 bytes.
std::vector<std::uint8_t> Bytes(const KVImageBuffer& b) {
    std::vector<std::uint8_t> out;
    for (int y = b.rect.y0; y < b.rect.y1; ++y)
        out.insert(out.end(), b.PixelAddress(b.rect.x0, y),
                   b.PixelAddress(b.rect.x0, y) + b.rect.Width() * b.pixelBytes);
    return out;
}

// Each case renders one picture twice, through the filter and by PigmoraStudio alone, and compares
// the pixels. The host is given the factory default setting by name because StandAlone renders
// with that same setting; with different settings the comparison would mean nothing.
TEST(StandinHostTest, SilentRunsGiveTheStandAloneRenderAtBothDepths) {
    struct Case {
        int bpc;
        StandinRun::Locate locate;
        QStringList host;  // how the host differs
    };
    // The cases cover both depths and both ways of finding PigmoraStudio. The third adds switches
    // to the host alone, not to the stand-alone render, so it holds that those switches leave the
    // resulting bytes unchanged.
    const Case cases[] = {
        {1, StandinRun::Locate::Shortcut, {}},
        {2, StandinRun::Locate::Registry, {}},
        {1, StandinRun::Locate::Shortcut, {"--16bit-coordinates", "--no-color-services"}},
    };
    for (const auto& [bpc, locate, host] : cases) {
        SCOPED_TRACE(bpc);
        SCOPED_TRACE(host.join(' ').toStdString());
        // A run per case gives each its own folder, so one case's log, outputs or link cannot
        // satisfy the checks of the next.
        StandinRun s(locate);
        // The largest channel value at this depth. Pattern reduces modulo full + 1, so values stay
        // within the bpc bytes that WriteImage copies from each int: Pattern(1, 0, 0, 255) is 37 *
        // 3 % 256 = 111.
        const int full = bpc == 1 ? 255 : 65535;
        const QString in = s.WriteImage(
            "in.tif", 90, 60, bpc, [&](int x, int y, int c) { return Pattern(x, y, c, full); });
        const HostRun run =
            s.Host(QStringList{"--in", in, "--out", s.Path("plugin.tif"), "--silent",
                               "--parameters", StandinRun::FactoryDefault()} +
                   host);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.log.toStdString();
        EXPECT_TRUE(run.log.contains("maxSpace 52428800"));
        ASSERT_EQ(s.StandAlone(in, s.Path("alone.tif")), 0);
        const auto plugin = StandinRun::ReadImage(s.Path("plugin.tif"));
        const auto alone = StandinRun::ReadImage(s.Path("alone.tif"));
        // Asserted before the buffers are dereferenced below: ReadImage hands back whatever image
        // the reader holds, which may be null.
        ASSERT_TRUE(plugin && alone);
        EXPECT_EQ(plugin->bytesPerChannel, bpc);
        EXPECT_TRUE(Bytes(*plugin) == Bytes(*alone));
        // Guards the equality above: two runs that both passed the picture through untouched would
        // agree as well.
        EXPECT_NE(Bytes(*plugin), Bytes(*StandinRun::ReadImage(in)));
        // The order matters: the application outlives the host for a while and removes its names
        // before it ends, so looking at /dev/shm sooner could find names that are still on their
        // way out.
        EXPECT_TRUE(StandinRun::WaitForEnd(run.appPid));
        EXPECT_TRUE(StandinRun::LinkNames(run).empty());
    }
}

TEST(StandinHostTest, ASelectionOnALayerChangesOnlyWhatItCovers) {
    StandinRun s;
    const QString in = s.WriteImage("in.tif", 80, 60, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    // A ramp from 0 at x = 0 to 79 * 3 = 237 at x = 79, which fits 8 bits. Under the selection
    // below it runs from 30 to 147, so the filter meets partly transparent pixels there.
    const QString alpha =
        s.WriteImage("alpha.tif", 80, 60, 1, [](int x, int, int) { return x * 3; });
    const HostRun run =
        s.Host({"--in", in, "--out", s.Path("out.tif"), "--silent", "--alpha", alpha, "--selection",
                "10,20,50,45", "--parameters", StandinRun::FactoryDefault()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.log.toStdString();
    const auto source = StandinRun::ReadImage(in);
    const auto out = StandinRun::ReadImage(s.Path("out.tif"));
    int changedInside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            // The selection 10,20,50,45 is left, top, right, bottom with the last two exclusive: x
            // from 10 to 49 and y from 20 to 44, 40 x 25 = 1000 pixels.
            const bool inside = x >= 10 && x < 50 && y >= 20 && y < 45;
            // Three bytes are one whole pixel here, three channels of 8 bits; another depth would
            // need another length.
            const bool same =
                std::memcmp(source->PixelAddress(x, y), out->PixelAddress(x, y), 3) == 0;
            if (!inside) {
                ASSERT_TRUE(same) << x << "," << y;
            }
            changedInside += inside && !same;
        }
    // More than 500 of the 1000 selected pixels must differ. Not all are asked for, since a
    // rendered pixel may happen to equal its source.
    EXPECT_GT(changedInside, 40 * 25 / 2);
    EXPECT_TRUE(StandinRun::WaitForEnd(run.appPid));
    EXPECT_TRUE(StandinRun::LinkNames(run).empty());
}

TEST(StandinHostTest, LockedTransparencyAndACancelledWaitLeaveTheOutputFileAlone) {
    StandinRun s;
    const QString in = s.WriteImage("in.tif", 40, 30, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    const QString alpha = s.WriteImage("alpha.tif", 40, 30, 1, [](int, int, int) { return 255; });
    // The output exists before any run, so a host that opened, truncated or replaced it on a
    // failed run would show up when it is read back.
    QFile mine(s.Path("out.tif"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own file");
    mine.close();
    struct Case {
        const char* what;
        QStringList args;
        const char* logged;
    };
    // The label in `what` is more than a trace text: the loop compares it to decide which case
    // expects a message and which the wait notice, so a renamed label must be renamed there too.
    const Case cases[] = {
        {"locked, silent",
         {"--silent", "--alpha", alpha, "--lock-transparency"},
         "run 1 start result 1"},
        {"locked, shown",
         {"--alpha", alpha, "--lock-transparency", "--enter-after", "200"},
         "message: Error: This filter requires editable transparency."},
        {"wait ended by OK", {"--enter-after", "1500"}, "wait ended by OK"},
    };
    const QString notice = QString(
        "wait notice: Pigmora 3: The Corvane plug-in is running in a "
        "different window.|To return to Photoshop, please go to the "
        "Corvane Window and press OK or cancel.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HostRun run = s.Host(QStringList{"--in", in, "--out", s.Path("out.tif")} + c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.log.contains(c.logged)) << run.log.toStdString();
        EXPECT_TRUE(run.log.contains("run 1 start result 1"));
        // Holds both ways: the message must appear in the shown locked case and must be absent
        // from the other two, the silent one included.
        EXPECT_EQ(run.log.contains("message:"), QString(c.what) == "locked, shown");
        // The shown run's wait stands under the plug-in's notice until its OK command.
        EXPECT_EQ(run.log.contains(notice), QString(c.what) == "wait ended by OK")
            << run.log.toStdString();
        // The run must end at its start: a log that mentions continue would mean the host went on
        // to the render after a start that returned 1.
        EXPECT_FALSE(run.log.contains("continue"));
        ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
        EXPECT_EQ(mine.readAll(), "the user's own file");
        mine.close();
        // If the application never announced itself, appPid is still 0; Alive(0) is false, so this
        // returns true at once instead of waiting out the minute.
        EXPECT_TRUE(StandinRun::WaitForEnd(run.appPid));
        EXPECT_TRUE(StandinRun::LinkNames(run).empty());
    }
}

// Here the start succeeds and the cancel comes in the continue step, which ends with result 1. The
// failures in the tests below end with -1, so the two outcomes stay apart in the log although the
// exit code is 1 for both.
TEST(StandinHostTest, TheHostsAbortCancelsTheRenderAndTheApplicationIsToldToQuit) {
    StandinRun s;
    const QString in = s.WriteImage("in.tif", 60, 40, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    const HostRun run = s.Host({"--in", in, "--out", s.Path("out.tif"), "--silent", "--abort-after",
                                "0", "--parameters", StandinRun::FactoryDefault()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.log.contains("run 1 continue result 1")) << run.log.toStdString();
    EXPECT_FALSE(QFile::exists(s.Path("out.tif")));
    EXPECT_TRUE(StandinRun::WaitForEnd(run.appPid));
    EXPECT_TRUE(StandinRun::LinkNames(run).empty());
}

TEST(StandinHostTest, AnApplicationKilledDuringTheWaitEndsTheStartAndItsNamesGo) {
    StandinRun s;
    const QString in = s.WriteImage("in.tif", 40, 30, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    bool killed = false;
    const HostRun run =
        s.Host({"--in", in, "--out", s.Path("out.tif")}, 60000, [&](QProcess&, HostRun& r) {
            // Called about every 20 ms; true means look again. The pid is known once the
            // application's announcement has been parsed from standard error, and the host may not
            // have made its log yet.
            if (r.appPid == 0 || !QFile::exists(s.Path("host.log")))
                return true;
            // The file is read directly because Host fills run.log only after the host has ended.
            QFile log(s.Path("host.log"));
            log.open(QIODevice::ReadOnly);
            if (!log.readAll().contains("wait opened"))
                return true;
            ::kill(r.appPid, SIGKILL);
            killed = true;
            return false;
        });
    // Without this, a host that ended before the wait opened would leave the callback's kill
    // undone, and the checks below would judge some other failure.
    ASSERT_TRUE(killed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.log.contains("run 1 start result -1")) << run.log.toStdString();
    EXPECT_TRUE(run.err.contains("The remote process is not running."));
    // No WaitForEnd here: a process ended by SIGKILL cannot tidy up, so the host must have removed
    // the names of both ends by the time it exits.
    EXPECT_TRUE(StandinRun::LinkNames(run).empty());
}

// An application that dies during its start, after it made its names and before it answered
// the plug-in, leaves them to the host that saw it die: here it is a stand-in that makes the
// names of its link as the application does and kills itself.
TEST(StandinHostTest, AnApplicationKilledDuringItsStartLeavesNoNamesBehind) {
    StandinRun s;
    const QString in = s.WriteImage("in.tif", 40, 30, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    QFile script(s.Path("dying-server"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script takes the link name from its -server: argument and announces itself in the
    // wording Parse matches, which gives the run its proxy and appPid. With link 12 and process
    // 3456 it makes OutData120, kvipcreq123456, kvipcreq123456cond and sem.kvipcreq123456mutex,
    // among others, all of them names LinkNames looks for. It ends by SIGKILL so that nothing of
    // its own can remove them.
    script.write(
        "#!/bin/sh\n"
        "link=${1#-server:}\n"
        "echo \"Server mode: channel '$link', process $$.\" >&2\n"
        "for head in OutData CCOutBuffer CCInBuffer; do : > /dev/shm/$head${link}0; done\n"
        "for queue in kvipcreq$link$$ kvipcrsp$link$$; do\n"
        "  : > /dev/shm/$queue; : > /dev/shm/${queue}cond; : > /dev/shm/sem.${queue}mutex\n"
        "done\n"
        "kill -9 $$\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The constructor has already put a link to the real PigmoraStudio there, and QFile::link does
    // not replace an existing file.
    QFile::remove(s.Path("Corvane Pigmora 3.lnk"));
    ASSERT_TRUE(QFile::link(s.Path("dying-server"), s.Path("Corvane Pigmora 3.lnk")));

    const HostRun run = s.Host({"--in", in, "--out", s.Path("out.tif"), "--silent", "--parameters",
                                StandinRun::FactoryDefault()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.log.contains("run 1 start result -1")) << run.log.toStdString();
    ASSERT_GT(run.appPid, 0) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(s.Path("out.tif")));
    for (const auto& n : StandinRun::LinkNames(run))
        ADD_FAILURE() << n;
}

// A silent run whose setting names no medium fails, and the application says why.
TEST(StandinHostTest, ASilentRunWithoutParametersSaysWhyItFailed) {
    StandinRun s;
    const QString in = s.WriteImage("in.tif", 40, 30, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    const HostRun run = s.Host({"--in", in, "--out", s.Path("out.tif"), "--silent"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.log.contains("run 1 continue result -1")) << run.log.toStdString();
    // The application shares the host's standard error file and may write after the host has
    // ended, so its text is read afresh through ErrorText once it is gone; run.err is a snapshot
    // from the host's end.
    ASSERT_TRUE(StandinRun::WaitForEnd(run.appPid));
    EXPECT_TRUE(s.ErrorText().contains(
        "Unable to render 'in.tif': the setting names no medium ('FiMO' is missing)."))
        << s.ErrorText().toStdString();
    EXPECT_FALSE(QFile::exists(s.Path("out.tif")));
}

// The host finds the filter by its entry and reads its resources before calling it; the
// library brings no Qt into the host process.
TEST(StandinHostTest, TheLibraryExportsItsEntryAndResourcesAloneAndLinksNoQt) {
    const QString library = QStringLiteral(PIGMORA_APP_DIR) + "/PigmoraFilter.so";
    auto output = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args + QStringList{library});
        EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString();
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    };
    QStringList exported;
    // Each line of nm ends with the symbol's name after its address and type, so the last field is
    // kept. Sorting makes the comparison independent of the order nm prints.
    for (const QString& line :
         output("nm", {"-D", "--defined-only"}).split('\n', Qt::SkipEmptyParts))
        exported << line.section(' ', -1);
    exported.sort();
    EXPECT_EQ(exported, (QStringList{"PigmoraEntryPoint", "PigmoraResource"}));
    const QString dynamic = output("readelf", {"-d"});
    // Shows that a real dynamic section was listed, so the absence of Qt below is not that of
    // empty output. That search covers the whole listing, so a run path containing "qt" in any
    // case would fail it too.
    EXPECT_TRUE(dynamic.contains("(NEEDED)")) << dynamic.toStdString();
    EXPECT_FALSE(dynamic.contains("Qt", Qt::CaseInsensitive)) << dynamic.toStdString();
    EXPECT_EQ(output(QStringLiteral(PIGMORA_APP_DIR) + "/pigmora_standin_host",
                     {"--describe", "--plugin"}),
              "name: Pigmora 3...\ncategory: Corvane\nentry: PigmoraEntryPoint\n");
}

// The host dies in the middle of a render: the application notices at its next request,
// stops, says why and ends as a failure at once, leaving no name of the link.
TEST(StandinHostTest, AHostKilledInTheRenderEndsTheApplicationAtOnceAsAFailure) {
    // Must come before the host is killed: the application is the host's child, and the kernel
    // hands it to this process only if it is already a subreaper when the host dies. Otherwise its
    // exit status could not be read.
    StandinRun::AdoptOrphans();
    StandinRun s;
    // The kill has to land between the first logged progress and the end of the render, so the
    // picture must be large enough to be still rendering at the next 20 ms look.
    const QString in = s.WriteImage("in.tif", 400, 300, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    HostRun seen;
    QElapsedTimer sinceKill;
    s.Host({"--in", in, "--out", s.Path("out.tif"), "--silent", "--parameters",
            StandinRun::FactoryDefault()},
           60000, [&](QProcess& p, HostRun& r) {
               if (r.appPid == 0 || !s.Logged("progress"))
                   return true;
               // Keeps the pids and the proxy for the checks after Host returns, since its return
               // value is not used here.
               seen = r;
               ::kill(pid_t(p.processId()), SIGKILL);
               sinceKill.start();
               return false;
           });
    ASSERT_GT(seen.appPid, 0);
    const int exitCode = StandinRun::ExitStatusOf(seen.appPid, 10000);
    // "At once" is at the next request, not after waiting out the link's time-out; a busy
    // machine may take its time over the rest, so that time-out is the only bound asked.
    EXPECT_LT(sinceKill.elapsed(), ProxyBase::kLinkTimeoutMs);
    // ExitStatusOf gives -1 for a process ended by a signal, so 1 also shows that the application
    // left by its own exit and did not crash.
    EXPECT_EQ(exitCode, 1);
    const QString err = s.ErrorText();
    EXPECT_TRUE(
        err.contains("has ended. An unexpected error has occurred.  The filter will "
                     "now exit."))
        << err.toStdString();
    EXPECT_FALSE(err.contains("Cannot report the render")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(s.Path("out.tif")));
    for (const auto& n : StandinRun::LinkNames(seen))
        ADD_FAILURE() << n;
}

// Both ends die together: nobody is left to remove the link's names, so the next run does
// before it makes its own, and leaves /dev/shm as it found it.
TEST(StandinHostTest, NamesLeftByBothEndsGoWithTheNextRun) {
    StandinRun::AdoptOrphans();
    StandinRun s;
    const QString in = s.WriteImage("in.tif", 40, 30, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    HostRun killed;
    // Run without --silent, so both ends stay in the wait and can be killed together; once "wait
    // opened" is logged, the link is in use and its names exist.
    s.Host({"--in", in, "--out", s.Path("out.tif")}, 60000, [&](QProcess& p, HostRun& r) {
        if (r.appPid == 0 || !s.Logged("wait opened"))
            return true;
        killed = r;
        ::kill(pid_t(p.processId()), SIGKILL);
        ::kill(pid_t(r.appPid), SIGKILL);
        return false;
    });
    ASSERT_GT(killed.appPid, 0);
    // Until the killed application is gone its names are held.
    StandinRun::ExitStatusOf(killed.appPid, 60000);
    // Taken after the application has been reaped. The list must not be empty, or the later check
    // that the next run removed these names would prove nothing.
    const std::vector<std::string> left = StandinRun::LinkNames(killed);
    EXPECT_FALSE(left.empty()) << "the killed ends left their names";
    // Names a moment old may still be in the making: the sweep leaves them a little while.
    StandinRun::WaitUntilSettled(left);
    const HostRun next = s.Host({"--in", in, "--out", s.Path("next.tif"), "--silent",
                                 "--parameters", StandinRun::FactoryDefault()});
    ASSERT_EQ(next.exitCode, 0) << next.err.toStdString();
    // Looks for the names of the killed run, by its proxy and pids, not those of the run that has
    // just ended.
    for (const auto& n : StandinRun::LinkNames(killed))
        ADD_FAILURE() << n;
    // The next run's application removes its names before it ends.
    EXPECT_TRUE(StandinRun::WaitForEnd(next.appPid));
    for (const auto& n : StandinRun::LinkNames(next))
        ADD_FAILURE() << n;
}

// The host's exit codes seen here: 2 for arguments or files it cannot use, 3 for a library it
// cannot load, 1 for a filter run that failed. The selection 0,0,99,5 gives 2 because it reaches
// past the picture's width of 20.
TEST(StandinHostTest, ArgumentsLibraryAndServerFailuresHaveTheirCodes) {
    StandinRun s(StandinRun::Locate::Nowhere);
    const QString in = s.WriteImage("in.tif", 20, 10, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    EXPECT_EQ(s.Host({"--in", in}).exitCode, 2);
    EXPECT_EQ(s.Host({"--in", s.Path("missing.tif"), "--out", s.Path("o.tif")}).exitCode, 2);
    EXPECT_EQ(s.Host({"--in", in, "--out", s.Path("o.tif"), "--selection", "0,0,99,5"}).exitCode,
              2);
    // QFile::copy refuses to overwrite, so the library goes first; a TIFF then stands under its
    // name, a file that exists but cannot be loaded.
    QFile::remove(s.library);
    QFile::copy(in, s.library);
    EXPECT_EQ(s.Host({"--in", in, "--out", s.Path("o.tif")}).exitCode, 3);

    // A second run is needed because the first one's library is now a picture. Its folder has
    // neither the link nor a ServerPath, so the filter loads and then finds no application to
    // start.
    StandinRun nowhere(StandinRun::Locate::Nowhere);
    const HostRun run = nowhere.Host({"--in", in, "--out", nowhere.Path("o.tif"), "--silent"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Unable to launch server.")) << run.err.toStdString();
    EXPECT_TRUE(run.log.contains("run 1 start result -1"));
}

// Before the filter runs, every file the host cannot use is reported with its path and the
// cause, and the document is never the output.
TEST(StandinHostTest, FileProblemsNameThePathAndTheCause) {
    StandinRun s(StandinRun::Locate::Nowhere);
    const QString in = s.WriteImage("in.tif", 20, 10, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    // Another path to the same file: the host has to compare the files behind the names, as
    // comparing the two path texts would let the output overwrite the document.
    QFile::link(in, s.Path("link.tif"));
    QFile cut(s.Path("cut.jpg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(QByteArray("\xFF\xD8\xFF\xE0", 4));
    cut.close();
    QFile parameters(s.Path("not-a-setting.f1s"));
    ASSERT_TRUE(parameters.open(QIODevice::WriteOnly));
    parameters.write("<setting");
    parameters.close();
    QFile original(in);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    // `said` is a part of the expected message. For cut.jpg it stops after the path and colon,
    // leaving the wording of the cause open.
    const struct {
        QStringList arguments;
        QString said;
    } cases[] = {
        {{"--in", s.Path("missing.tif"), "--out", s.Path("o.tif")},
         s.Path("missing.tif") + ": no such file"},
        {{"--in", s.Path("cut.jpg"), "--out", s.Path("o.tif")}, s.Path("cut.jpg") + ": "},
        {{"--in", in, "--out", s.Path("nowhere/o.tif")}, "nowhere/o.tif: the output's folder"},
        {{"--in", in, "--out", in}, in + ": the output is the input document"},
        {{"--in", in, "--out", s.Path("link.tif")}, "the output is the input document"},
        {{"--in", in, "--out", s.Path("o.png")}, "o.png: the output is written as TIFF"},
        {{"--in", in, "--out", s.Path("o.tif"), "--alpha", s.Path("none.tif")},
         s.Path("none.tif") + ": no such file"},
        {{"--in", in, "--out", s.Path("o.tif"), "--parameters", s.Path("not-a-setting.f1s")},
         "not-a-setting.f1s: not a readable setting file"},
    };
    for (const auto& c : cases) {
        const HostRun run = s.Host(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("cannot use ") && run.err.contains(c.said))
            << c.said.toStdString() << "\n"
            << run.err.toStdString();
        // That is the default text of an exception without a message, which would name no cause to
        // the user.
        EXPECT_FALSE(run.err.contains("std::exception")) << run.err.toStdString();
    }
    // Read again after all the cases, two of which named the document itself as output, directly
    // and through the link.
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
}

}  // namespace
}  // namespace pigmora::test
