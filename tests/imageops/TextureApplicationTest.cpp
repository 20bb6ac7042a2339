/*
 * Checks four passes that put texture into an image: the sketch and colour pencil passes, the
 * grain pass and the multiply blend. Most expected values come from small formulas written out
 * here, such as SketchAlpha and PencilComponent, and are compared exactly, so rounding and the
 * order of operations matter. Every typed test runs at 8 bits, with 255 as the top value, and at
 * 16 bits, with 32768. Other tests cover how a texture or second image is read beyond its edges,
 * the handling of straight and premultiplied alpha, progress reports and aborts.
 */
#include "imageops/TextureApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"

namespace pigmora {
namespace {

// Keeps every reported fraction in order, so tests can check both how many reports came and their
// values.
struct RecordingSink : ProgressUpdateSink {
    std::vector<double> updates;
    void Update(double fraction) override { updates.push_back(fraction); }
};

// Asks for an abort from the very first check, so a pass has no chance to finish a row.
struct AbortAtOnce : AbortTester {
    bool IsAborted() override { return true; }
};

// The 16-bit range tops out at 32768, not 65535, which is why the formulas can divide by full
// range with a shift of 15.
template <typename T>
constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;

// Three colour channels with alpha stored last and the straight flag off, so passes that need
// straight colour must divide by alpha first.
const PixelFormat kPremultiplied(kColorSpaceRGB, 3, true, 0, 1);

// The values are in storage order, one for each channel of the format, and the vector must hold at
// least totalChannels of them.
template <typename T>
Image<T> Solid(const PixelFormat& format, const Rect& rect, std::vector<int> values) {
    Image<T> image(format, rect);
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x)
            for (int c = 0; c < format.totalChannels; ++c)
                image.PixelPointer(x, y)[c] = T(values[c]);
    return image;
}

template <typename T>
SingleChannelImage<T> Flat(const Rect& rect, int value) {
    SingleChannelImage<T> image(rect);
    image.Fill(T(value));
    return image;
}

// Collects the components row by row using only the image's width, so padding at the end of a row
// never takes part in a comparison.
template <typename T>
std::vector<T> Bytes(const Image<T>& image) {
    std::vector<T> out;
    const Rect& r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        const T* p = image.PixelPointer(r.x0, y);
        out.insert(out.end(), p, p + r.Width() * image.pixelStep);
    }
    return out;
}

// The pencil alpha written out from its definition (straight alpha a, 16-bit texture n).
template <typename T>
int SketchAlpha(int a, int n, double k) {
    // Worked at 8 bits with a = 255 and n = 16384: q is 127, r is 255 and b is int(95.25 + 63.75)
    // = 159. Then t = 159 and u = 127 * 159 / 255 = 79, so the result goes from 159 at k = 0 to 79
    // at k = 1.
    const int max = kMax<T>;
    const bool eight = max == 255;
    // The 16-bit texture is rounded to 8 bits before it is inverted: 16384 becomes 128 and then q
    // = 127. Inverting first could round the other way.
    const int q = eight ? 255 - ((n * 255 + 16384) >> 15) : 32768 - n;
    int r;
    // A hard-light curve of a under q: below the middle the doubled product, from the middle on
    // its mirrored form, which reaches the top value when q does.
    if (eight)
        r = q < 127 ? 2 * a * q / 255 : 255 - (510 - 2 * a) * (255 - q) / 255;
    else
        r = q < 16384 ? (2 * a * q) >> 15 : 32768 - (((65536 - 2 * a) * (32768 - q)) >> 15);
    const int b = int(0.75 * q + 0.25 * r);
    const int t = eight ? a * b / 255 : (a * b) >> 15;
    const int u = eight ? q * t / 255 : (q * t) >> 15;
    // k moves from the alpha textured once (t) to the alpha multiplied by q a second time (u), so
    // a larger k deepens the texture.
    return int((1 - k) * t + k * u);
}

// Expected colour of one pencil channel: m is the straight image value and blend the other image's
// value. Even k = 0 changes the colour. At 8 bits with m = 85, o is 85, sl is 212 * 85 / 255 = 70,
// and the result is int(21.25 + 52.5) = 73.
template <typename T>
int PencilComponent(int m, int blend, double k) {
    const bool eight = kMax<T> == 255;
    // The blend value enters only here, mixed into m by k; at k = 0 the second image has no
    // influence at all.
    const int o = int((1 - k) * m + k * blend);
    int sl, sc;
    if (eight) {
        sl = m < 127 ? (m + 127) * o / 255 : 255 - (382 - m) * (255 - o) / 255;
        sc = 255 - (255 - m) * (255 - o) / 255;
    } else {
        sl = m < 16384 ? ((m + 16384) * o) >> 15 : 32768 - (((49152 - m) * (32768 - o)) >> 15);
        sc = 32768 - (((32768 - m) * (32768 - o)) >> 15);
    }
    // Moves from sl towards the screen value sc by at most 30 percent, scaled by k. The product is
    // rounded to float before the sum, and the tests compare exactly, so the casts matter.
    const int w = int(sl + float(float(sc - sl) * 0.3 * k));
    return int(0.25f * m + 0.75f * w);
}

// Divides a premultiplied value by its alpha, rounding to nearest, so a must not be 0. With c = 63
// and a = 127 at 8 bits this is (16065 + 63) / 127 = 126. The cap catches a colour larger than its
// alpha, and the 16-bit product, at most 2 to the power 30, fits an int.
template <typename T>
int Straight(int c, int a) {
    return std::min(kMax<T>, (c * kMax<T> + a / 2) / a);
}

template <typename T>
class TextureApplicationTest : public ::testing::Test {};
using Depths = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(TextureApplicationTest, Depths);

TYPED_TEST(TextureApplicationTest, SketchAlphaMatchesTheCurveAcrossThresholds) {
    using T = TypeParam;
    const int max = kMax<T>;
    // Texture values whose inverted 8-bit or 16-bit value sits on either side of the
    // hard-light threshold, and the extremes.
    const int textures[] = {0, 16384, 16385, 16383, 16320, 16448, 16256, 32768, 9000, 25000};
    const int alphas[] = {0, 1, max / 3, max / 2, max - 1, max};
    // This source has no alpha channel, so the result should be the curve alone, without a further
    // scale.
    const Image<T> noSource = Solid<T>(PixelFormat::RGB(), Rect(0, 0, 1, 1), {0, 0, 0});
    for (double k : {0.0, 0.35, 1.0}) {
        for (int n : textures) {
            Image<T> image(PixelFormat(kColorSpaceRGB, 3, true, 1, 1), Rect(0, 0, 6, 1));
            for (int x = 0; x < 6; ++x) {
                T* p = image.PixelPointer(x, 0);
                p[0] = p[1] = p[2] = T(alphas[x]);
                p[3] = T(alphas[x]);
            }
            // The texture covers just the first two pixels of the row. Being flat, it gives n
            // wherever the pass reads it.
            const auto texture = Flat<unsigned short>(Rect(-3, -3, 2, 2), n);
            DummyAbortTester abort;
            ApplyTextureToSketch<T>(image, texture, noSource, abort, nullptr, k);
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(image.PixelPointer(x, 0)[3], SketchAlpha<T>(alphas[x], n, k))
                    << "k " << k << " n " << n << " a " << alphas[x];
            }
        }
    }
    // Texture 0 keeps every alpha; texture max clears it.
    EXPECT_EQ(SketchAlpha<T>(max / 3, 0, 0.6), max / 3);
    EXPECT_EQ(SketchAlpha<T>(max / 3, 32768, 0.6), 0);
}

TYPED_TEST(TextureApplicationTest, SketchStraightensMirrorsTextureAndScalesBySource) {
    using T = TypeParam;
    const int max = kMax<T>;
    Image<T> image(kPremultiplied, Rect(0, 0, 5, 1));
    for (int x = 0; x < 5; ++x) {
        // The last pixel has alpha 0 but still carries colour, which tests the case where dividing
        // by alpha is impossible.
        const std::vector<int> v = {max / 4, max / 8, 0, x == 4 ? 0 : max / 2};
        for (int c = 0; c < 4; ++c)
            image.PixelPointer(x, 0)[c] = T(v[c]);
    }
    // Texture columns 0, 1, 2 hold max, 0, max: x = 3 mirrors to column 1, x = 4 to 0.
    SingleChannelImage<unsigned short> texture(Rect(0, 0, 3, 1));
    const unsigned short column[3] = {32768, 0, 32768};
    for (int x = 0; x < 3; ++x)
        *texture.ValuePointer(x, 0) = column[x];
    // A one-pixel alpha source covers every pixel by clamping.
    const Image<T> source = Solid<T>(PixelFormat::RGBA(), Rect(9, 9, 10, 10), {0, 0, 0, max / 2});
    DummyAbortTester abort;
    ApplyTextureToSketch<T>(image, texture, source, abort, nullptr, 0.5);
    EXPECT_EQ(image.format.straightAlpha, 1);
    const int half = max / 2;
    // The factor is 1 / 32768. The two depths multiply in a different order, and the expectation
    // follows each, because the product is truncated and compared exactly: 127 * (127 / 255) gives
    // 63.
    const T scaled = sizeof(T) == 1 ? T(float(half) * (float(half) / 255.0f))
                                    : T(float(half) * 3.0517578125e-05f * float(half));
    // Texture max clears the alpha at x = 0 and 2, texture 0 keeps it at x = 1 and 3, and at x = 4
    // the alpha was 0 from the start.
    const int wantAlpha[5] = {0, scaled, 0, scaled, 0};
    for (int x = 0; x < 5; ++x) {
        const T* p = image.PixelPointer(x, 0);
        EXPECT_EQ(p[3], wantAlpha[x]) << x;
        if (x < 4) {
            EXPECT_EQ(p[0], Straight<T>(max / 4, max / 2));
            EXPECT_EQ(p[1], Straight<T>(max / 8, max / 2));
        } else {
            EXPECT_EQ(p[0], max / 4);  // alpha 0 keeps its colour
            EXPECT_EQ(p[1], max / 8);
        }
    }
}

TYPED_TEST(TextureApplicationTest, GrainWeighsEachPixelAndRespectsStraightAlpha) {
    using T = TypeParam;
    const int max = kMax<T>;
    const Rect rect(2, 1, 7, 4);
    // The texture covers only the top-left part; its outside value is used elsewhere.
    SingleChannelImage<T> texture(Rect(2, 1, 5, 3));
    for (int y = 1; y < 3; ++y)
        for (int x = 2; x < 5; ++x)
            *texture.ValuePointer(x, y) = T(max * (x + y) / 9);
    texture.outsideValue = T(max / 4);
    for (int straight : {1, 0}) {
        const PixelFormat format(kColorSpaceRGB, 3, true, straight, 1);
        const std::vector<int> start = {max / 2, max / 3, max, max * 3 / 4};
        Image<T> image = Solid<T>(format, rect, start);
        DummyAbortTester abort;
        ApplyTextureGrain<T>(image, texture, 0.8f, 77, abort, nullptr);
        for (int y = rect.y0; y < rect.y1; ++y) {
            for (int x = rect.x0; x < rect.x1; ++x) {
                // The weight is multiplied by the amount in float and only then widened; doing it
                // all in double could tip a truncated result by one level.
                const double w = double(GrainWeight(77, x, y) * 0.8f);
                const double unit = sizeof(T) == 1 ? texture.ValueAt(x, y) / 255.0
                                                   : texture.ValueAt(x, y) / 32768.0;
                // Full texture gives a factor of 1 and leaves the pixel alone; darker texels pull
                // the factor down towards 1 - w.
                const double e = 1 + w * (unit - 1);
                const T* p = image.PixelPointer(x, y);
                for (int c = 0; c < 4; ++c) {
                    // With straight alpha only the alpha channel is scaled. With premultiplied
                    // alpha the colours must shrink by the same factor, or they would no longer
                    // match their alpha.
                    const T want = (straight && c < 3) ? T(start[c]) : T(start[c] * e);
                    EXPECT_EQ(p[c], want) << "straight " << straight << " at " << x << "," << y;
                }
            }
        }
    }
}

// A pixel's grain must not depend on the rect it is drawn in: tiles and bands that overlap
// would otherwise disagree, and the picture would change with the number of cores.
TYPED_TEST(TextureApplicationTest, GrainOfAPixelIsTheSameInEveryRectAroundIt) {
    using T = TypeParam;
    const int max = kMax<T>;
    // The texture covers the whole image, so its outside value plays no part and only the position
    // can affect the grain.
    const SingleChannelImage<T> texture = Flat<T>(Rect(-20, -20, 60, 60), T(max / 3));
    DummyAbortTester abort;
    Image<T> whole = Solid<T>(kPremultiplied, Rect(-10, -10, 40, 30), {max, max, max, max});
    ApplyTextureGrain<T>(whole, texture, 1.0f, 9, abort, nullptr);
    // An inner piece, a band across the bottom and a single pixel: each starts at a different
    // corner, so weights counted from the rect's own corner rather than from x and y would fail.
    for (const Rect part : {Rect(5, 3, 17, 11), Rect(-10, 20, 40, 30), Rect(30, -4, 31, -3)}) {
        Image<T> piece = Solid<T>(kPremultiplied, part, {max, max, max, max});
        ApplyTextureGrain<T>(piece, texture, 1.0f, 9, abort, nullptr);
        for (int y = part.y0; y < part.y1; ++y)
            for (int x = part.x0; x < part.x1; ++x)
                ASSERT_EQ(
                    std::memcmp(piece.PixelPointer(x, y), whole.PixelPointer(x, y), 4 * sizeof(T)),
                    0)
                    << x << "," << y;
    }
}

TEST(GrainWeightTest, SpreadsOverHalfToOneAndFollowsTheSeed) {
    double sum = 0.0;
    int differs = 0, low = 0, high = 0;
    const int n = 200 * 200;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const float w = GrainWeight(3, x, y);
            ASSERT_GE(w, 0.5f);
            ASSERT_LT(w, 1.0f);
            sum += w;
            // A tenth of the weights should fall below 0.55 if they are uniform over 0.5 to 1,
            // since 0.05 is a tenth of that width; the same holds above 0.95.
            low += w < 0.55f;
            high += w > 0.95f;
            differs += GrainWeight(4, x, y) != w;
        }
    EXPECT_NEAR(sum / n, 0.75, 0.005);
    EXPECT_NEAR(double(low) / n, 0.1, 0.01) << "uniform at the ends too";
    EXPECT_NEAR(double(high) / n, 0.1, 0.01);
    EXPECT_GT(differs, n * 99 / 100);
    EXPECT_NE(GrainWeight(3, 1, 0), GrainWeight(3, 0, 1)) << "x and y are not interchangeable";
}

TYPED_TEST(TextureApplicationTest, GrainWithAmountZeroOrFullTextureChangesNothing) {
    using T = TypeParam;
    const int max = kMax<T>;
    const Rect rect(0, 0, 4, 3);
    for (float amount : {0.0f, 1.0f}) {
        Image<T> image = Solid<T>(kPremultiplied, rect, {max / 2, 7, max, max - 3});
        const auto before = Bytes(image);
        // For amount 0 the texture is black, which would darken the pixels the most if the amount
        // were ignored. For amount 1 it is at full value, which gives a factor of 1.
        const auto texture = Flat<T>(rect, amount == 0.0f ? 0 : max);
        RecordingSink sink;
        DummyAbortTester abort;
        ApplyTextureGrain<T>(image, texture, amount, 5, abort, &sink);
        EXPECT_EQ(Bytes(image), before) << amount;
        // Amount 0 is expected to return without reporting any progress, while a full texture
        // still goes through the rows and reports.
        EXPECT_EQ(sink.updates.empty(), amount == 0.0f);
    }
    // An amount above 1 must not wrap the channels around.
    Image<T> image = Solid<T>(kPremultiplied, rect, {max, max, max, max});
    DummyAbortTester abort;
    // With black texture the factor is 1 - w. An amount of 3 used as it is would make w at least
    // 1.5 and the factor negative, which wraps in an unsigned channel. Limited to 1, w is at least
    // 0.5 and no channel exceeds half the maximum.
    ApplyTextureGrain<T>(image, Flat<T>(rect, 0), 3.0f, 5, abort, nullptr);
    for (T v : Bytes(image))
        EXPECT_LE(v, max / 2);
}

TYPED_TEST(TextureApplicationTest, ColorPencilMatchesTheCurves) {
    using T = TypeParam;
    const int max = kMax<T>;
    // The middle values straddle the point where PencilComponent changes branch: 125 to 128 around
    // 127 at 8 bits, 16382 to 16385 around 16384 at 16 bits.
    const int ms[] = {0, 1, max / 2 - 2, max / 2 - 1, max / 2, max / 2 + 1, max / 3, max - 1, max};
    const int blends[] = {0, max / 5, max};
    for (double k : {0.0, 0.4, 1.0}) {
        for (int blend : blends) {
            Image<T> image(PixelFormat::RGBA(), Rect(0, 0, 9, 1));
            for (int x = 0; x < 9; ++x) {
                T* p = image.PixelPointer(x, 0);
                p[0] = p[1] = p[2] = T(ms[x]);
                p[3] = T(max);
            }
            const Image<T> blendImage =
                Solid<T>(PixelFormat::RGB(), Rect(0, 0, 2, 1), {blend, blend, blend});
            DummyAbortTester abort;
            ApplyTextureToColorPencil<T>(image, blendImage, abort, nullptr, k);
            for (int x = 0; x < 9; ++x) {
                const T* p = image.PixelPointer(x, 0);
                EXPECT_EQ(p[0], PencilComponent<T>(ms[x], blend, k))
                    << "m " << ms[x] << " blend " << blend << " k " << k;
                EXPECT_EQ(p[3], max);
            }
        }
    }
}

TYPED_TEST(TextureApplicationTest, ColorPencilStraightensAndTakesBlendAlpha) {
    using T = TypeParam;
    const int max = kMax<T>;
    Image<T> image = Solid<T>(kPremultiplied, Rect(0, 0, 3, 2), {max / 4, max / 4, 0, max / 2});
    const Image<T> blend =
        Solid<T>(PixelFormat::RGBA(), Rect(1, 1, 2, 2), {max / 2, 0, max, max / 4});
    DummyAbortTester abort;
    ApplyTextureToColorPencil<T>(image, blend, abort, nullptr, 0.5);
    EXPECT_EQ(image.format.straightAlpha, 1);
    // The layer's alpha is multiplied by the blend image's alpha: at 8 bits 127 * (63 / 255)
    // truncates to 31, at 16 bits 16384 * 8192 / 32768 is 4096.
    const T alpha = sizeof(T) == 1 ? T(float(max / 2) * (float(max / 4) / 255.0f))
                                   : T(float(max / 2) * 3.0517578125e-05f * float(max / 4));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const T* p = image.PixelPointer(x, y);
            const int m = Straight<T>(max / 4, max / 2);
            EXPECT_EQ(p[0], PencilComponent<T>(m, max / 2, 0.5));
            // The blend colours go into the curve as stored, although that pixel's alpha is only a
            // quarter; only the layer's own colours are divided by alpha.
            EXPECT_EQ(p[1], PencilComponent<T>(m, 0, 0.5));
            EXPECT_EQ(p[2], PencilComponent<T>(0, max, 0.5));
            EXPECT_EQ(p[3], alpha);
        }
    }
}

// Every premultiplied value over every alpha at 8 bits (a sample at 16), each channel on its
// own, under a blend image that covers only part of the layer: the columns and rows beyond it
// read its border.
TYPED_TEST(TextureApplicationTest, ColorPencilStraightensEveryValueAndReadsTheClampedBlend) {
    using T = TypeParam;
    const int max = kMax<T>;
    // A step of 1 visits all 256 values at 8 bits. A step of 127 at 16 bits gives 259 values from
    // 0 to 32766, which keeps the image small.
    const int stride = sizeof(T) == 1 ? 1 : 127;
    const int side = max / stride + 1;
    // Columns sweep the colour and rows sweep the alpha, so the image holds every pairing,
    // including alpha 0 and colours larger than their alpha.
    const Rect rect(-3, 2, side - 3, side + 2);
    const auto value = [&](int x) { return (x - rect.x0) * stride; };
    const auto alpha = [&](int y) { return (y - rect.y0) * stride; };
    Image<T> image(kPremultiplied, rect);
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            T* p = image.PixelPointer(x, y);
            p[0] = T(value(x)), p[1] = T(max - value(x)), p[2] = T(value(x) / 3);
            p[3] = T(alpha(y));
        }
    const Rect blendRect(rect.x0 + 20, rect.y0 + 30, rect.x1 - 40, rect.y1 - 50);
    Image<T> blend(PixelFormat::RGB(), blendRect);
    const auto blendAt = [&](int x, int y, int c) {
        // The remainder would be negative for negative sums. The blend rect starts at (17, 32), so
        // the coordinates passed in are positive and the values stay between 0 and max.
        return (x * 7 + y * 13 + c * 101) % (max + 1);
    };
    for (int y = blendRect.y0; y < blendRect.y1; ++y)
        for (int x = blendRect.x0; x < blendRect.x1; ++x)
            for (int c = 0; c < 3; ++c)
                blend.PixelPointer(x, y)[c] = T(blendAt(x, y, c));
    DummyAbortTester abort;
    ApplyTextureToColorPencil<T>(image, blend, abort, nullptr, 0.6);
    // Mismatches are counted and checked once at the end, because a failure message for each
    // component could run to hundreds of thousands.
    int mismatches = 0;
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            const int a = alpha(y);
            const int premultiplied[3] = {value(x), max - value(x), value(x) / 3};
            const IntPoint b = blendRect.ClampPoint({x, y});
            const T* p = image.PixelPointer(x, y);
            for (int c = 0; c < 3; ++c) {
                // Alpha 0 cannot be divided by, so such a pixel is expected to enter the curve
                // with its stored colour.
                const int m = a > 0 ? Straight<T>(premultiplied[c], a) : premultiplied[c];
                mismatches += p[c] != PencilComponent<T>(m, blendAt(b.x, b.y, c), 0.6);
            }
            mismatches += p[3] != a;
        }
    EXPECT_EQ(mismatches, 0);
}

TYPED_TEST(TextureApplicationTest, MultiplyBlendShapesTheAmount) {
    using T = TypeParam;
    const int max = kMax<T>;
    const int tex = max * 3 / 4, start = max / 4, alpha = max / 2;
    // The texel is multiplied by the pixel's alpha before blending, so the colour moves towards 95
    // at 8 bits (191 * 127 / 255, rounded), not towards 191.
    const int texAlpha = sizeof(T) == 1 ? (tex * alpha + 127) / 255 : (tex * alpha + 16384) >> 15;
    struct Case {
        float amount;
        double bias;
        float shaped;
    } cases[] = {{0.5f, 0.5, 0.5f},  {0.5f, 0.25, 0.75f}, {0.5f, 0.75, 0.25f},
                 {0.0f, 0.25, 0.0f}, {0.0f, 0.9, 0.0f},   {0.0f, 0.001, 0.0f},
                 {1.0f, 0.1, 1.0f},  {1.0f, 0.5, 1.0f},   {0.25f, 0.5, 0.25f}};
    for (const Case& c : cases) {
        Image<T> image = Solid<T>(PixelFormat::RGBA(), Rect(0, 0, 2, 2), {start, start, 0, alpha});
        const Image<T> texture = Solid<T>(PixelFormat::RGB(), Rect(0, 0, 1, 1), {tex, 0, tex});
        DummyAbortTester abort;
        MultiplyBlendTexture<T>(image, texture, image.GetRect(), c.amount, abort, nullptr, c.bias);
        const T* p = image.PixelPointer(1, 1);
        // The tolerance of one level allows for the pass dropping fractions that this expectation
        // keeps.
        EXPECT_NEAR(p[0], start + (texAlpha - start) * c.shaped, 1.0)
            << "amount " << c.amount << " bias " << c.bias;
        EXPECT_NEAR(p[1], start - start * c.shaped, 1.0);
        EXPECT_EQ(p[3], alpha);
        if (c.amount == 0.0f) {
            EXPECT_EQ(p[0], start);
        }
    }
    // Biases outside 0.001..0.999 act as those limits.
    for (const auto& [outside, limit] : {std::pair{-4.0, 0.001}, std::pair{7.0, 0.999}}) {
        Image<T> a = Solid<T>(PixelFormat::RGBA(), Rect(0, 0, 1, 1), {start, start, 0, alpha});
        Image<T> b = Solid<T>(PixelFormat::RGBA(), Rect(0, 0, 1, 1), {start, start, 0, alpha});
        const Image<T> texture = Solid<T>(PixelFormat::RGB(), Rect(0, 0, 1, 1), {tex, 0, tex});
        DummyAbortTester abort;
        MultiplyBlendTexture<T>(a, texture, a.GetRect(), 0.3f, abort, nullptr, outside);
        MultiplyBlendTexture<T>(b, texture, b.GetRect(), 0.3f, abort, nullptr, limit);
        EXPECT_EQ(Bytes(a), Bytes(b));
        // A low bias pushes the amount up, so a visible change is demanded only here; near 0.999
        // the amount shrinks and the pixel may well stay as it was.
        if (outside < 0) {
            EXPECT_NE(a.PixelPointer(0, 0)[0], start);
        }
    }
    // An unshaped full amount on an opaque pixel gives the texture colour itself.
    Image<T> opaque = Solid<T>(PixelFormat::RGBA(), Rect(0, 0, 1, 1), {10, max, 0, max});
    const Image<T> texture = Solid<T>(PixelFormat::RGB(), Rect(0, 0, 1, 1), {tex, 3, max});
    DummyAbortTester abort;
    // At full alpha the scaled texel equals the texel, (191 * 255 + 127) / 255 = 191, so full
    // amount must land on it exactly.
    MultiplyBlendTexture<T>(opaque, texture, opaque.GetRect(), 1.0f, abort, nullptr, 0.5);
    EXPECT_EQ(opaque.PixelPointer(0, 0)[0], tex);
    EXPECT_EQ(opaque.PixelPointer(0, 0)[1], 3);
    EXPECT_EQ(opaque.PixelPointer(0, 0)[2], max);
}

TYPED_TEST(TextureApplicationTest, MultiplyBlendStaysInsideRectAndChannelRange) {
    using T = TypeParam;
    const int max = kMax<T>;
    const Rect rect(0, 0, 6, 5);
    Image<T> image = Solid<T>(PixelFormat::RGBA(), rect, {max / 2, max, 0, max});
    const auto before = Bytes(image);
    const Image<T> texture = Solid<T>(PixelFormat::RGB(), Rect(0, 0, 2, 2), {max, 0, max});
    RecordingSink sink;
    DummyAbortTester abort;
    // Reaches past the image; amount 1.5 must not overshoot.
    MultiplyBlendTexture<T>(image, texture, Rect(3, 2, 40, 40), 1.5f, abort, &sink, 0.5);
    ASSERT_EQ(sink.updates.size(), 3u);
    EXPECT_DOUBLE_EQ(sink.updates.back(), 1.0);
    const auto after = Bytes(image);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const size_t at = size_t(y * 6 + x) * 4;
            const bool inside = x >= 3 && y >= 2;
            const int want[4] = {max, 0, max, max};
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(after[at + c], inside ? want[c] : before[at + c]) << x << "," << y;
        }
    }
}

// A texture smaller than the image, away from the origin, is read mirrored at its edges (once,
// then clamped for points further out): every pixel blends towards the texel ReflectPoint
// names, whatever side of the texture it lies on, for alpha last and first.
TYPED_TEST(TextureApplicationTest, MultiplyBlendReadsTheTextureMirroredAtItsEdges) {
    using T = TypeParam;
    const int max = kMax<T>;
    const Rect rect(-9, -7, 31, 26);
    const Rect textureRect(4, 3, 13, 11);
    RandomGenerator random(5);
    const auto noise = [&](const PixelFormat& format, const Rect& r) {
        Image<T> image(format, r);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                for (int c = 0; c < format.totalChannels; ++c)
                    image.PixelPointer(x, y)[c] = T(random.NextInt(max + 1));
        return image;
    };
    const Image<T> texture = noise(PixelFormat::RGBA(), textureRect);
    for (const PixelFormat& format :
         {PixelFormat::RGBA(), PixelFormat(kColorSpaceRGB, 3, true, 1, 0), PixelFormat::RGB()}) {
        Image<T> image = noise(format, rect);
        // Starts from the image's own pixels and is blended in place below, so each channel is
        // computed from its value before the pass.
        std::vector<T> expected = Bytes(image);
        const float shaped = 0.7f;  // the amount 0.7 unshaped at bias 0.5
        const int ai = format.AlphaIndex();
        for (int y = rect.y0; y < rect.y1; ++y)
            for (int x = rect.x0; x < rect.x1; ++x) {
                T* p = &expected[std::size_t((y - rect.y0) * rect.Width() + (x - rect.x0)) *
                                 std::size_t(format.totalChannels)];
                const IntPoint tp = textureRect.ReflectPoint({x, y});
                const T* tex = texture.PixelPointer(tp.x, tp.y);
                // Without an alpha channel the pixel counts as opaque, and the target is then the
                // texel itself.
                const int a = format.hasAlpha ? int(p[ai]) : max;
                for (int i = 0; i < 3; ++i) {
                    T& component = p[format.ColorIndex(i)];
                    // Only the three colours of the texel are used; its alpha is random here, so a
                    // pass that let it in would not match.
                    const int tv = tex[i];
                    const int target =
                        sizeof(T) == 1 ? (tv * a + 127) / 255 : (tv * a + 16384) >> 15;
                    // The step is truncated towards zero, so the colour never overshoots: from 100
                    // towards 65 it is int(-24.5) = -24, giving 76.
                    component = T(component + int(float(target - component) * shaped));
                }
            }
        DummyAbortTester abort;
        MultiplyBlendTexture<T>(image, texture, rect, 0.7f, abort, nullptr, 0.5);
        EXPECT_EQ(Bytes(image), expected) << "alpha at " << (format.hasAlpha ? ai : -1);
    }
}

TYPED_TEST(TextureApplicationTest, EveryPassReportsRowsAndHonoursAbort) {
    using T = TypeParam;
    const int max = kMax<T>;
    const Rect rect(0, 0, 3, 4);
    const auto texture16 = Flat<unsigned short>(rect, 9000);
    const auto textureT = Flat<T>(rect, max / 3);
    const Image<T> second = Solid<T>(PixelFormat::RGBA(), rect, {max / 3, max / 5, max, max});
    using Pass = std::function<void(Image<T>&, AbortTester&, ProgressUpdateSink*)>;
    // Wraps the four passes in one signature, so a single loop can hold them all to the same rules
    // on progress and aborts.
    const Pass passes[] = {
        [&](Image<T>& i, AbortTester& a, ProgressUpdateSink* s) {
            ApplyTextureToSketch<T>(i, texture16, second, a, s, 0.5);
        },
        [&](Image<T>& i, AbortTester& a, ProgressUpdateSink* s) {
            ApplyTextureGrain<T>(i, textureT, 0.5f, 3, a, s);
        },
        [&](Image<T>& i, AbortTester& a, ProgressUpdateSink* s) {
            ApplyTextureToColorPencil<T>(i, second, a, s, 0.5);
        },
        [&](Image<T>& i, AbortTester& a, ProgressUpdateSink* s) {
            MultiplyBlendTexture<T>(i, second, rect, 0.5f, a, s, 0.3);
        },
    };
    int index = 0;
    for (const Pass& pass : passes) {
        Image<T> image = Solid<T>(kPremultiplied, rect, {max / 4, max / 2, 3, max / 2});
        RecordingSink sink;
        DummyAbortTester never;
        pass(image, never, &sink);
        ASSERT_EQ(sink.updates.size(), 4u) << index;
        // Each report comes with a finished row, so four rows give 0.25, 0.5, 0.75 and 1.
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(sink.updates[i], (i + 1) / 4.0) << index;

        Image<T> untouched = Solid<T>(kPremultiplied, rect, {max / 4, max / 2, 3, max / 2});
        const auto before = Bytes(untouched);
        AbortAtOnce abort;
        // The abort has to be noticed before the first pixel is written, since the pixels are then
        // compared with their state before the call.
        EXPECT_THROW(pass(untouched, abort, nullptr), RenderAbortException) << index;
        EXPECT_EQ(Bytes(untouched), before) << index;
        ++index;
    }
}

}  // namespace
}  // namespace pigmora
