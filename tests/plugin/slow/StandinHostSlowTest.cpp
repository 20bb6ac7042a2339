// Runs that wait out the link's time-outs: a killed host, a hung application.
#include <sys/syscall.h>
#include <unistd.h>

#include "tests/plugin/process/StandinRun.h"

namespace pigmora::test {
namespace {

// The host dies while the application's window is open: the application finds it gone (at
// its next request, or by its watchdog once idle) and ends, taking the dead plug-in's names
// with it.
TEST(StandinHostSlowTest, AKilledHostLeavesNothingOnceTheApplicationNoticed) {
    StandinRun s;
    const QString in = s.WriteImage("in.tif", 40, 30, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    HostRun seen;
    // The application is no child of ours: once it has ended and been reaped, its number may
    // name another process, so it is signalled through a handle taken while it still ran.
    int application = -1;
    const HostRun run =
        s.Host({"--in", in, "--out", s.Path("out.tif")}, 60000, [&](QProcess& p, HostRun& r) {
            QFile log(s.Path("host.log"));
            if (r.appPid == 0 || !log.open(QIODevice::ReadOnly) ||
                !log.readAll().contains("wait opened"))
                return true;
            // Once the window has shown its preview the application is idle.
            QThread::msleep(2000);
            seen = r;
            application = int(::syscall(SYS_pidfd_open, r.appPid, 0));
            p.kill();
            return false;
        });
    ASSERT_GT(seen.appPid, 0);
    seen.hostPid = run.hostPid;
    EXPECT_TRUE(StandinRun::WaitUntil([&] { return StandinRun::LinkNames(seen).empty(); }, 30000));
    for (const auto& n : StandinRun::LinkNames(seen))
        ADD_FAILURE() << n;
    // It tells the user in a box nobody answers here.
    if (application >= 0) {
        ::syscall(SYS_pidfd_send_signal, application, SIGKILL, nullptr, 0);
        ::close(application);
    }
}

// A silent render of a generated picture with the factory default setting; once the host
// logged its first progress, `atProgress` gets the host's process and the run so far.
HostRun SilentRunInterruptedAtProgress(StandinRun& s, const QStringList& more,
                                       const std::function<void(QProcess&, HostRun&)>& atProgress) {
    const QString in = s.WriteImage("in.tif", 800, 600, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    return s.Host(QStringList{"--in", in, "--out", s.Path("out.tif"), "--silent", "--parameters",
                              StandinRun::FactoryDefault()} +
                      more,
                  90000, [&](QProcess& p, HostRun& r) {
                      if (r.appPid == 0 || !s.Logged("progress"))
                          return true;
                      atProgress(p, r);
                      return false;
                  });
}

// An application that stops answering in the middle of the render: the silent run loop asks
// the host's abort, the run ends as cancelled, the parameters' request fails after its
// time-out, and the application is ended and its names removed.
TEST(StandinHostSlowTest, AHungApplicationIsLeftByTheHostsAbortAndEnded) {
    StandinRun s;
    int stopped = 0;
    // The host's abort says yes only once the application is stopped, however long its start
    // and render took.
    const QString abortFile = s.Path("abort");
    const HostRun run =
        SilentRunInterruptedAtProgress(s, {"--abort-when", abortFile}, [&](QProcess&, HostRun& r) {
            ::kill(r.appPid, SIGSTOP);
            stopped = r.appPid;
            QFile(abortFile).open(QIODevice::WriteOnly);
        });
    ASSERT_GT(stopped, 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.log.contains("abort asked: yes"));
    EXPECT_TRUE(run.log.contains("run 1 continue result 1")) << run.log.toStdString();
    EXPECT_TRUE(run.err.contains("The remote process is running but is not responding."))
        << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(s.Path("out.tif")));
    EXPECT_FALSE(StandinRun::Alive(stopped));
    EXPECT_TRUE(StandinRun::LinkNames(run).empty());
}

// Stopped in the middle of a silent render, the application is alive but sends nothing: with
// no abort from the host, the render loop gives up after one link time-out, the document is
// left as it was and the application is ended.
TEST(StandinHostSlowTest, AnApplicationStoppedInTheRenderCostsTheHostOneTimeOut) {
    StandinRun s;
    int stopped = 0;
    const HostRun run = SilentRunInterruptedAtProgress(s, {}, [&](QProcess&, HostRun& r) {
        ::kill(r.appPid, SIGSTOP);
        stopped = r.appPid;
    });
    ASSERT_GT(stopped, 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.log.contains("run 1 continue result -1")) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("abort asked: yes"));
    EXPECT_TRUE(run.err.contains("render: The remote process is running but is not responding."))
        << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(s.Path("out.tif")));
    EXPECT_FALSE(StandinRun::Alive(stopped));
    EXPECT_TRUE(StandinRun::LinkNames(run).empty());
}

// The other way round: a host stopped in the render costs the application one time-out of its
// progress request, after which it stops the render, says so and ends; the host, continued,
// finds it gone.
TEST(StandinHostSlowTest, AHostStoppedInTheRenderCostsTheApplicationOneTimeOut) {
    StandinRun s;
    int application = 0;
    bool applicationEnded = false;
    const HostRun run = SilentRunInterruptedAtProgress(s, {}, [&](QProcess& p, HostRun& r) {
        application = r.appPid;
        ::kill(pid_t(p.processId()), SIGSTOP);
        // The stopped host cannot reap it meanwhile: a zombie counts as ended.
        applicationEnded =
            StandinRun::WaitUntil([&] { return !StandinRun::Alive(application); }, 60000);
        ::kill(pid_t(p.processId()), SIGCONT);
    });
    ASSERT_GT(application, 0);
    EXPECT_TRUE(applicationEnded);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.log.contains("run 1 continue result -1")) << run.log.toStdString();
    EXPECT_TRUE(run.err.contains("Cannot report the render to the plug-in"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("render: The remote process is not running."))
        << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(s.Path("out.tif")));
    EXPECT_TRUE(StandinRun::LinkNames(run).empty());
}

// The window's wait over a stopped application ends only by its OK command.
TEST(StandinHostSlowTest, AWaitOverAStoppedApplicationEndsByItsOKCommand) {
    StandinRun s;
    const QString in = s.WriteImage("in.tif", 40, 30, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    int stopped = 0;
    const HostRun run = s.Host({"--in", in, "--out", s.Path("out.tif"), "--enter-after", "4000"},
                               60000, [&](QProcess&, HostRun& r) {
                                   QFile log(s.Path("host.log"));
                                   if (r.appPid == 0 || !log.open(QIODevice::ReadOnly) ||
                                       !log.readAll().contains("wait opened"))
                                       return true;
                                   QThread::msleep(1000);
                                   ::kill(r.appPid, SIGSTOP);
                                   stopped = r.appPid;
                                   return false;
                               });
    ASSERT_GT(stopped, 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.log.contains("wait ended by OK"));
    EXPECT_TRUE(run.log.contains("run 1 start result 1"));
    EXPECT_FALSE(StandinRun::Alive(stopped));
    EXPECT_TRUE(StandinRun::LinkNames(run).empty());
}

// Under the automation helper an accepted run keeps the application for the next run: the
// descriptor records the new-layer keys and the link, the second run attaches to the same
// application, and while the host goes on running the application ends by itself 10 s after
// the last message.
TEST(StandinHostSlowTest, TheAutomationHelpersSecondRunAttachesToTheKeptApplication) {
    VirtualScreen screen;
    if (screen.display.isEmpty())
        GTEST_SKIP() << "no X server could be started here (Xvfb and xdotool are needed)";
    StandinRun s;
    screen.Show(s.env);
    const QString in = s.WriteImage("in.tif", 60, 40, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    bool pressed = false;
    const HostRun run =
        s.Host({"--in", in, "--out", s.Path("out.tif"), "--automation-helper", "--runs", "2",
                "--descriptor-out", s.Path("descriptor.txt"), "--stay", "25000"},
               120000, screen.ReturnInTheWindow(pressed));
    ASSERT_TRUE(pressed);
    ASSERT_EQ(run.exitCode, 0) << run.log.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.err.count("Server mode: channel"), 1);
    EXPECT_TRUE(run.log.contains("run 2 finish result 0"));
    QFile file(s.Path("descriptor.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString descriptor = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(descriptor.startsWith("NLav TEXT 4\nNLab bool 1\n")) << descriptor.toStdString();
    EXPECT_TRUE(descriptor.contains("NLrt TEXT " + run.proxy));
    EXPECT_TRUE(descriptor.contains("NLri long " + QString::number(run.appPid)));
    EXPECT_TRUE(descriptor.contains("NLnl bool 1"));
    EXPECT_TRUE(StandinRun::WaitForEnd(run.appPid));
    EXPECT_FALSE(run.err.contains("An unexpected error")) << run.err.toStdString();
    EXPECT_TRUE(StandinRun::LinkNames(run).empty());
}

}  // namespace
}  // namespace pigmora::test
