// The application's pixel, mask, output and display requests as the plug-in serves them, and
// the requests it refuses before any pixel moves.
#include <functional>

#include "ipc/SharedBuffer.h"
#include "tests/plugin/PluginFixture.h"

namespace pigmora::test {
namespace {

class PixelRequestsTest : public PluginFixture {
protected:
    // Rows are packed, so the stride follows from the rectangle: 4 pixels of 3 channels at 2 bytes
    // give 24. Fields not set here, subsampling among them, keep the message's defaults.
    msgReadScaledInputPixels ReadRequest(const SharedBuffer& segment, int bpc, int channels,
                                         Rect r) {
        msgReadScaledInputPixels q;
        q.rect = WireRect::From(r);
        q.bytesPerChannel = bpc;
        q.channels = channels;
        q.rowBytes = r.Width() * bpc * channels;
        CopyNameToField(segment.name, q.segmentName);
        return q;
    }
    // Four channels mean three colours plus transparency; with three, hasAlpha stays 0 and the
    // segment holds colours alone.
    msgWriteOutputPixels WriteRequest(const SharedBuffer& segment, int bpc, int channels, Rect r) {
        msgWriteOutputPixels q;
        q.rect = WireRect::From(r);
        q.bytesPerChannel = bpc;
        q.channels = channels;
        q.colorChannels = 3;
        q.hasAlpha = channels == 4;
        q.rowBytes = r.Width() * bpc * channels;
        CopyNameToField(segment.name, q.segmentName);
        return q;
    }
};

TEST_F(PixelRequestsTest, SourceRowsArriveAsTheHostHoldsThemOrConvertedTo8Bit) {
    MakeDocument(8, 6, 2, false);
    // 16-bit samples run from 0 to 32768, so these two are full and half intensity, whose 8-bit
    // forms are checked below.
    SetPixel(2, 1, 0, 32768);
    SetPixel(2, 1, 1, 16384);
    const Rect r(1, 1, 5, 4);
    // 4 x 3 pixels at 6 bytes, three channels of two bytes each: 72 bytes.
    SharedBuffer segment("In", g->name, r.Width() * r.Height() * 6);
    auto q = ReadRequest(segment, 2, 3, r);
    EXPECT_EQ((Serve<msgReadScaledInputPixelsResponse>(q).value), 0);
    const auto* v = reinterpret_cast<const std::uint16_t*>(segment.data());
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(v[((y - r.y0) * r.Width() + (x - r.x0)) * 3 + c], Pixel(x, y, c));

    // The same segment serves again. At one byte per channel a row needs 12 bytes, so the answer
    // fills the first 36.
    q = ReadRequest(segment, 1, 3, r);
    q.convertTo8Bit = 1;
    EXPECT_EQ((Serve<msgReadScaledInputPixelsResponse>(q).value), 0);
    const auto* b = reinterpret_cast<const std::uint8_t*>(segment.data());
    EXPECT_EQ(b[3], 255);  // pixel (2, 1)
    // (16384 * 255 + 16384) >> 15 is exactly 128; adding 16384, half the divisor, rounds to
    // nearest.
    EXPECT_EQ(b[4], 128);
    // Pixel (1, 1) holds 48, which rounds to 0 in 8 bits. The 16-bit read left a nonzero low byte
    // here, so 0 also shows that the byte was rewritten.
    EXPECT_EQ(b[0], (Pixel(1, 1, 0) * 255 + 16384) >> 15);
}

TEST_F(PixelRequestsTest, ColoursOnALayerKeepItsTransparencyAndWholePixelsReplaceIt) {
    MakeDocument(8, 6, 1, true);
    const Rect r(2, 2, 6, 5);
    for (const int channels : {3, 4}) {
        // Made anew in each round, since the previous round's write changed the pixels that
        // Value() is compared with.
        MakeDocument(8, 6, 1, true);
        SharedBuffer segment("OutData", g->name, r.Width() * r.Height() * channels);
        std::memset(segment.data(), 7, segment.mappedSize());
        auto q = WriteRequest(segment, 1, channels, r);
        q.reopen = 1;  // the same name over a new segment
        EXPECT_EQ((Serve<msgWriteOutputPixelsResponse>(q).value), 0);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // Rectangles are half-open: x1 and y1 lie just outside, so the rows and columns
                // next to the rectangle are checked for stray writes.
                const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                EXPECT_EQ(Pixel(x, y, 0), inside ? 7 : Value(x, y, 0, 1));
                // Plane 3 is the transparency. Three channels carry none, so the layer keeps its
                // old value even inside the rectangle; four replace it with 7.
                EXPECT_EQ(Pixel(x, y, 3), inside && channels == 4 ? 7 : Value(x, y, 3, 1));
            }
    }
}

TEST_F(PixelRequestsTest, TheMaskArrivesInTheAskedDepth) {
    MakeDocument(8, 6, 2, false);
    // The mask is put in place directly, without a selection being read: 16-bit like the document,
    // one channel.
    g->maskBuffer = std::make_unique<KVImageBuffer>(Rect(0, 0, 8, 6), 2, 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            *reinterpret_cast<std::uint16_t*>(g->maskBuffer->PixelAddress(x, y)) =
                std::uint16_t(x == 3 ? 32768 : 16384);
    SharedBuffer segment("MaskBuffer", g->name, 8 * 6);
    msgReadScaledMaskPixels q;
    q.rect = WireRect::From(Rect(0, 0, 8, 6));
    q.bytesPerChannel = 1;
    // One byte per pixel although the mask holds two, so the answer has to be converted on the
    // way.
    q.rowBytes = 8;
    CopyNameToField(segment.name, q.segmentName);
    auto answer = Serve<msgReadScaledMaskPixelsResponse>(q);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.delivered, 1);
    EXPECT_EQ(std::uint8_t(segment.data()[3]), 255);
    EXPECT_EQ(std::uint8_t(segment.data()[4]), 128);
    // The flag wins over the mask that is still held: nothing is delivered.
    q.noMask = 1;
    answer = Serve<msgReadScaledMaskPixelsResponse>(q);
    EXPECT_EQ(answer.delivered, 0);
}

TEST_F(PixelRequestsTest, DisplayColoursComeBackInPlaceOrPackedWithAlpha) {
    const Rect r(0, 0, 5, 2);
    SharedBuffer source("CCOutBuffer", g->name, 5 * 2 * 4);
    SharedBuffer target("CCInBuffer", g->name, 5 * 2 * 4);
    // Each byte holds its own index, so a target byte tells which source byte it came from. Pixel
    // 4 of the first row is 16, 17, 18, 19.
    for (std::size_t i = 0; i < source.mappedSize(); ++i)
        source.data()[i] = char(i);
    msgColorCorrect q;
    q.rect = WireRect::From(r);
    q.rowBytes = 20;
    q.bytesPerChannel = 1;
    q.channels = 4;
    q.pixelBytes = 4;
    q.colorChannels = 3;
    q.hasAlpha = 1;
    CopyNameToField(source.name, q.sourceName);
    CopyNameToField(target.name, q.destinationName);
    EXPECT_EQ((Serve<msgColorCorrectResponse>(q).value), 0);
    // The stand-in display is the identity: B, G, R and the source's alpha.
    EXPECT_EQ(std::uint8_t(target.data()[4 * 4 + 0]), 18);
    EXPECT_EQ(std::uint8_t(target.data()[4 * 4 + 1]), 17);
    EXPECT_EQ(std::uint8_t(target.data()[4 * 4 + 2]), 16);
    EXPECT_EQ(std::uint8_t(target.data()[4 * 4 + 3]), 19);
    // In place, the result goes back into the source segment in its own channel order: byte 0
    // stays 0, where a swap to B, G, R would put 2. The alpha byte, changed to 99 first, must
    // survive.
    q.inPlace = 1;
    source.data()[3] = 99;
    EXPECT_EQ((Serve<msgColorCorrectResponse>(q).value), 0);
    EXPECT_EQ(source.data()[3], 99);
    EXPECT_EQ(source.data()[0], 0);
    // Both requests cover 5 x 2 pixels and share one display bitmap; the second makes no new one.
    EXPECT_EQ(g->DisplayBitmapsMade(), 1);
}

// Each case spoils one field of a request that is served when left alone; the spoiled one is
// answered -1 and leaves the document and the segment as they were.
TEST_F(PixelRequestsTest, RequestsThatDoNotFitTheDocumentOrTheirSegmentAreRefused) {
    MakeDocument(8, 6, 1, true);
    const Rect r(1, 1, 7, 5);
    const int size = r.Width() * r.Height() * 4;
    // A full request needs 6 x 4 x 4 = 96 bytes. One segment is a byte short, and another has the
    // right size but carries a different link's name.
    SharedBuffer in("In", g->name, size), out("OutData", g->name, size),
        small("OutData", g->name, size - 1), other("In", "9" + g->name, size);
    std::memset(out.data(), 1, out.mappedSize());
    std::memset(small.data(), 1, small.mappedSize());
    const std::vector<std::uint8_t> document = host.pixels;
    struct Case {
        const char* what;
        std::function<void(msgReadScaledInputPixels&)> read;
        std::function<void(msgWriteOutputPixels&)> write;
    };
    // The row cases stay inside the document and fail on size alone: bottom 6 or top 0 gives 5
    // rows of 24 bytes, 120 against a segment of 96. The stride cases ask for 23 and 20 bytes
    // where a row takes 24.
    const std::vector<Case> cases = {
        {"depth", [](auto& q) { q.bytesPerChannel = 2; }, [](auto& q) { q.bytesPerChannel = 2; }},
        {"channels", [](auto& q) { q.channels = 3; }, [](auto& q) { q.channels = 2; }},
        {"row stride", [](auto& q) { q.rowBytes -= 1; }, [](auto& q) { q.rowBytes -= 4; }},
        {"rows past the segment", [](auto& q) { q.rect.bottom += 1; },
         [](auto& q) { q.rect.top -= 1; }},
        {"inverted", [](auto& q) { std::swap(q.rect.left, q.rect.right); },
         [](auto& q) { std::swap(q.rect.top, q.rect.bottom); }},
        {"no digits", [](auto& q) { q.segmentName[std::strlen(q.segmentName) - 1] = 'x'; },
         [](auto& q) { std::strcat(q.segmentName, "/"); }},
        {"another link", [&](auto& q) { CopyNameToField(other.name, q.segmentName); },
         [&](auto& q) { CopyNameToField(in.name, q.segmentName); }},
        {"no subsampling, a smaller segment", [](auto& q) { q.subsampling = 0; },
         [&](auto& q) { CopyNameToField(small.name, q.segmentName); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(in.data(), 0, in.mappedSize());
        auto read = ReadRequest(in, 1, 4, r);
        c.read(read);
        EXPECT_EQ((Serve<msgReadScaledInputPixelsResponse>(read).value), -1);
        // The segment was zeroed before the request, so a single delivered nonzero byte would
        // lower the count.
        EXPECT_EQ(std::count(in.data(), in.data() + in.mappedSize(), 0), size);
        auto write = WriteRequest(out, 1, 4, r);
        c.write(write);
        EXPECT_EQ((Serve<msgWriteOutputPixelsResponse>(write).value), -1);
        EXPECT_EQ(host.pixels, document);
    }
    // The control: the unspoiled requests pass, so the refusals above come from the spoiled fields
    // and not from the setup.
    EXPECT_EQ((Serve<msgReadScaledInputPixelsResponse>(ReadRequest(in, 1, 4, r)).value), 0);
    EXPECT_EQ((Serve<msgWriteOutputPixelsResponse>(WriteRequest(out, 1, 4, r)).value), 0);
    EXPECT_NE(host.pixels, document);
}

TEST_F(PixelRequestsTest, MaskAndDisplayRequestsOutsideTheirLayoutAreRefused) {
    g->maskBuffer = std::make_unique<KVImageBuffer>(Rect(0, 0, 8, 6), 1, 1);
    // 48 bytes fit the 8 x 6 mask and 40 fit 5 x 2 pixels of 4 bytes; the target is one byte short
    // on purpose.
    SharedBuffer mask("MaskBuffer", g->name, 48), source("CCOutBuffer", g->name, 40),
        target("CCInBuffer", g->name, 39);
    msgReadScaledMaskPixels m;
    m.rect = WireRect::From(Rect(0, 0, 8, 6));
    m.bytesPerChannel = 2;  // an 8-bit document's mask
    m.rowBytes = 16;
    CopyNameToField(mask.name, m.segmentName);
    auto answer = Serve<msgReadScaledMaskPixelsResponse>(m);
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.delivered, 0);
    m.bytesPerChannel = 1;
    m.rowBytes = 8;
    // Now the depth and stride are right, but the named segment belongs to display requests and
    // holds 40 bytes where the mask needs 48.
    CopyNameToField(source.name, m.segmentName);
    EXPECT_EQ((Serve<msgReadScaledMaskPixelsResponse>(m).result), -1);

    msgColorCorrect q;
    q.rect = WireRect::From(Rect(0, 0, 5, 2));
    q.rowBytes = 20;
    q.bytesPerChannel = 1;
    q.channels = 4;
    q.pixelBytes = 4;
    q.colorChannels = 3;
    CopyNameToField(source.name, q.sourceName);
    CopyNameToField(target.name, q.destinationName);
    EXPECT_EQ((Serve<msgColorCorrectResponse>(q).value), -1);  // 39 bytes hold no 5 x 2 x 4
    // In place the target is not written, so its missing byte no longer matters and the same
    // request is served.
    q.inPlace = 1;
    EXPECT_EQ((Serve<msgColorCorrectResponse>(q).value), 0);
    for (auto spoil : std::vector<std::function<void(msgColorCorrect&)>>{
             [](auto& c) { c.bytesPerChannel = 2; }, [](auto& c) { c.pixelBytes = 3; },
             [](auto& c) { c.rect.bottom = 3; }}) {
        // A fresh copy for each case keeps one spoiled field from carrying over into the next.
        // Three rows of 20 bytes, for instance, overrun the 40-byte source.
        msgColorCorrect bad = q;
        spoil(bad);
        EXPECT_EQ((Serve<msgColorCorrectResponse>(bad).value), -1);
    }
}

}  // namespace
}  // namespace pigmora::test
