// The render loop of the continue selector against an application played by a thread of this
// process: requests keep it going, the finished-rendering message ends it, and an application
// that falls silent ends it after one link time-out.
#include <atomic>
#include <stdexcept>
#include <thread>

#include "tests/plugin/PluginFixture.h"

namespace pigmora::test {
namespace {

class RunLoopTest : public PluginFixture {
protected:
    void SetUp() override {
        PluginFixture::SetUp();
        g->outgoing = std::make_shared<ProxyChannel>("kvipcreq" + g->name + "plug",
                                                     "kvipcrsp" + g->name + "plug", true);
        g->SetLinkTimeout(kTimeoutMs);
        // Before the loop gave up on silence it waited on the host's abort alone: this one
        // says yes only after many silent looks (each up to a 250 ms wait), so a loop that
        // does not give up by itself ends as a cancelled run instead of never.
        g->hostAbort = [this] { return ++silentLooks > 200; };
    }

    // One progress request as the application sends it, with its answer read back.
    bool Progress(int done) {
        msgProgressAndAbort q;
        q.done = done;
        alignas(8) char answer[kMessageBytes] = {};
        return app->send(&q, sizeof q, 10000) && app->receive(answer, sizeof answer, 10000);
    }

    static constexpr int kTimeoutMs = 3000;
    std::atomic<int> silentLooks{0};
};

TEST_F(RunLoopTest, RequestsKeepTheLoopGoingPastTheTimeOutUntilTheRenderIsReported) {
    std::thread application([this] {
        // More than a time-out's worth of a render that reports progress every 100 ms.
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(Progress(i * 25));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        msgFinishedRendering done;
        done.result = 0;
        ASSERT_TRUE(app->send(&done, sizeof done, 10000));
    });
    State().filterResult = 1;
    EXPECT_FALSE(g->run());
    application.join();
    EXPECT_EQ(State().filterResult, 0);
    EXPECT_FALSE(g->waiting);
}

// A stopped or hung application is alive but sends nothing: the host must not wait for ever.
TEST_F(RunLoopTest, AnApplicationSilentForATimeOutEndsTheLoopWithAFailure) {
    for (const bool spokeFirst : {false, true}) {
        silentLooks = 0;
        std::thread application([this, spokeFirst] {
            if (spokeFirst) {
                EXPECT_TRUE(Progress(100));
            }
        });
        try {
            g->run();
            ADD_FAILURE() << "the loop ended without a failure (host's abort)";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), linkerror::kNotResponding);
        }
        application.join();
        EXPECT_LE(silentLooks, 200);
    }
}

}  // namespace
}  // namespace pigmora::test
