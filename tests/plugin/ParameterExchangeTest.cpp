// The plug-in's posts and its parameter exchange, against an application end in this process
// that answers on the plug-in's channel and records what it saw.
#include <atomic>
#include <thread>

#include "ipc/SharedBuffer.h"
#include "tests/plugin/PluginFixture.h"

namespace pigmora::test {
namespace {

// Plays both ends of the exchange in one process: the test thread calls the plug-in's functions on
// g, while a server thread takes the requests from the same channel and answers them. The plain
// vectors have no lock, so what the server recorded is read after Stop, and reply is changed only
// between two exchanges.
class ParameterExchangeTest : public PluginFixture {
protected:
    void SetUp() override {
        PluginFixture::SetUp();
        // The queues carry this process's id, which keeps test programs running side by side off
        // each other's channel.
        const int own = int(::getpid());
        g->outgoing = std::make_shared<ProxyChannel>(g->requestQueueName(own),
                                                     g->responseQueueName(own), true);
    }
    // The thread uses g->outgoing, so it has to end before the base class clears up. After Stop it
    // is no longer joinable and the join is skipped.
    void TearDown() override {
        serving = false;
        if (server.joinable())
            server.join();
        PluginFixture::TearDown();
    }

    // The application's end: answers 8, 10 and 12 with `reply` as the blob it holds.
    void Serve() {
        // Set before the thread starts, or its loop could find false and end at once.
        serving = true;
        server = std::thread([this] {
            alignas(8) char slot[kMessageBytes];
            while (serving) {
                // The short timeout brings the loop back to look at serving, so that a join does
                // not wait for another message.
                if (!g->outgoing->receiveRequest(slot, sizeof slot, 20))
                    continue;
                const int selector = reinterpret_cast<msgBase*>(slot)->selector;
                selectors.push_back(selector);
                if (selector == kMsgSetParameters) {
                    const std::string name =
                        NameFromField(reinterpret_cast<msgSetParameters*>(slot)->segmentName);
                    SharedBuffer segment(name);
                    segments.push_back(name);
                    // Copies the whole mapping, so the size of received is the size of the segment
                    // itself.
                    received.assign(segment.data(), segment.data() + segment.mappedSize());
                    const msgSetParametersResponse answer;
                    g->outgoing->sendResponse(&answer, sizeof answer, 1000);
                } else if (selector == kMsgGetParametersSize) {
                    msgGetParametersSizeResponse answer;
                    answer.value = std::int32_t(reply.size());
                    g->outgoing->sendResponse(&answer, sizeof answer, 1000);
                } else if (selector == kMsgGetParameters) {
                    const std::string name =
                        NameFromField(reinterpret_cast<msgGetParameters*>(slot)->segmentName);
                    segments.push_back(name);
                    SharedBuffer segment(name);
                    std::memcpy(segment.data(), reply.data(),
                                std::min(reply.size(), segment.mappedSize()));
                    const msgGetParametersResponse answer;
                    g->outgoing->sendResponse(&answer, sizeof answer, 1000);
                } else {
                    // The count goes up after the message is stored, so a test that sees 2 knows
                    // that both posts are in. The full slot is copied, whatever the length of the
                    // message.
                    posts.emplace_back(slot, slot + kMessageBytes);
                    ++postCount;
                }
            }
        });
    }
    void Stop() {
        serving = false;
        server.join();
    }

    std::atomic<bool> serving{false};
    std::thread server;
    std::vector<int> selectors;
    std::vector<std::string> segments;
    std::vector<char> received, reply;
    std::vector<std::vector<char>> posts;  // read once the server stopped
    std::atomic<std::size_t> postCount{0};
};

TEST_F(ParameterExchangeTest, ParametersTravelInSegmentsOfTheirSizeNamedByTheHostProcess) {
    Serve();
    g->SendParameters({});
    PluginParameterMap map;
    map[MakePluginKey("PTbs")] = PluginValue::Int(25);
    g->SendParameters(map);
    reply = EncodeParameters({{MakePluginKey("NLnl"), PluginValue::Bool(true)}});
    EXPECT_EQ(g->FetchParameters().at(MakePluginKey("NLnl")), PluginValue::Bool(true));
    reply.clear();
    EXPECT_TRUE(g->FetchParameters().empty());
    Stop();
    const std::string pid = std::to_string(::getpid());
    // The empty map sent nothing, or there would be two 8s. The first fetch asks for the size (12)
    // and then the content (10); the second is told a size of 0 and leaves out the 10.
    EXPECT_EQ(selectors, (std::vector<int>{8, 12, 10, 12}));
    EXPECT_EQ(received.size(), 13u);
    // Both names end in 0, so numbering starts afresh for each prefix.
    EXPECT_EQ(segments,
              (std::vector<std::string>{"SetParams" + pid + "0", "GetParams" + pid + "0"}));
    // Once an exchange is over its segment's name must be gone from the system.
    for (const std::string& name : segments)
        EXPECT_FALSE(test::ShmNameExists(name)) << name;
}

TEST_F(ParameterExchangeTest, ALeftoverOfACrashedRunIsPassedOverNotTakenOver) {
    const std::string pid = std::to_string(::getpid());
    // Takes number 0 under the name the plug-in would choose first, and holds it for the whole
    // test.
    SharedBuffer leftover("SetParams", pid, 64);
    ASSERT_EQ(leftover.name, "SetParams" + pid + "0");
    std::memset(leftover.data(), 0x5A, 64);
    Serve();
    g->SendParameters({{MakePluginKey("PTbs"), PluginValue::Int(25)}});
    Stop();
    // With 0 taken the plug-in moves on to 1, and the byte checked below shows that the old
    // segment was not written to.
    EXPECT_EQ(segments, std::vector<std::string>{"SetParams" + pid + "1"});
    EXPECT_EQ(received.size(), 13u);
    EXPECT_EQ(leftover.data()[0], 0x5A);
}

TEST_F(ParameterExchangeTest, SessionAndImageDescriptionsCarryTheHostsDocument) {
    MakeDocument(8, 6, 2, true);
    host.documentName = "photo.tif";
    host.filterRect = {1, 2, 5, 7};
    host.SetUpRecord(record);
    host.big.PluginUsing32BitCoordinates = 1;
    Serve();
    g->postSessionInfo();
    g->postImageInfo();
    // Posts are not answered: they arrive when they do. The bound only keeps a hung run from
    // hanging the test.
    for (int i = 0; i < 6000 && postCount < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Stop();
    // The session post was sent first and so stands at index 0, the image post at index 1.
    ASSERT_EQ(posts.size(), 2u);
    const auto* s = reinterpret_cast<const std::uint8_t*>(posts[0].data());
    EXPECT_EQ(std::vector<std::uint8_t>(s, s + 15),
              (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(s[24], 255);
    const auto& m = *reinterpret_cast<const msgImageInfo*>(posts[1].data());
    EXPECT_EQ(m.imageID, 1);
    EXPECT_EQ(m.bytesPerChannel, 2);
    EXPECT_EQ(m.hasMask, 0);
    EXPECT_EQ(m.documentName[0], 'p');
    // Each letter takes two places in the field, so the "h" of "photo.tif" is at index 2.
    EXPECT_EQ(m.documentName[2], 'h');
    EXPECT_EQ(m.imageRect.right, 8);
    EXPECT_EQ(m.imageRect.bottom, 6);
    // The host's {1, 2, 5, 7} is in the order top, left, bottom, right; listed here as left,
    // right, top, bottom it becomes 2, 7, 1, 5.
    EXPECT_EQ((std::vector<int>{m.filterRect.left, m.filterRect.right, m.filterRect.top,
                                m.filterRect.bottom}),
              (std::vector<int>{2, 7, 1, 5}));
    // The alpha channel is reported by its own flag and not counted among the colours.
    EXPECT_EQ(m.colorChannels, 3);
    EXPECT_EQ(m.hasAlpha, 1);
}

}  // namespace
}  // namespace pigmora::test
