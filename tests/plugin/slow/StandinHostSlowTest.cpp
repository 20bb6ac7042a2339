// Runs that wait out the link's time-outs: a killed host, a hung application.
#include "tests/plugin/process/StandinRun.h"

namespace pigmora::test {
namespace {

TEST(StandinHostSlowTest, AKilledHostLeavesNothingOnceTheApplicationNoticed) {
    StandinRun s;
    const QString in = s.WriteImage("in.tif", 40, 30, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    HostRun seen;
    const HostRun run =
        s.Host({"--in", in, "--out", s.Path("out.tif")}, 60000, [&](QProcess& p, HostRun& r) {
            QFile log(s.Path("host.log"));
            if (r.appPid == 0 || !log.open(QIODevice::ReadOnly) ||
                !log.readAll().contains("wait opened"))
                return true;
            // Once the window has shown its preview the application is idle.
            QThread::msleep(2000);
            seen = r;
            p.kill();
            return false;
        });
    ASSERT_GT(seen.appPid, 0);
    seen.hostPid = run.hostPid;
    EXPECT_TRUE(StandinRun::WaitUntil([&] { return StandinRun::LinkNames(seen).empty(); }, 30000));
    for (const auto& n : StandinRun::LinkNames(seen))
        ADD_FAILURE() << n;
    // It tells the user in a box nobody answers here.
    ::kill(seen.appPid, SIGKILL);
}

}  // namespace
}  // namespace pigmora::test
