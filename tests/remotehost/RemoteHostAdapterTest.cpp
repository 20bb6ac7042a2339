/*
 * Runs the application's adapter against a fake plug-in inside one process, joined by real shared
 * memory and message queues. Messages from the fake are taken by the adapter's pump in this
 * thread's event loop, so a test has to keep that loop running while it waits. The adapter's own
 * requests are answered by the fake, which records them and returns result codes the tests can
 * change between calls. The last two tests give the plug-in a process of its own and kill it, to
 * see how the adapter notices and cleans up.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "filter/PigmoraParameters.h"
#include "image/RenderException.h"
#include "remotehost/ParameterBlob.h"
#include "remotehost/RemoteHostAdapter.h"
#include "support/FakePluginHost.h"

namespace pigmora {
namespace {

using test::FakePluginHost;
using test::ShmNameExists;
using test::ShmNamesWith;

// Describes the fake's picture as image 1, the ID the tests ask for. Size, depth and mask are read
// from the fake at the time of the call, so they must be set before the message is built.
msgImageInfo ImageInfo(const FakePluginHost& host, const std::u16string& name = u"Photo") {
    msgImageInfo m;
    m.imageID = 1;
    m.bytesPerChannel = std::uint8_t(host.bytesPerChannel);
    m.hasMask = host.hasMask ? 1 : 0;
    m.hasSelection = 1;
    std::memcpy(m.documentName, name.data(), name.size() * 2);
    m.imageRect = WireRect::From(host.imageRect);
    m.documentRect = WireRect::From(host.imageRect);
    m.filterRect = WireRect::From(host.imageRect);
    m.colorSpace = kColorSpaceRGB;
    m.colorChannels = std::uint8_t(host.channels);
    return m;
}

// The application's adapter and a plug-in in the test process, with names of their own;
// nothing of either may be left in /dev/shm afterwards.
class RemoteHostAdapterTest : public ::testing::Test {
protected:
    // The parent process stands for the plug-in's: it is alive while the test runs and is not the
    // application itself.
    void SetUp() override { Make(int(::getppid())); }
    void Make(int pluginPid) {
        pid = pluginPid;
        host = std::make_unique<FakePluginHost>(proxy, pid);
        adapter = std::make_unique<RemoteHostAdapter>(QString::fromStdString(proxy), pid);
        // The exit is recorded instead of carried out, or the keep-alive test would end the test
        // program. A status of -1 means that no exit was asked for.
        adapter->SetProcessExit([this](int status) { exitStatus = status; });
        host->Connect();
    }
    // Both ends must be gone before the names are counted, since each may hold some while it
    // lives.
    void TearDown() override {
        adapter.reset();
        host.reset();
        EXPECT_TRUE(ShmNamesWith(proxy).empty());
    }
    // Posts a message and waits until the adapter's pump took it: a ping behind it in the
    // same queue is answered only afterwards.
    template <class Msg>
    void Deliver(const Msg& m) {
        host->Post(m);
        PluginRequest<msgPing, msgPingResponse>(msgPing{});
    }
    void Describe() { Deliver(ImageInfo(*host)); }
    // The plug-in's own request, answered by the adapter's pump on this thread.
    template <class Req, class Resp>
    std::shared_ptr<Resp> PluginRequest(const Req& m) {
        // The request blocks until it is answered, and the answer comes from the pump on this
        // thread. Asked from here it would wait for itself, so a second thread asks while this one
        // runs the event loop.
        std::shared_ptr<Resp> answer;
        std::exception_ptr failure;
        std::atomic<bool> done{false};
        std::thread asker([&] {
            try {
                answer = host->endpoint.request<Req, Resp>(m);
            } catch (...) {
                // An exception that left the thread's function would end the program, so it is
                // carried over and thrown again on the test's thread.
                failure = std::current_exception();
            }
            // Set last and on both paths: a failed request must end the loop below as well.
            done = true;
        });
        while (!done)
            QTest::qWait(5);
        // After the join nothing else touches the answer or the failure, so they can be read
        // without a lock.
        asker.join();
        if (failure)
            std::rethrow_exception(failure);
        return answer;
    }

    // The process number keeps test programs that run side by side apart; the leading digit keeps
    // this fixture's names apart from those of the two watchdog tests, which use 4 and 5.
    std::string proxy = "3" + std::to_string(::getpid());
    int pid = 0;
    std::unique_ptr<FakePluginHost> host;
    std::unique_ptr<RemoteHostAdapter> adapter;
    int exitStatus = -1;
};

TEST_F(RemoteHostAdapterTest, SessionAndImageDescriptionsAreKeptAsSent) {
    EXPECT_EQ(adapter->GetPixelFormat(nullptr).colorSpace, kColorSpaceUnspecified);
    // A value that no call here should produce: if it is still there afterwards, the getter left
    // its output alone.
    int space = 9;
    short colour[4] = {1, 2, 3, 4};
    adapter->GetForegroundColor(space, colour);
    EXPECT_EQ(space, 9) << "nothing before the session message";

    msgSessionInfo session;
    session.reserved1[0] = session.reserved1[1] = 1;
    session.canOutputToNewLayer = 1;
    session.reserved3 = 1;
    session.sessionFlag = 1;
    session.hasHostParameters = 0;
    session.reserved4 = 1;
    for (auto& c : session.foregroundColor)
        c = 255;
    Deliver(session);
    ASSERT_NE(adapter->Session(), nullptr);
    // The kept message is compared as raw bytes, so a field that moved shows up even if the
    // getters still agree with the sender.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(adapter->Session());
    const std::vector<int> expected = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0};
    EXPECT_EQ(std::vector<int>(bytes, bytes + 10), expected);
    adapter->GetForegroundColor(space, colour);
    EXPECT_EQ(space, kColorSpaceRGB);
    EXPECT_EQ(colour[3], 255);
    EXPECT_TRUE(adapter->CanOutputToNewLayer());
    EXPECT_TRUE(adapter->GetSessionFlag());
    EXPECT_FALSE(adapter->IsStandalone());

    host->imageRect = Rect(10, 20, 110, 220);
    const std::u16string longName(255, u'n');
    QSignalSpy changed(adapter.get(), &IHostAdapter::currentImageChanged);
    Deliver(ImageInfo(*host, longName));
    EXPECT_EQ(adapter->GetImageRect(), Rect(10, 20, 110, 220));
    EXPECT_EQ(adapter->GetCurrentImageName().size(), 255);
    EXPECT_EQ(adapter->GetCurrentImage(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(adapter->GetImageSeed(1), 10075);
    EXPECT_TRUE(adapter->HasSelection());
    EXPECT_EQ(adapter->GetPixelFormat(nullptr).totalChannels, 3);
    // Image 7 was never described, so it cannot become the current one.
    EXPECT_FALSE(adapter->SetCurrentImage(7, false));
    adapter->RemoveImages({1});
    EXPECT_EQ(adapter->GetImageIDs(), QList<int>{1}) << "the plug-in allows no removal";
    // Image 5 is unknown too, yet its parameters are not empty: they hold the one SEls entry.
    EXPECT_EQ(adapter->GetImageParameters(5).keys(), QList<int>{"SEls"_key});
}

TEST_F(RemoteHostAdapterTest, ParametersTravelThroughThePluginsSegmentsOnly) {
    PigmoraFilterDescription().InitParameters();
    Describe();
    ParameterMap sent;
    sent.insert("PTbs"_key, 25);
    // The plug-in's blob and scripting descriptor are outside input.
    sent.insert("PTco"_key, 1000);
    const std::vector<char> blob = EncodeParameterBlob(sent);
    std::string segment;
    {
        // The plug-in's pid is shared with the tests running beside this one: the digits after
        // it are this process's own, so that the name is no neighbour's.
        SharedBuffer setParams("SetParams", std::to_string(pid) + std::to_string(::getpid()),
                               std::int32_t(blob.size()));
        segment = setParams.name;
        std::memcpy(setParams.data(), blob.data(), blob.size());
        msgSetParameters m;
        CopyNameToField(segment, m.segmentName);
        EXPECT_EQ((PluginRequest<msgSetParameters, msgSetParametersResponse>(m)->selector), 9);
        // The segment is the plug-in's: the application reads it and leaves it to its owner.
        EXPECT_TRUE(ShmNameExists(segment));
    }
    // The segment's owner went out of scope above and took the name with it.
    EXPECT_FALSE(ShmNameExists(segment));
    // 25 arrives as sent, while the 1000 for PTco arrives as 100: values out of range are limited
    // on the way in, not refused.
    EXPECT_EQ(adapter->GetImageParameters(1).value("PTbs"_key).toInt(), 25);
    EXPECT_EQ(adapter->GetImageParameters(1).value("PTco"_key).toInt(), 100);

    // A name that is not the plug-in's parameter segment is neither read nor removed.
    {
        // The adapter's own output segment is a name that really exists, so a check for existence
        // alone would let it through. The request must still be answered, or the plug-in would
        // wait for its time-out.
        msgSetParameters m;
        CopyNameToField(adapter->OutData().name, m.segmentName);
        PluginRequest<msgSetParameters, msgSetParametersResponse>(m);
        EXPECT_TRUE(ShmNameExists(adapter->OutData().name));
        msgGetParameters g;
        CopyNameToField(adapter->OutData().name, g.segmentName);
        EXPECT_EQ((PluginRequest<msgGetParameters, msgGetParametersResponse>(g)->value), -1);
        EXPECT_TRUE(ShmNameExists(adapter->OutData().name));
    }
    EXPECT_EQ(adapter->GetImageParameters(1).value("PTbs"_key).toInt(), 25);

    adapter->SetImageParameters(1, ParameterMap());
    const auto size = PluginRequest<msgGetParametersSize, msgGetParametersSizeResponse>({});
    // 13 bytes are the 9-byte header and the 4 bytes of a bool.
    EXPECT_EQ(size->value, 13) << "the new-layer entry alone";
    // The plug-in creates the segment, so it has to ask for the size first and then pass the name.
    SharedBuffer getParams("GetParams", std::to_string(pid), size->value);
    msgGetParameters g;
    CopyNameToField(getParams.name, g.segmentName);
    EXPECT_EQ((PluginRequest<msgGetParameters, msgGetParametersResponse>(g)->value), 0);
    const ParameterMap back = DecodeParameterBlob(getParams.data(), getParams.mappedSize());
    EXPECT_EQ(back.size(), 1);
    EXPECT_TRUE(back.value("NLnl"_key).toBool());
}

TEST_F(RemoteHostAdapterTest, SourceIsFetchedOnceInTilesFromTheBottomRow) {
    host->bytesPerChannel = 2;
    // Tiles are at most 500 by 500. 1200 columns give 500, 500 and 200; 700 rows give 500 from the
    // bottom (200 to 700) and the 200 left at the top, six tiles in all.
    host->imageRect = Rect(0, 0, 1200, 700);
    Describe();
    KVImageBuffer full(host->imageRect, 2, 3);
    ASSERT_EQ(adapter->ReadInputPixels(full).Code(), 0);
    const auto tiles = host->Served(kMsgReadScaledInputPixels);
    ASSERT_EQ(tiles.size(), 6u);
    const std::vector<Rect> order = {Rect(0, 200, 500, 700),     Rect(500, 200, 1000, 700),
                                     Rect(1000, 200, 1200, 700), Rect(0, 0, 500, 200),
                                     Rect(500, 0, 1000, 200),    Rect(1000, 0, 1200, 200)};
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].rect, order[i]) << i;
        // All tiles go through one segment, so the plug-in has to open it for the first one only.
        EXPECT_EQ(tiles[i].reopen, i == 0 ? 1 : 0) << i;
        EXPECT_EQ(tiles[i].segment, "In" + proxy + "0");
    }
    // Two opposite corners and a point inside a middle tile: a tile put in the wrong place would
    // change at least one of them. The 2 added to the address skips one 16-bit channel.
    for (const IntPoint p : {IntPoint{0, 0}, IntPoint{1199, 699}, IntPoint{613, 345}}) {
        std::uint16_t v;
        std::memcpy(&v, full.PixelAddress(p.x, p.y) + 2, 2);
        EXPECT_EQ(v, FakePluginHost::Value(p.x, p.y, 1, 32768));
    }
    KVImageBuffer eight(Rect(0, 0, 40, 40), 1, 3);
    ASSERT_EQ(adapter->ReadInputPixels(eight).Code(), 0);
    const int v16 = FakePluginHost::Value(5, 6, 2, 32768);
    // 16-bit values run from 0 to 32768, and adding 16384 before the shift rounds to the nearest:
    // 16384 gives 128 and 32768 gives 255.
    EXPECT_EQ(*(eight.PixelAddress(5, 6) + 2), (v16 * 255 + 16384) >> 15);
    KVImageBuffer scaled(Rect(0, 0, 120, 70), 1, 3);
    EXPECT_EQ(adapter->ReadScaledInputPixels(scaled, IntPoint{120, 70}).Code(), 0);
    // The 8-bit and the scaled read were both served from the copy kept by the first read, and the
    // segment was given up once that copy was complete.
    EXPECT_EQ(host->Served(kMsgReadScaledInputPixels).size(), 6u) << "fetched once";
    EXPECT_TRUE(ShmNamesWith("In" + proxy).empty());
}

TEST_F(RemoteHostAdapterTest, FailedFetchesAreNotKept) {
    Describe();
    // The fake fails first and then succeeds for the same area. If the failure or a half-filled
    // copy were kept, the second read would throw again or bring wrong pixels.
    host->sourceResult = -30;
    KVImageBuffer dest(host->imageRect, 1, 3);
    EXPECT_THROW(adapter->ReadInputPixels(dest), RenderException);
    host->sourceResult = 0;
    EXPECT_EQ(adapter->ReadInputPixels(dest).Code(), 0) << "the next read fetches again";
    EXPECT_EQ(*dest.PixelAddress(3, 4), FakePluginHost::Value(3, 4, 0, 255));

    // A mask the host failed to give is no mask that selects everything.
    host->hasMask = true;
    host->maskResult = -5;
    KVImageBuffer mask(host->imageRect, 1, 1);
    EXPECT_THROW(adapter->ReadMask(mask.rect, mask), RenderException);
    host->maskResult = 0;
    ASSERT_EQ(adapter->ReadMask(mask.rect, mask).Code(), 0);
    EXPECT_EQ(*mask.PixelAddress(9, 2), FakePluginHost::Value(9, 2, 0, 255));
}

TEST_F(RemoteHostAdapterTest, WithoutAHostMaskEverythingIsSelected) {
    host->bytesPerChannel = 2;
    Describe();
    KVImageBuffer mask(host->imageRect, 2, 1);
    ASSERT_EQ(adapter->ReadMask(mask.rect, mask).Code(), 0);
    std::uint16_t v;
    std::memcpy(&v, mask.PixelAddress(63, 47), 2);
    // 32768 is the full value at 16 bits, not 65535.
    EXPECT_EQ(v, 32768);
    KVImageBuffer small(Rect(0, 0, 9, 9), 1, 1);
    // The call succeeds, but at 9 by 7 the mask reads 0, not the full selection that a missing
    // host mask means elsewhere.
    ASSERT_EQ(adapter->ReadScaledMask(small, IntPoint{9, 7}).Code(), 0);
    EXPECT_EQ(*small.PixelAddress(4, 4), 0) << "too small to scale";
}

TEST_F(RemoteHostAdapterTest, WritesSendWholeRowsAndGrowTheirSegment) {
    host->imageRect = Rect(0, 0, 1000, 1000);
    Describe();
    // A view into a wider buffer: its rows are longer than the rounded row that travels.
    KVImageBuffer wide(Rect(0, 0, 1001, 700), 1, 3);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1001; ++x)
            *wide.PixelAddress(x, y) = std::uint8_t(x + y);
    // The view shares the wide buffer's memory and row step, but only 1000 pixels of each row
    // belong to it. Copying the block in one piece would send the extra column and shift every
    // later row.
    KVImageBuffer view(wide.data, wide.rowBytes, 1, 3, Rect(0, 0, 1000, 700));
    ASSERT_EQ(adapter->WriteOutputPixels(view).Code(), 0);
    auto writes = host->Served(kMsgWriteOutputPixels);
    ASSERT_EQ(writes.size(), 1u);
    // 3000 times 700 is 2,100,000 bytes, just over the 2 MiB (2,097,152) of the first segment. A
    // larger one takes its place under the next number, and the plug-in is told to open it.
    EXPECT_EQ(writes[0].segment, "OutData" + proxy + "1");
    EXPECT_EQ(writes[0].reopen, 1);
    EXPECT_EQ(writes[0].rowBytes, 3000);
    ASSERT_EQ(host->written.size(), 3000u * 700u);
    // Row 5, pixel 7, first channel. With the extra column left in, this offset would hold another
    // pixel.
    EXPECT_EQ(host->written[3000 * 5 + 3 * 7], std::uint8_t(7 + 5));
    EXPECT_TRUE(ShmNamesWith("OutData" + proxy + "0").empty());

    host->writeResult = 4;
    // The plug-in's own code 4 is not passed on: the caller sees -1. The segment was large enough
    // this time, so its name stays and nothing is reopened.
    EXPECT_EQ(adapter->WriteOutputPixels(view).Code(), -1);
    writes = host->Served(kMsgWriteOutputPixels);
    EXPECT_EQ(writes[1].segment, "OutData" + proxy + "1");
    EXPECT_EQ(writes[1].reopen, 0);
}

// The link's sizes are 32-bit: a tile of more bytes than a segment it can name goes in bands
// of whole rows, each within the limit, and a row that alone exceeds it is refused unsent.
TEST_F(RemoteHostAdapterTest, TilesBeyondWhatASegmentCanHoldGoInBandsOfRows) {
    host->imageRect = Rect(0, 0, 1000, 2000);
    Describe();
    KVImageBuffer tile(Rect(0, 100, 1000, 1900), 1, 3);
    for (int y = 100; y < 1900; ++y)
        for (int x = 0; x < 1000; ++x)
            *tile.PixelAddress(x, y) = std::uint8_t(x + 3 * y);
    // 750 rows of 3000 bytes: more than the 2 MiB the segment starts with.
    adapter->maximumSegmentBytes = 3000 * 750 + 17;
    // The 17 spare bytes hold no whole row, so a band has 750 rows, and the 1800 rows go as 750,
    // 750 and 300.
    ASSERT_EQ(adapter->WriteOutputPixels(tile).Code(), 0);
    const auto writes = host->Served(kMsgWriteOutputPixels);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].rect, Rect(0, 100, 1000, 850));
    EXPECT_EQ(writes[1].rect, Rect(0, 850, 1000, 1600));
    EXPECT_EQ(writes[2].rect, Rect(0, 1600, 1000, 1900));
    for (const auto& w : writes)
        EXPECT_EQ(w.rowBytes, 3000);
    // The segment grew to one full band, not to the whole tile.
    EXPECT_EQ(adapter->OutData().mappedSize(), 3000u * 750u);
    // The fake holds the last band only. It starts at y 1600, so its row 5 is y 1605.
    ASSERT_EQ(host->written.size(), 3000u * 300u);
    EXPECT_EQ(host->written[3000 * 5 + 3 * 7], std::uint8_t(7 + 3 * 1605));

    // One byte less than a row: no band of whole rows is possible, and the count of three shows
    // that nothing more was sent.
    adapter->maximumSegmentBytes = 2999;
    EXPECT_EQ(adapter->WriteOutputPixels(tile).Code(), -1);
    EXPECT_EQ(host->Served(kMsgWriteOutputPixels).size(), 3u);
}

// At the real limit: one row of 2 GiB (a view that repeats one small row) never reaches a
// segment, for the result and for the display alike; nothing is sent, nothing is written.
TEST_F(RemoteHostAdapterTest, ARowOfTwoGigabytesIsRefusedBeforeAnySegment) {
    Describe();
    std::vector<unsigned char> row(64, 7);
    // 2^28 pixels of 4 channels and 2 bytes make 2^31 bytes, one more than a signed 32-bit size
    // can hold. The row step of 0 lets all rows share the 64 bytes that really exist, so the
    // refusal has to come before any pixel is copied.
    const KVImageBuffer result(row.data(), 0, 2, 4, Rect(0, 0, 1 << 28, 3));
    EXPECT_EQ(adapter->WriteOutputPixels(result).Code(), -1);
    EXPECT_TRUE(host->Served(kMsgWriteOutputPixels).empty());
    // At one byte per channel it takes 2^29 pixels to reach the same 2^31 bytes.
    KVImageBuffer display(row.data(), 0, 1, 4, Rect(0, 0, 1 << 29, 2));
    std::vector<unsigned char> packed(16, 1);
    adapter->ColorCorrectForDisplay(display, IntPoint{0, 0}, nullptr);
    // Both ways of taking the result are tried, in place and into a buffer of the caller's. That
    // buffer has just 16 bytes, so a single copied row would overrun it.
    adapter->ColorCorrectForDisplay(display, IntPoint{0, 0}, packed.data());
    EXPECT_TRUE(host->Served(kMsgColorCorrect).empty());
    EXPECT_EQ(row, std::vector<unsigned char>(64, 7));
    EXPECT_EQ(packed, std::vector<unsigned char>(16, 1));
}

TEST_F(RemoteHostAdapterTest, ColoursConvertThroughThePluginUnlessTheSpacesAgree) {
    Describe();
    const short grey[4] = {5, 6, 7, 8};
    short out[4] = {};
    // Equal spaces are a plain copy that needs no plug-in.
    adapter->ConvertColor(kColorSpaceGray, grey, kColorSpaceGray, out);
    EXPECT_EQ(std::vector<short>(out, out + 4), std::vector<short>(grey, grey + 4));
    EXPECT_TRUE(host->Served(kMsgConvertColor).empty());
    const short rgb[4] = {-1, 0, 10, 20};  // the uint16 bits of 65535
    adapter->ConvertColor(kColorSpaceRGB, rgb, kColorSpaceCMYK, out);
    EXPECT_EQ(host->Served(kMsgConvertColor).size(), 1u);
    // The fake's answer is the input plus one in 16 unsigned bits: 65535 wraps to 0 and 20 becomes
    // 21. Read as signed or limited at the top, the first value would differ.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 21);

    KVImageBuffer tile(Rect(0, 0, 200, 100), 1, 4);
    std::memset(tile.data, 10, std::size_t(tile.rowBytes) * 100);
    adapter->ColorCorrectForDisplay(tile, IntPoint{-20, 30}, nullptr);
    auto corrections = host->Served(kMsgColorCorrect);
    ASSERT_EQ(corrections.size(), 1u);
    // The position of -20 reaches the plug-in as 0 while the width stays 200. The 30 is kept, so
    // the rows run from 30 to 130.
    EXPECT_EQ(corrections[0].rect, Rect(0, 30, 200, 130));
    EXPECT_EQ(tile.data[0], 245);
    EXPECT_EQ(tile.data[3], 10) << "alpha stays";

    std::vector<unsigned char> display(200 * 4 * 100, 1);
    adapter->ColorCorrectForDisplay(tile, IntPoint{0, 0}, display.data());
    EXPECT_EQ(display[0], 245);
    EXPECT_EQ(display[3], 10);

    // A conversion the host refused changes nothing.
    host->correctResult = 3;
    adapter->ColorCorrectForDisplay(tile, IntPoint{0, 0}, nullptr);
    EXPECT_EQ(tile.data[0], 245);

    // Larger than the 3 MiB segment: a new name, reopened once.
    host->correctResult = 0;
    // 1000 by 1000 pixels of 4 bytes are 4,000,000 bytes, and 3 MiB are 3,145,728.
    KVImageBuffer big(Rect(0, 0, 1000, 1000), 1, 4);
    adapter->ColorCorrectForDisplay(big, IntPoint{0, 0}, nullptr);
    adapter->ColorCorrectForDisplay(big, IntPoint{0, 0}, nullptr);
    corrections = host->Served(kMsgColorCorrect);
    // Three requests came before: in place, into the display buffer, and the refused one. The
    // large tile's two calls are therefore numbers 3 and 4.
    ASSERT_EQ(corrections.size(), 5u);
    EXPECT_EQ(corrections[3].segment, "CCOutBuffer" + proxy + "1");
    EXPECT_EQ(corrections[3].reopen, 1);
    EXPECT_EQ(corrections[4].segment, corrections[3].segment);
    EXPECT_EQ(corrections[4].reopen, 0);
}

TEST_F(RemoteHostAdapterTest, ProgressAndAbortAskThePlugin) {
    Describe();
    EXPECT_FALSE(adapter->IsAborted());
    adapter->SetProgress(0.4567);
    host->abort = true;
    adapter->SetProgress(0.25);
    EXPECT_TRUE(adapter->IsAborted());
    // Asking for the abort sends -1000 in place of a progress. Progress goes in thousandths, cut
    // off and not rounded: 0.4567 gives 456. The last question adds no fourth entry, because the
    // abort was already known from the answer to 250.
    EXPECT_EQ(host->progressDone, (std::vector<int>{-1000, 456, 250}));
}

// From OK or Cancel to the render message the plug-in serves nothing: no request may go out.
TEST_F(RemoteHostAdapterTest, NoRequestBetweenOkAndTheRenderMessage) {
    Describe();
    adapter->onOK();
    KVImageBuffer dest(host->imageRect, 1, 3);
    // The read is given up with an abort at once; sent to a plug-in that serves nothing, it would
    // block until the time-out.
    EXPECT_THROW(adapter->ReadInputPixels(dest), RenderAbortException);
    const short rgb[4] = {1, 2, 3, 4};
    short out[4];
    EXPECT_THROW(adapter->ConvertColor(kColorSpaceRGB, rgb, kColorSpaceLab, out),
                 RenderAbortException);
    // Progress is merely a report, so it is dropped without an exception.
    adapter->SetProgress(0.5);
    for (const int request : {kMsgReadScaledInputPixels, kMsgConvertColor, kMsgProgressAndAbort})
        EXPECT_TRUE(host->Served(request).empty()) << request;
    QSignalSpy render(adapter.get(), &IHostAdapter::RenderFiles);
    // The render message opens the link again: the same read that was refused above now succeeds.
    Deliver(msgRenderFiles{});
    ASSERT_EQ(render.count(), 1);
    EXPECT_EQ(render.at(0).at(0).value<QList<int>>(), QList<int>{1});
    EXPECT_EQ(adapter->ReadInputPixels(dest).Code(), 0);
}

TEST_F(RemoteHostAdapterTest, FailedPostsEndTheRunAsAFailureInsteadOfThrowing) {
    host->StopServing();
    // A full queue makes a post wait for the time-out, so a short one keeps the test quick.
    adapter->SetLinkTimeout(50);
    QSignalSpy exits(adapter.get(), &RemoteHostAdapter::linkLost);
    for (int i = 0; i < 10; ++i)
        adapter->onFinishedRendering(1, 0);  // nobody reads them: the queue fills
    // A lost report of a finished image does not end the run. OK and Cancel do, with one signal
    // each, since the plug-in would otherwise never learn the user's choice.
    EXPECT_EQ(exits.count(), 0);
    EXPECT_NO_THROW(adapter->onOK());
    EXPECT_EQ(exits.count(), 1);
    EXPECT_NO_THROW(adapter->onCancel());
    EXPECT_EQ(exits.count(), 2);
}

TEST_F(RemoteHostAdapterTest, ShowWindowThatCannotReadTheImageCancels) {
    Describe();
    host->sourceResult = -1;
    QSignalSpy shown(adapter.get(), &IHostAdapter::showUI);
    Deliver(msgShowUI{});
    EXPECT_EQ(shown.count(), 0);
    // The fake takes the cancel message on its own time, so the test has to wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->Served(kMsgCancel).size() == 1; }, 10000));
}

// Keep-alive: every handled message restarts the countdown; when it runs out the process
// ends with 0 after removing every name it holds.
TEST_F(RemoteHostAdapterTest, KeepAliveEndsTheProcessAfterSilenceAndCleansUp) {
    Describe();
    Deliver(msgKeepAlive{kMsgKeepAlive, 1});
    // Three pauses of 600 ms add up to 1.8 s, well past the one second of the countdown, though no
    // single pause reaches it. Without the restart the exit would come during the second.
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(600);
        Deliver(msgSessionInfo{});
        EXPECT_EQ(exitStatus, -1) << "a message restarts the countdown";
    }
    // The long bound is for a slow machine; the exit is due about a second after the last message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exitStatus == 0; }, 20000)) << exitStatus;
    EXPECT_TRUE(ShmNamesWith(proxy).empty());
    EXPECT_TRUE(ShmNamesWith("kvipcreq" + proxy + std::to_string(pid)).empty())
        << "the plug-in's queues were handed over";
}

TEST_F(RemoteHostAdapterTest, KeepAliveOfZeroSecondsArmsNothing) {
    Deliver(msgKeepAlive{kMsgKeepAlive, 1});
    // The zero also takes back the one-second countdown set just before, or the exit would fall
    // within the 1.5 s wait.
    Deliver(msgKeepAlive{kMsgKeepAlive, 0});
    QTest::qWait(1500);
    EXPECT_EQ(exitStatus, -1);
}

// A process that waits until it is killed: the plug-in's stand-in.
pid_t PausedChild() {
    // The child is a copy of a running Qt program, so it does nothing but wait. It leaves by
    // _exit, which skips the exit handlers and buffers copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    // The caller has to kill the child and also wait for it: until it is reaped, its process
    // number still counts as existing.
    return child;
}

// The plug-in's process ends while the window is shown: within the watchdog's time the
// adapter aborts, removes every name, tells the user in a box and, once it is closed, ends
// the run as failed.
TEST(RemoteHostWatchdog, PluginGoneAbortsCleansUpAndEndsAsAFailure) {
    // Forked before the fake and the adapter exist, so the child holds no copy of their segments
    // or queues.
    const pid_t child = PausedChild();
    const std::string proxy = "4" + std::to_string(::getpid());
    QWidget window;
    // The visible window matters: with one shown the user is told in a box, without one the run
    // ends straight away, as in the next test.
    window.show();
    auto host = std::make_unique<FakePluginHost>(proxy, int(child));
    auto adapter = std::make_unique<RemoteHostAdapter>(QString::fromStdString(proxy), int(child));
    host->Connect();
    host->Post(msgKeepAlive{kMsgKeepAlive, 0});
    // The plug-in sends nothing for over three seconds while its process lives. Silence alone must
    // not count as its end.
    QTest::qWait(3300);
    EXPECT_FALSE(adapter->HostAborted()) << "silent but alive";
    // The fake lives in this process and would go on answering after the child's death, so it is
    // stopped by hand.
    host->StopServing();
    host->endpoint.Outgoing().owner = false;  // its queues stay behind, as after a crash
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    QSignalSpy lost(adapter.get(), &RemoteHostAdapter::linkLost);
    QSignalSpy exits(adapter.get(), &IHostAdapter::exitApplication);
    ASSERT_TRUE(QTest::qWaitFor([&] { return adapter->HostAborted(); }, 10000));
    EXPECT_TRUE(adapter->IsAborted());
    EXPECT_TRUE(ShmNamesWith(proxy).empty());
    QMessageBox* box = nullptr;
    // The box is looked up by its object name among the application's top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "RemoteHostWatchdogBox")
            box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "An unexpected error has occurred.  The filter will now exit.");
    EXPECT_EQ(lost.count(), 0) << "the box is answered first";
    box->done(QMessageBox::Ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; })) << lost.count();
    // The failed end is reported by linkLost alone; exitApplication stays silent, so the two ways
    // out cannot be confused.
    EXPECT_EQ(exits.count(), 0);
    adapter.reset();
    host.reset();
    EXPECT_TRUE(ShmNamesWith(proxy).empty());
}

// A request of a render finds the plug-in gone at once, not after the link's time-out: the
// render is aborted from then on and, with no window shown, the run ends as failed without a
// box nobody would see.
TEST(RemoteHostWatchdog, ARenderNoticesADeadPluginAtItsNextRequest) {
    const pid_t child = PausedChild();
    const std::string proxy = "5" + std::to_string(::getpid());
    auto host = std::make_unique<FakePluginHost>(proxy, int(child));
    auto adapter = std::make_unique<RemoteHostAdapter>(QString::fromStdString(proxy), int(child));
    host->Connect();
    host->StopServing();
    QSignalSpy lost(adapter.get(), &RemoteHostAdapter::linkLost);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    QElapsedTimer clock;
    clock.start();
    // The caller of a progress report gets no exception; it learns of the loss from IsAborted
    // afterwards.
    EXPECT_NO_THROW(adapter->SetProgress(0.25));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(adapter->IsAborted());
    EXPECT_TRUE(adapter->PluginGone());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; }, 2000));
    // No window was shown in this test, so no box may appear, not even after the loss was
    // reported.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), "RemoteHostWatchdogBox");
    adapter.reset();
    host.reset();
    EXPECT_TRUE(ShmNamesWith(proxy).empty());
}

}  // namespace
}  // namespace pigmora
