// A shown run on a real X server (Xvfb): the application's window appears while the host
// waits, Return in that window accepts, and the render is written into the document. Skipped
// where Xvfb or xdotool is missing or no server starts.
#include "tests/plugin/process/StandinRun.h"

namespace pigmora::test {
namespace {

TEST(ShownRunTest, ReturnInTheApplicationsWindowAcceptsAndTheRenderFollows) {
    VirtualScreen screen;
    if (screen.display.isEmpty())
        GTEST_SKIP() << "no X server could be started here (Xvfb and xdotool are needed)";
    StandinRun s;
    screen.Show(s.env);
    const QString in = s.WriteImage("in.tif", 90, 60, 1,
                                    [](int x, int y, int c) { return Pattern(x, y, c, 255); });
    bool pressed = false;
    const HostRun run = s.Host({"--in", in, "--out", s.Path("shown.tif")}, 120000,
                               screen.ReturnInTheWindow(pressed));
    ASSERT_TRUE(pressed) << run.err.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains("wait ended by the plug-in"));
    EXPECT_TRUE(run.log.contains("property wtch set to 1"));
    const auto shown = StandinRun::ReadImage(s.Path("shown.tif"));
    const auto source = StandinRun::ReadImage(in);
    ASSERT_TRUE(shown && source);
    EXPECT_NE(std::memcmp(shown->data, source->data, std::size_t(source->rowBytes) * 60), 0);
    EXPECT_TRUE(StandinRun::WaitForEnd(run.appPid));
    EXPECT_TRUE(StandinRun::LinkNames(run).empty());
}

}  // namespace
}  // namespace pigmora::test
