/*
 * Checks compositing a top image over a bottom one in integer arithmetic, with full scale 255 for
 * 8 bit and 32768 for 16 bit. With at and ab as the two alphas, the expected result is wb = ab *
 * (max - at) / max, aout = at + wb and colour (wb * b + at * t) / aout, with truncating divisions.
 * Where aout is 0 the destination keeps its colour. A bottom without alpha is interpolated towards
 * the top instead, and the destination's alpha is left as it was. Typed tests repeat the rules on
 * layout, clipping and in-place use for both channel types.
 */
#include <gtest/gtest.h>

#include <string>

#include "image/ImageImpl.h"
#include "image/Pixel.h"
#include "imageops/CompositeImagesOver.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

// One-pixel RGBA image holding (c, c, c, a), alpha at the end or at the front.
template <typename T>
Image<T> OnePixel(int color, int alpha, bool alphaLast = true, bool hasAlpha = true) {
    Image<T> image(PixelFormat(kColorSpaceRGB, 3, hasAlpha, 1, alphaLast ? 1 : 0),
                   Rect(0, 0, 1, 1));
    // The pixel is laid over the image's own memory, so the writes below land in the image that is
    // returned.
    Pixel<T> p(image.format, image.Data());
    p.FillColor(T(color));
    if (hasAlpha)
        *p.Alpha() = T(alpha);
    return image;
}

TEST(CompositeImagesOverTest, EightBitWorkedCases) {
    // at and ab are the top and bottom alphas, t and b their colours, before the destination's old
    // colour, and the last two the expected result. In the last case wb = 128 * 191 / 255 = 95,
    // aout = 64 + 95 = 159 and the colour is 16950 / 159 = 106.
    struct Case {
        int at, ab, t, b, before;
        int color, alpha;
    } cases[] = {
        {128, 255, 200, 100, 7, 150, 255},  // wb = 127, aout = 255
        {0, 0, 200, 100, 77, 77, 0},        // nothing anywhere: colour kept
        {0, 50, 200, 100, 77, 100, 50},     // transparent top: the bottom
        {255, 10, 200, 100, 77, 200, 255},  // opaque top: the top
        {1, 0, 200, 100, 77, 200, 1},       // the top alone, however faint
        {64, 128, 250, 10, 0, (95 * 10 + 64 * 250) / 159, 159},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.at) + ", ab " + std::to_string(c.ab));
        auto top = OnePixel<unsigned char>(c.t, c.at);
        auto bottom = OnePixel<unsigned char>(c.b, c.ab);
        // The old alpha 33 matches none of the expected alphas, so every case shows that alpha is
        // written, even when the result is empty.
        auto dest = OnePixel<unsigned char>(c.before, 33);
        CompositeImagesOver(Rect(0, 0, 1, 1), top, bottom, dest);
        const unsigned char* d = dest.Data();
        EXPECT_EQ(d[0], c.color);
        EXPECT_EQ(d[2], c.color);
        EXPECT_EQ(d[3], c.alpha);
    }
}

// Every (top alpha, bottom alpha) pair against the plain formula and against the pixel rule
// that shares the table.
TEST(CompositeImagesOverTest, EightBitAllAlphaPairsMatchFormulaAndPixelRule) {
    const Rect r(0, 0, 256, 256);
    const PixelFormat f = PixelFormat::RGBA();
    // Top alpha is the column and bottom alpha the row, so the 256 x 256 image holds each pair of
    // alphas once.
    auto top = test::MakeImage<unsigned char>(
        f, r, [](int x, int, int c) { return c == 3 ? x : (37 * x + 11 * c) % 256; });
    auto bottom = test::MakeImage<unsigned char>(
        f, r, [](int, int y, int c) { return c == 3 ? y : (53 * y + 29 * c + 5) % 256; });
    Image<unsigned char> dest(f, r);
    // The 9 must survive at (0, 0) alone, the one pair whose aout is 0.
    dest.Fill(9);
    CompositeImagesOver(r, *top, *bottom, dest);
    // Counting mismatches gives one failure message instead of one for each of up to 65536 pixels.
    int mismatches = 0;
    for (int at = 0; at < 256; ++at) {
        for (int ab = 0; ab < 256; ++ab) {
            const unsigned char* t = top->PixelPointer(at, ab);
            const unsigned char* b = bottom->PixelPointer(at, ab);
            const unsigned char* d = dest.PixelPointer(at, ab);
            // wb is truncated before it enters aout, and the colour is divided by that truncated
            // sum. Rounding at either step would change some of the expected bytes.
            const int wb = ab * (255 - at) / 255, aout = at + wb;
            Pixel<unsigned char> viaPixel(f);
            viaPixel.Fill(9);
            viaPixel.CompositeOver(Pixel<unsigned char>(f, const_cast<unsigned char*>(t)),
                                   Pixel<unsigned char>(f, const_cast<unsigned char*>(b)));
            for (int c = 0; c < 3; ++c) {
                const int expected = aout > 0 ? (wb * b[c] + at * t[c]) / aout : 9;
                mismatches += d[c] != expected;
                mismatches += d[c] != viaPixel[c];
            }
            mismatches += d[3] != aout;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(CompositeImagesOverTest, SixteenBitWithoutBottomAlphaTruncatesTowardZero) {
    const PixelFormat rgb = PixelFormat::RGB();
    // The expected value is b + (t - b) * at / 32768, with the quotient truncated toward zero. In
    // the second case a shift that rounds down would turn -49.5 into -50 and give 50 instead of
    // 51.
    struct Case {
        int t, b, at, expected;
    } cases[] = {
        {0, 100, 16384, 50},
        {1, 100, 16384, 51},  // -99 * 16384 / 32768 = -49.5 -> -49
        {32768, 0, 32768, 32768},
        {500, 100, 0, 100},
    };
    for (const Case& c : cases) {
        auto top = OnePixel<unsigned short>(c.t, c.at);
        Image<unsigned short> bottom(rgb, Rect(0, 0, 1, 1));
        bottom.Fill(static_cast<unsigned short>(c.b));
        // The bottom image is also the destination, so this covers the in-place form too.
        CompositeImagesOver(Rect(0, 0, 1, 1), top, bottom, bottom);
        EXPECT_EQ(bottom.Data()[1], c.expected) << "t " << c.t << " at " << c.at;
    }
    // The alpha element of a destination that has one is left alone.
    auto top = OnePixel<unsigned short>(0, 16384);
    Image<unsigned short> bottom(rgb, Rect(0, 0, 1, 1));
    bottom.Fill(100);
    auto dest = OnePixel<unsigned short>(5, 1234);
    CompositeImagesOver(Rect(0, 0, 1, 1), top, bottom, dest);
    EXPECT_EQ(dest.Data()[0], 50);
    EXPECT_EQ(dest.Data()[3], 1234);
}

TEST(CompositeImagesOverTest, SixteenBitWithBottomAlphaMatchesFormula) {
    // The rect does not start at the origin, so a mix-up of image coordinates and memory offsets
    // would show. PixelPointer takes image coordinates, which makes (2, 3) the first pixel.
    const Rect r(2, 3, 19, 14);
    const PixelFormat f = PixelFormat::RGBA();
    auto top = test::MakeNoise<unsigned short>(f, r, 4);
    auto bottom = test::MakeNoise<unsigned short>(f, r, 5);
    // Include both extremes of the top alpha and an empty result.
    top->PixelPointer(2, 3)[3] = 0;
    bottom->PixelPointer(2, 3)[3] = 0;
    top->PixelPointer(3, 3)[3] = 32768;
    auto dest = test::MakeImage<unsigned short>(f, r, [](int, int, int) { return 321; });
    CompositeImagesOver(r, *top, *bottom, *dest);
    int mismatches = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            const unsigned short* t = top->PixelPointer(x, y);
            const unsigned short* b = bottom->PixelPointer(x, y);
            const unsigned short* d = dest->PixelPointer(x, y);
            // Computed in 64 bits because the product of two 16-bit values can exceed the range of
            // int.
            const long long wb = b[3] * (32768LL - t[3]) / 32768, aout = t[3] + wb;
            for (int c = 0; c < 3; ++c) {
                const long long expected =
                    aout > 0 ? (wb * b[c] + t[3] * (long long)t[c]) / aout : 321;
                mismatches += d[c] != expected;
            }
            mismatches += d[3] != aout;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Confirms that the pixel with both alphas 0 kept its old colour.
    EXPECT_EQ(dest->PixelPointer(2, 3)[0], 321);
}

template <typename T>
class CompositeImagesOverTypedTest : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(CompositeImagesOverTypedTest, ChannelTypes);

TYPED_TEST(CompositeImagesOverTypedTest, InPlaceEqualsSeparateDestination) {
    using T = TypeParam;
    const Rect r(0, 0, 13, 9);
    const PixelFormat f = PixelFormat::RGBA();
    auto top = test::MakeNoise<T>(f, r, 1);
    auto bottom = test::MakeNoise<T>(f, r, 2);
    // The same seed as bottom gives the same noise, so inPlace starts as a copy of it and bottom
    // stays intact for the separate run.
    auto inPlace = test::MakeNoise<T>(f, r, 2);
    Image<T> separate(f, r);
    separate.Fill(0);
    CompositeImagesOver(r, *top, *bottom, separate);
    CompositeImagesOver(r, *top, *inPlace, *inPlace);
    EXPECT_TRUE(test::SamePixels(separate, *inPlace));
}

TYPED_TEST(CompositeImagesOverTypedTest, CellsGiveTheSameBytesAsTheWholeRect) {
    using T = TypeParam;
    const Rect r(3, -4, 22, 9);
    const PixelFormat f = PixelFormat::RGBA();
    auto top = test::MakeNoise<T>(f, r, 6);
    auto whole = test::MakeNoise<T>(f, r, 7);
    auto cells = test::MakeNoise<T>(f, r, 7);
    CompositeImagesOver(r, *top, *whole, *whole);
    // The cells must cover the rect without overlapping: in place, a pixel visited twice would
    // have the top laid over it twice.
    for (const Rect& cell : r.SplitIntoCells(5))
        CompositeImagesOver(cell, *top, *cells, *cells);
    EXPECT_TRUE(test::SamePixels(*whole, *cells));
}

TYPED_TEST(CompositeImagesOverTypedTest, AlphaFoundThroughEachImagesOwnLayout) {
    using T = TypeParam;
    const int max = sizeof(T) == 1 ? 255 : 32768;
    // Top with alpha first, bottom with alpha last, destination with alpha first.
    auto top = OnePixel<T>(max, max / 2, false);
    auto bottom = OnePixel<T>(0, max, true);
    auto dest = OnePixel<T>(0, 0, false);
    CompositeImagesOver(Rect(0, 0, 1, 1), top, bottom, dest);
    const T* d = dest.Data();
    // For 8 bit at = 127, wb = 128 and aout = 255, so the colour is 127. For 16 bit at = wb =
    // 16384 and the colour is 16384. The black bottom adds nothing to the sum.
    const int at = max / 2, wb = max * (max - at) / max, aout = at + wb;
    EXPECT_EQ(d[0], aout);
    EXPECT_EQ(d[1], at * max / aout);
    EXPECT_EQ(d[3], at * max / aout);
}

TYPED_TEST(CompositeImagesOverTypedTest, WritesOnlyTheRectClippedToTheImages) {
    using T = TypeParam;
    const PixelFormat f = PixelFormat::RGBA();
    const Rect whole(0, 0, 8, 6);
    auto top = test::MakeImage<T>(f, whole, [](int, int, int c) { return c == 3 ? 200 : 100; });
    // Two columns narrower than the other images, so the bottom image is what limits x to 5.
    auto bottom = test::MakeImage<T>(f, Rect(0, 0, 6, 6), [](int, int, int) { return 50; });
    auto dest = test::MakeImage<T>(f, whole, [](int, int, int) { return 7; });
    auto before = test::MakeImage<T>(f, whole, [](int, int, int) { return 7; });
    // Reaches past the bottom image and past every image: only x 2..5, y 1..3 can be written.
    CompositeImagesOver(Rect(2, 1, 20, 4), *top, *bottom, *dest);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            const T* d = dest->PixelPointer(x, y);
            if (inside) {
                // Asks only for a change; in 8 bit, for example, wb = 10 and aout = 210 give 20500
                // / 210 = 97.
                EXPECT_NE(d[0], 7) << x << "," << y;
            } else {
                EXPECT_EQ(d[0], 7) << x << "," << y;
                EXPECT_EQ(d[3], 7) << x << "," << y;
            }
        }
    }
    // x0 equals x1, so the rect is empty and nothing may be written.
    CompositeImagesOver(Rect(3, 3, 3, 5), *top, *bottom, *before);
    EXPECT_EQ(before->PixelPointer(3, 3)[0], 7);
}

TYPED_TEST(CompositeImagesOverTypedTest, TopWithoutAlphaCountsAsOpaque) {
    using T = TypeParam;
    // The alpha argument 0 is not stored, since this image has no alpha channel; the result must
    // still be fully opaque.
    auto top = OnePixel<T>(90, 0, true, false);
    auto bottom = OnePixel<T>(10, 20, true);
    CompositeImagesOver(Rect(0, 0, 1, 1), top, bottom, bottom);
    EXPECT_EQ(bottom.Data()[0], 90);
    EXPECT_EQ(bottom.Data()[3], sizeof(T) == 1 ? 255 : 32768);
}

}  // namespace
}  // namespace pigmora
