/*
 * Drives the process-wide assertion reporter and the stopwatch. The fixture's hooks answer from
 * its fields and record into them, so a test sets the answer and the debugger flag, calls Report,
 * and then reads the counters and the last text. Because the reporter is one shared instance, it
 * is reset both before and after each fixture test. The stopwatch test stands apart and measures
 * real sleeps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "image/AssertionReporter.h"
#include "image/Stopwatch.h"

namespace pigmora {
namespace {

// Replaces the reporter's platform hooks with recording fakes and restores them afterwards.
class AssertionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        AssertionReporter& r = AssertionReporter::Instance();
        r.ResetForTests();
        r.SetMessageBox([this](const std::string& text, const std::string& caption, bool cancel) {
            ++shown;
            lastText = text;
            lastCaption = caption;
            lastWithCancel = cancel;
            return answer;
        });
        r.SetDebuggerProbe([this] { return debugger; });
        r.SetDebugBreak([this] { ++breaks; });
    }
    // The hooks capture this fixture, which gtest destroys after the test. Left in the shared
    // reporter, they would be called later through a dangling pointer.
    void TearDown() override { AssertionReporter::Instance().ResetForTests(); }

    int answer = kAnswerYes;
    bool debugger = false;
    int shown = 0;
    int breaks = 0;
    std::string lastText, lastCaption;
    bool lastWithCancel = false;
};

TEST_F(AssertionFixture, DefaultBoxOffersDebuggingOnlyWithADebugger) {
    AssertionReporter::Instance().Report("a.cpp", 12, "Run", nullptr);
    EXPECT_EQ(lastText,
              "Assertion failed on line 12 in file a.cpp (function Run). Continue displaying "
              "assertions?");
    EXPECT_EQ(lastCaption, "Assertion");
    EXPECT_FALSE(lastWithCancel);

    debugger = true;
    // The box appears again for this second report because the default answer Yes kept the display
    // on.
    answer = kAnswerCancel;
    AssertionReporter::Instance().Report("a.cpp", 12, "Run", nullptr);
    EXPECT_TRUE(lastWithCancel);
    EXPECT_NE(lastText.find("\n\nPress Cancel to debug."), std::string::npos);
    EXPECT_EQ(breaks, 1);
}

TEST_F(AssertionFixture, NeverBreaksWithoutADebugger) {
    // The box may still answer Cancel (a stray key); without a tracer SIGTRAP would kill us.
    answer = kAnswerCancel;
    AssertionReporter::Instance().Report("b.cpp", 1, "f", nullptr);
    EXPECT_EQ(breaks, 0);
}

TEST_F(AssertionFixture, NoSwitchesTheDisplayOffForGood) {
    answer = kAnswerNo;
    AssertionReporter::Instance().Report("c.cpp", 1, "f", nullptr);
    // A different line number shows that No silences the whole display, not just the place that
    // failed.
    AssertionReporter::Instance().Report("c.cpp", 2, "f", nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(AssertionReporter::Instance().DisplayEnabled());
}

TEST_F(AssertionFixture, LongTextsAreCut) {
    const std::string longName(3000, 'x');
    AssertionReporter::Instance().Report(longName.c_str(), 1, "f", nullptr);
    // The file name alone is longer than the limit, so the message has to be cut however it is
    // worded.
    EXPECT_EQ(lastText.size(), 1023u);
}

TEST_F(AssertionFixture, CallbacksCanBeReplacedAndReachedFromAnyThread) {
    std::string file;
    int lines = 0;
    AssertionReporter::Instance().SetCallback([&](const char* f, int line, const char*, int*) {
        file = f;
        // Adds one for each report with a positive line number, so this counts reports and does
        // not sum line numbers.
        lines += line > 0;
    });
    // The worker writes file and lines without a lock. That is sound only because join comes
    // before the main thread reads them.
    std::thread worker([] {
        KV_ASSERT(2 + 2 == 4);
        KV_ASSERT(2 + 2 == 5);
    });
    worker.join();
    EXPECT_EQ(lines, 1) << "only the failed check reports";
    EXPECT_NE(file.find("AssertionReporterTest.cpp"), std::string::npos);
}

TEST_F(AssertionFixture, AnEmptyCallbackFailsLoudly) {
    AssertionReporter::Instance().SetCallback(AssertionCallback());
    // Calling an empty std::function throws, and Report must let that exception through to its
    // caller.
    EXPECT_THROW(AssertionReporter::Instance().Report("d.cpp", 1, "f", nullptr),
                 std::bad_function_call);
}

TEST(Stopwatch, AccumulatesAcrossStopsAndRestartsWhenRunning) {
    Stopwatch watch;
    EXPECT_EQ(watch.ElapsedMs(), 0);
    watch.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    watch.Stop();
    const auto first = watch.ElapsedMs();
    // sleep_for waits at least the given time, so only a lower bound is checked. A busy machine
    // may sleep longer.
    EXPECT_GE(first, 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(watch.ElapsedMs(), first) << "a stopped watch does not advance";
    watch.Start();
    EXPECT_GE(watch.ElapsedMs(), first) << "Start on a stopped watch resumes";
    watch.Start();
    EXPECT_LT(watch.ElapsedMs(), first) << "Start on a running watch restarts at 0";
    watch.Reset();
    // The watch was running before Reset and must still be running after it.
    EXPECT_TRUE(watch.IsRunning());
    watch.LogElapsed("label");
}

}  // namespace
}  // namespace pigmora
