/*
 * Runs both ends of a request and response link inside one test process and checks the answers,
 * the error texts and the shared memory names left behind. The fixture makes the plug-in's end
 * first, then the application's end, and connects them before any traffic. Where an answer is
 * expected, the blocking request runs on a second thread while the test thread polls the other
 * end, so the handlers run on the test thread. The last tests turn to shared buffers, which follow
 * the same rule that owners remove their names, and to the 32-byte fields that carry such names.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <boost/interprocess/exceptions.hpp>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "ipc/ClientProxy.h"
#include "ipc/SharedBuffer.h"
#include "support/FakePluginEndpoint.h"

namespace pigmora {
namespace {

namespace bip = boost::interprocess;
using test::FakePluginEndpoint;
using test::ShmNamesWith;

// Selector 40 is the number the handlers below are registered under. They receive a msgBase
// pointer and cast it back to this type, so the selector has to stay the first member.
struct msgAsk {
    std::int32_t selector = 40;
    std::int32_t value = 0;
};
struct msgAnswer {
    std::int32_t selector = 41;
    std::int32_t value = 0;
};
// Answers the ping msgBase{0}, and doubles as a wrong answer where selector 41 is expected.
struct msgPong {
    std::int32_t selector = 1;
};

// The pid keeps test processes that run side by side apart: pid 1234 gives "771234". Tests within
// one process share the name, so each must leave nothing behind for the next.
std::string TestProxyName() {
    return "77" + std::to_string(::getpid());
}

// The application's end and a plug-in's end in one process; the plug-in's channel is named
// with the parent's pid, which is alive and is not the test's.
class ProxyEndpointTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: constructing ClientProxy throws when the plug-in's channel does not
        // exist yet.
        plugin = std::make_unique<FakePluginEndpoint>(proxyName, int(::getppid()));
        app = std::make_unique<ClientProxy>(proxyName, int(::getppid()));
        plugin->ConnectToApplication();
        // Short, so that tests which expect silence end soon; tests that wait for a real answer
        // raise it to 20000.
        app->SetLinkTimeout(300);
        plugin->SetLinkTimeout(300);
    }
    void TearDown() override {
        // Both ends must be gone before the check, because names they own exist as long as they
        // do.
        app.reset();
        plugin.reset();
        EXPECT_TRUE(ShmNamesWith(proxyName).empty());
    }
    // Serves the plug-in's side until the future is ready.
    template <class T>
    T ServeWhile(std::future<T>& pending, ProxyBase& server) {
        // The short wait doubles as the polling pause, and an empty queue just makes
        // processIncomingRequest return false. An exception stored in the future is thrown again
        // by get().
        while (pending.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            server.processIncomingRequest();
        return pending.get();
    }

    std::string proxyName = TestProxyName();
    std::unique_ptr<FakePluginEndpoint> plugin;
    std::unique_ptr<ClientProxy> app;
};

TEST_F(ProxyEndpointTest, QueueNamesCarryTheProxyNameAndThePid) {
    EXPECT_EQ(app->requestQueueName(1234), "kvipcreq" + proxyName + "1234");
    EXPECT_EQ(app->responseQueueName(-5), "kvipcrsp" + proxyName + "-5");
    // One queue accounts for three names: its segment, its condition and its mutex.
    EXPECT_EQ(ShmNamesWith("kvipcreq" + proxyName + std::to_string(::getpid())).size(), 3u);
}

TEST_F(ProxyEndpointTest, PingAndRequestsAreAnsweredThroughTheHandlers) {
    // No handler is registered on the application's end here, so the endpoint itself answers
    // selector 0 with selector 1.
    std::future<std::shared_ptr<msgPong>> ping = std::async(
        std::launch::async, [&] { return plugin->request<msgBase, msgPong>(msgBase{0}); });
    plugin->SetLinkTimeout(20000);
    EXPECT_EQ(ServeWhile(ping, *app)->selector, 1);

    // Called from processIncomingRequest inside ServeWhile. An ask of 3 comes back as 6, which
    // ties each answer to its own request.
    plugin->registerHandler(40, [&](msgBase* m) {
        msgAnswer answer;
        answer.value = reinterpret_cast<msgAsk*>(m)->value * 2;
        plugin->sendResponse(&answer, sizeof answer);
    });
    app->SetLinkTimeout(20000);
    for (int i = 1; i <= 3; ++i) {
        std::future<std::shared_ptr<msgAnswer>> asked = std::async(std::launch::async, [&] {
            msgAsk ask;
            ask.value = i;
            return app->request<msgAsk, msgAnswer>(ask);
        });
        EXPECT_EQ(ServeWhile(asked, *plugin)->value, 2 * i);
    }
    EXPECT_FALSE(app->processIncomingRequest());
}

TEST_F(ProxyEndpointTest, WrongAnswerKeepsTheLinkAndSilenceBreaksIt) {
    plugin->registerHandler(40, [&](msgBase*) {
        const msgPong wrong;
        plugin->sendResponse(&wrong, sizeof wrong);
    });
    app->SetLinkTimeout(20000);
    // The error is caught on the requesting thread, so the future carries no exception. FAIL()
    // returns from its function, which therefore has to return void.
    std::future<void> asked = std::async(std::launch::async, [&] {
        try {
            app->request<msgAsk, msgAnswer>(msgAsk{});
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unexpected selector received.");
        }
    });
    ServeWhile(asked, *plugin);
    EXPECT_FALSE(app->ComsBroken());

    // Nobody serves the plug-in's end from here on, so the request runs into its time-out. The
    // peer's pid is the living parent process, hence "running but is not responding".
    app->SetLinkTimeout(200);
    try {
        app->request<msgAsk, msgAnswer>(msgAsk{});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The remote process is running but is not responding.");
    }
    EXPECT_TRUE(app->ComsBroken());
    // Once the link is broken, request (kind 0) and post (kind 1) are both refused with the same
    // text.
    for (int kind = 0; kind < 2; ++kind) {
        try {
            if (kind == 0)
                app->request<msgAsk, msgAnswer>(msgAsk{});
            else
                app->post(msgAsk{});
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Coms are broken");
        }
    }
}

TEST_F(ProxyEndpointTest, FullQueuesFailPostsAndAnswersWithTheirOwnTexts) {
    // A queue has 10 slots and nothing reads this one, so the eleventh post finds no room before
    // the time-out.
    for (int i = 0; i < 10; ++i)
        app->post(msgAsk{});
    try {
        app->post(msgAsk{});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to send message on outgoing channel.");
    }
    EXPECT_TRUE(app->ComsBroken());

    // Responses travel in a queue of their own, so the 10 posts above take none of its slots.
    // Unlike a failed post, a failed response leaves the link usable.
    const msgPong pong;
    for (int i = 0; i < 10; ++i)
        plugin->sendResponse(&pong, sizeof pong);
    try {
        plugin->sendResponse(&pong, sizeof pong);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to send response");
    }
    EXPECT_FALSE(plugin->ComsBroken());
}

TEST_F(ProxyEndpointTest, UnknownSelectorIsTakenAndReported) {
    plugin->post(msgAsk{});
    try {
        app->processIncomingRequest();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown selector in handleRequest.");
    }
    // The message left the queue before the error was thrown; otherwise it would be reported again
    // on each call.
    EXPECT_FALSE(app->processIncomingRequest());
}

TEST(ProxyEndpoint, RequestToAnEndedPeerSaysItIsNotRunning) {
    const pid_t child = ::fork();
    // The child leaves through _exit so that it runs none of the test runner's exit handlers. Its
    // pid stays taken until waitpid has collected it.
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string proxyName = TestProxyName();
    {
        FakePluginEndpoint plugin(proxyName, int(child));
        ClientProxy app(proxyName, int(child));
        EXPECT_FALSE(app.isRemoteProcessRunning());
        app.SetLinkTimeout(100);
        try {
            app.request<msgAsk, msgAnswer>(msgAsk{});
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "The remote process is not running.");
        }
    }
    // Without the plug-in's channel the application's end cannot be made and leaves nothing.
    EXPECT_THROW(ClientProxy(proxyName, int(child)), bip::interprocess_exception);
    EXPECT_TRUE(ShmNamesWith(proxyName).empty());
}

TEST(SharedBufferTest, OwnerNamesGrowAndOnlyOwnersRemoveTheirNames) {
    const std::string server = TestProxyName();
    {
        SharedBuffer out("OutData", server, 2097152);
        EXPECT_EQ(out.name, "OutData" + server + "0");
        EXPECT_EQ(out.mappedSize(), 2097152u);
        // The last valid index, 2097152 - 1, shows that the whole size is mapped.
        out.data()[2097151] = 9;
        {
            SharedBuffer peer(out.name);
            EXPECT_EQ(peer.mappedSize(), 2097152u);  // the owner's size, not a guess
            EXPECT_EQ(peer.data()[2097151], 9);
        }
        // The opener left the owner's name in place.
        EXPECT_EQ(SharedBuffer{"OutData" + server + "0"}.data()[2097151], 9);
        out.data()[0] = 1;

        // A new size takes effect at mapSegment, which moves the owner on to the next number, so
        // the name changes from ...0 to ...1 and peers need the new one.
        out.size = 3000000;
        out.mapSegment();
        EXPECT_EQ(out.name, "OutData" + server + "1");
        EXPECT_EQ(out.mappedSize(), 3000000u);

        // A name someone else holds is passed over, and stays theirs.
        SharedBuffer squatter("In", server, 16);
        SharedBuffer in("In", server, 16);
        EXPECT_EQ(in.name, "In" + server + "1");
        EXPECT_EQ(ShmNamesWith("In" + server + "0").size(), 1u);

        // An opener moved to another name keeps the first one.
        SharedBuffer opener(squatter.name);
        opener.name = in.name;
        opener.mapSegment();
        EXPECT_EQ(ShmNamesWith("In" + server + "0").size(), 1u);
    }
    EXPECT_TRUE(ShmNamesWith(server).empty());
}

TEST(SharedBufferTest, NameFieldsAreZeroFilledAndEndWithAZero) {
    char field[32];
    std::memset(field, 'q', sizeof field);
    const std::string twelve = "OutData12340";
    CopyNameToField(twelve, field);
    EXPECT_EQ(NameFromField(field), twelve);
    for (int i = 12; i < 32; ++i)
        EXPECT_EQ(field[i], 0);
    const std::string longest(31, 'n');
    CopyNameToField(longest, field);
    EXPECT_EQ(NameFromField(field), longest);
    EXPECT_EQ(field[31], 0);
    // With no zero in the field, reading must stop after 32 characters.
    std::memset(field, 'z', sizeof field);
    EXPECT_EQ(NameFromField(field), std::string(32, 'z'));
}

}  // namespace
}  // namespace pigmora
