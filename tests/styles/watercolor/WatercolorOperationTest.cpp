/*
 * Checks a watercolour operation from the arithmetic of one painted pixel, through reused
 * operations and whole spans, up to the seeded factory that builds operations from brushes. An
 * operation writes into the target it was constructed with, so the painting tests give it a
 * strength, a dab and a colour, call Apply or ApplySpan and read the target back. Dab positions
 * are 16.16 fixed point, target positions whole pixels. A full channel is 255 at 8 bits and 32768,
 * not 65535, at 16. Comparisons are exact, so a change in rounding or in the order of random draws
 * fails.
 */
#include "styles/watercolor/WatercolorOperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"

namespace pigmora {
namespace {

// A dab of one grey and coverage everywhere, 16-bit grey and alpha.
std::shared_ptr<Image<unsigned short>> UniformDab(int grey, int alpha) {
    // The 0 after the alpha flag makes the dab premultiplied, so a grey equal to its alpha is full
    // grey at that coverage.
    auto dab = std::make_shared<Image<unsigned short>>(PixelFormat(kColorSpaceGray, 1, true, 0, 1),
                                                       Rect(0, 0, 8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            unsigned short* p = dab->PixelPointer(x, y);
            p[0] = (unsigned short)grey;
            p[1] = (unsigned short)alpha;
        }
    return dab;
}

// The wash laid at (1, 1) by one operation over a target pixel, as written out by hand.
template <typename T>
struct WashCase {
    const char* name;
    int color[4];  // straight, alpha last
    // Out of 32768 whatever T is, because the dab is 16-bit even over an 8-bit target; the other
    // pixel values use T's own range.
    int dabGrey, dabAlpha;
    int paper;
    double strength;
    int target[4];  // premultiplied
    // Compared exactly, so each value must carry the truncations in the order in which the wash
    // makes them.
    int expected[4];
};

template <typename T>
void ExpectWash(const WashCase<T>& c) {
    Image<T> target(PixelFormat::RGBA(), Rect(0, 0, 3, 3));
    target.Fill(T(0));
    SingleChannelImage<T> paper(Rect(0, 0, 3, 3));
    paper.Fill(T(c.paper));
    // Kept across Apply: the operation paints the image in place, so the result is read back
    // through the same pointer.
    T* t = target.PixelPointer(1, 1);
    for (int i = 0; i < 4; ++i)
        t[i] = T(c.target[i]);
    WatercolorOperation<T> op(target, paper);
    op.paperStrength = c.strength;
    op.SetDabImage(UniformDab(c.dabGrey, c.dabAlpha));
    Pixel<T> color(PixelFormat(kColorSpaceRGB, 3, true, 1, 1));
    for (int i = 0; i < 4; ++i)
        color[i] = T(c.color[i]);
    op.SetColor(color);
    // The first argument is 2.0 in both dab coordinates, texel (2, 2); the second is the target
    // pixel that t points to.
    op.Apply({2 << 16, 2 << 16}, {1, 1});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(int(t[i]), c.expected[i]) << c.name << " channel " << i;
}

// Each channel c becomes (c - mu - darkening) * gain + mu, truncated and held to the range, then
// times the coverage and truncated again, then s + t - t * alpha / full over the target pixel t.
// Without paper the gain is 1 and mu cancels: 200 gives trunc(187.25) = 187.
TEST(WatercolorOperation, LaysTheWashAsWrittenOut) {
    // mu = trunc(350 / 3) = 116; without paper each channel is darkened by 12.75 only.
    const WashCase<unsigned char> cases8[] = {
        {"opaque dab, no paper",
         {200, 100, 50, 255},
         32768,
         32768,
         0,
         0.0,
         {0, 0, 0, 0},
         {187, 87, 37, 255}},
        // a = 0.5, d = 1: the colour and alpha at half, then over the half-covered target.
        {"half dab over paint",
         {200, 100, 50, 255},
         16384,
         16384,
         0,
         0.0,
         {10, 20, 30, 128},
         {93 + 10 - 10 * 127 / 255, 43 + 20 - 20 * 127 / 255, 18 + 30 - 30 * 127 / 255,
          127 + 128 - 128 * 127 / 255}},
        // Bright paper at strength 0.5: f = 1, gain 1.5, coverage 0.5.
        {"bright paper spreads and thins",
         {200, 100, 50, 255},
         32768,
         32768,
         255,
         0.5,
         {0, 0, 0, 0},
         {int(int(std::trunc((200 - 116 - 12.75) * 1.5 + 116)) * 0.5),
          int(int(std::trunc((100 - 116 - 12.75) * 1.5 + 116)) * 0.5),
          0 /* (50 - 116 - 12.75) 1.5 + 116 < 0 */, 127}},
        {"white paper at full strength covers nothing",
         {200, 100, 50, 255},
         32768,
         32768,
         255,
         1.0,
         {10, 20, 30, 40},
         {10, 20, 30, 40}},
        {"an uncovered dab pixel is untouched",
         {200, 100, 50, 255},
         0,
         0,
         0,
         0.0,
         {10, 20, 30, 40},
         {10, 20, 30, 40}},
        // Channels pushed apart leave 0..255 and are held to it.
        {"spread held to the range",
         {255, 0, 128, 255},
         32768,
         32768,
         255,
         0.9,
         {0, 0, 0, 0},
         {255 * 1 / 10, 0, int(int(std::trunc((128 - 127 - 12.75) * 1.9 + 127)) * 0.1), 25}},
    };
    // Worked out, the half dab leaves {99, 54, 34, 192}: the first channel is 187 halved to 93,
    // plus 10, less 1270 / 255 = 4. The bright paper gives {111, 36, 0, 127} and the spread case
    // {25, 0, 10, 25}.
    for (const auto& c : cases8)
        ExpectWash(c);
    // The 16-bit wash darkens by 1638.4 and divides by shifting.
    const WashCase<unsigned short> cases16[] = {
        {"16-bit opaque dab",
         {20000, 10000, 5000, 32768},
         32768,
         32768,
         0,
         0.0,
         {0, 0, 0, 0},
         {18361, 8361, 3361, 32768}},
        {"16-bit half dab over paint",
         {20000, 10000, 5000, 32768},
         16384,
         16384,
         0,
         0.0,
         {1000, 2000, 3000, 16384},
         {9180 + 1000 - ((1000 * 16384) >> 15), 4180 + 2000 - ((2000 * 16384) >> 15),
          1680 + 3000 - ((3000 * 16384) >> 15), 16384 + 16384 - ((16384 * 16384) >> 15)}},
    };
    // Full value is 2 to the power 15 here, hence the shift. In the half dab 18361 halves to 9180,
    // and 1000 keeps 1000 - 500, so the first channel ends at 9680 and alpha at 24576.
    for (const auto& c : cases16)
        ExpectWash(c);
}

// One operation paints stroke after stroke: each colour must lay exactly the wash a fresh
// operation lays with it, whatever colour came before.
template <typename T>
void ExpectColoursInTurnMatchFreshOperations() {
    constexpr int M = sizeof(T) == 1 ? 255 : 32768;
    // The colours differ in mean, brightness and alpha, and black stands between two others, so a
    // value left over from the previous colour has a chance to show in the next stroke.
    const int colours[][4] = {
        {M, 0, M / 2, M}, {M / 5, M / 2, M / 3, M / 2}, {0, 0, 0, M}, {M / 2, M, M / 4, M / 3}};
    const Rect rect(0, 0, 4, 1);
    SingleChannelImage<T> paper(rect);
    paper.Fill(T(M * 3 / 5));
    // Stroke i goes to pixel (i, 0), which no other stroke in that image touches, so a difference
    // can come only from the operation's state and not from paint underneath.
    const auto paint = [&](WatercolorOperation<T>& op, int i) {
        Pixel<T> color(PixelFormat(kColorSpaceRGB, 3, true, 1, 1));
        for (int k = 0; k < 4; ++k)
            color[k] = T(colours[i][k]);
        op.SetColor(color);
        op.Apply({2 << 16, 2 << 16}, {i, 0});
    };
    Image<T> shared(PixelFormat::RGBA(), rect), fresh(PixelFormat::RGBA(), rect);
    shared.Fill(T(0));
    fresh.Fill(T(0));
    WatercolorOperation<T> one(shared, paper);
    one.paperStrength = 0.7;
    // Grey below alpha, unlike the washes written out above, where the two are equal.
    one.SetDabImage(UniformDab(20000, 30000));
    for (int i = 0; i < 4; ++i) {
        paint(one, i);
        // Built anew for each colour, so no earlier SetColor can reach it. It must be set up
        // exactly like the shared one, with the same strength and dab, or the comparison means
        // nothing.
        WatercolorOperation<T> own(fresh, paper);
        own.paperStrength = 0.7;
        own.SetDabImage(UniformDab(20000, 30000));
        paint(own, i);
    }
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(int(shared.PixelPointer(i, 0)[k]), int(fresh.PixelPointer(i, 0)[k]))
                << sizeof(T) * 8 << "-bit stroke " << i << " channel " << k;
}

TEST(WatercolorOperation, EachStrokeTakesItsOwnColour) {
    ExpectColoursInTurnMatchFreshOperations<unsigned char>();
    ExpectColoursInTurnMatchFreshOperations<unsigned short>();
}

// The target and paper are there only because the constructor needs them; nothing is painted, and
// op.color is read directly.
TEST(WatercolorOperation, SetColorKeepsTheColourStraight) {
    Image<unsigned char> target(PixelFormat::RGBA(), Rect(0, 0, 1, 1));
    SingleChannelImage<unsigned char> paper(Rect(0, 0, 1, 1));
    WatercolorOperation<unsigned char> op(target, paper);

    Pixel<unsigned char> rgb(PixelFormat::RGB());
    rgb[0] = 10, rgb[1] = 20, rgb[2] = 30;
    op.SetColor(rgb);
    EXPECT_EQ(op.color.format.straightAlpha, 1);
    EXPECT_EQ(int(*op.color.Alpha()), 255) << "a colour without alpha is opaque";

    Pixel<unsigned char> premultiplied(PixelFormat(kColorSpaceRGB, 3, true, 0, 1));
    premultiplied[0] = 50, premultiplied[1] = 100, premultiplied[2] = 0, premultiplied[3] = 100;
    op.SetColor(premultiplied);
    // Dividing by alpha adds half of it first to round to nearest: 50 * 255 / 100 is 127.5, and
    // 12800 / 100 gives 128 where plain truncation would give 127.
    EXPECT_EQ(int(op.color[0]), (50 * 255 + 50) / 100);
    EXPECT_EQ(int(op.color[1]), 255) << "held to the channel range";
    EXPECT_EQ(int(op.color[3]), 100);

    // There is nothing to divide by at alpha 0, so the stored channel must come through as given.
    premultiplied[3] = 0;
    op.SetColor(premultiplied);
    EXPECT_EQ(int(op.color[0]), 50) << "alpha 0 leaves the channels";
}

// A 9 x 7 dab whose texels run through uncovered ones, a faint patch, grey above and below its
// alpha and full coverage, up to its last row and column, so that runs across it meet every
// branch of the wash.
std::shared_ptr<Image<unsigned short>> MixedDab() {
    auto dab = std::make_shared<Image<unsigned short>>(PixelFormat(kColorSpaceGray, 1, true, 0, 1),
                                                       Rect(0, 0, 9, 7));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            unsigned short* p = dab->PixelPointer(x, y);
            // Alpha 5 of 32768 is covered but tiny: scaled to 8 bits it truncates to 0, while at
            // 16 bits a few units remain.
            const bool faint = x >= 5 && x <= 7 && y >= 2 && y <= 4;
            // The modulus lies above 32768 so that some texels are capped at exactly full
            // coverage: (8, 0) gives 32792, held to 32768.
            const int alpha = x == 0 || (y == 2 && x < 4)
                                  ? 0
                                  : (faint ? 5 : std::min(32768, (x * 4099 + y * 3001) % 36000));
            // Where x + y divides by 3 the grey stands above the alpha, even on uncovered texels
            // such as (0, 0). Elsewhere it is 0 to 4 quarters of it: texel (1, 1) has alpha 7100
            // and grey 7100 * 3 / 4 = 5325.
            p[0] = (unsigned short)((x + y) % 3 == 0 ? std::min(32768, alpha + 977)
                                                     : alpha * ((x * 7 + y) % 5) / 4);
            p[1] = (unsigned short)alpha;
        }
    return dab;
}

// A run painted by ApplySpan must leave the bytes of the same pixels painted one by one through
// Apply, in every target layout, over paper of every level, across and beyond the dab's edges
// and inside it, through either lanes; the runs inside end in each of the vector lanes.
template <typename T>
void ExpectSpansPaintAsApply(VectorLanes lanes) {
    constexpr int M = sizeof(T) == 1 ? 255 : 32768;
    const PixelFormat targets[] = {PixelFormat::RGBA(), PixelFormat(kColorSpaceRGB, 3, true, 0, 0),
                                   PixelFormat(kColorSpaceGray, 1, true, 0, 1),
                                   PixelFormat(kColorSpaceRGB, 3, false)};
    const int colours[][4] = {{M, M / 3, 0, M}, {M / 7, M / 2, M * 3 / 4, M / 3}, {0, 0, 0, M}};
    const double strengths[] = {0.0, 0.31, 0.77, 1.0};
    const struct {
        // In dab texels, 16.16. Each target pixel along the row adds one step, so a step of 20000
        // moves about 0.305 of a texel.
        IntPoint start, step;
        // Divided by four, the counts 37 to 40 leave 1, 2, 3 and 0 over, and the run of 3 is
        // shorter than one group of four.
        int count;
    } runs[] = {
        {{-3 << 16, 2 << 16}, {20000, 3000}, 37},             // from left of the dab across it
        {{(8 << 16) + 30000, 7 << 16}, {-13107, -5000}, 37},  // back from beyond its far corner
        {{(4 << 16) + 321, 1 << 16}, {0, 9000}, 37},          // down one column
        {{1 << 16, 3 << 16}, {70000, -70000}, 37},            // out beyond its edges
        {{(1 << 16) + 5000, 2 << 16}, {9000, 8000}, 37},      // into its last row
        // inside, through the faint patch and the uncovered texels
        {{(1 << 16) + 1234, (1 << 16) + 4321}, {9000, 5000}, 37},
        {{(1 << 16) + 1234, (1 << 16) + 4321}, {9000, 5000}, 38},
        {{(7 << 16) + 40000, (5 << 16) + 30000}, {-9000, -6000}, 39},
        {{(1 << 16) + 777, (5 << 16) + 999}, {11000, -3000}, 40},
        {{(6 << 16) + 100, (3 << 16) + 50000}, {-20000, 1000}, 3}};
    constexpr int kRows = int(std::size(runs));
    // One row for each run. The longest covers columns 2 to 41, so columns 0, 1, 42 and 43 stay
    // unpainted and a write past either end of a run shows in the comparison.
    const Rect rect(0, 0, 44, kRows);
    SingleChannelImage<T> paper(rect);
    // The level climbs with x and y and wraps at M + 1 to stay in range: at (43, 9) with 8 bits,
    // 1690 * 255 / 1500 = 287 becomes 31.
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < 44; ++x)
            *paper.ValuePointer(x, y) = T(x == 0   ? 0
                                          : x == 1 ? M
                                                   : (x * 37 + y * 11) * M / 1500 % (M + 1));
    for (const PixelFormat& format : targets)
        for (const auto& colour : colours) {
            Image<T> spans(format, rect), pixels(format, rect);
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < 44; ++x)
                    for (int c = 0; c < format.totalChannels; ++c) {
                        // Both images start from the same varied paint, at most M / 2, so a later
                        // difference comes from the painting alone.
                        const T v = T((x * 53 + y * 17 + c * 29) % (M / 2 + 1));
                        spans.PixelPointer(x, y)[c] = v;
                        pixels.PixelPointer(x, y)[c] = v;
                    }
            WatercolorOperation<T> fast(spans, paper), plain(pixels, paper);
            // Only the span side takes the lanes under test; the other goes through Apply and is
            // the reference.
            fast.lanes = lanes;
            Pixel<T> color(PixelFormat(kColorSpaceRGB, 3, true, 1, 1));
            for (int i = 0; i < 4; ++i)
                color[i] = T(colour[i]);
            for (WatercolorOperation<T>* op : {&fast, &plain}) {
                op->SetDabImage(MixedDab());
                op->SetColor(color);
            }
            // One operation through every strength in turn: each run takes the current one.
            for (const double strength : strengths) {
                // The targets are not cleared between strengths. Each layer goes over the one
                // before, which gives every later strength a new background.
                fast.paperStrength = strength;
                plain.paperStrength = strength;
                for (int row = 0; row < kRows; ++row) {
                    const auto& run = runs[row];
                    fast.ApplySpan(run.start, run.step, {2, row}, run.count);
                    // The reference position is a plain integer sum of steps, so a span must land
                    // on the same 16.16 positions, without drift, up to its last pixel.
                    IntPoint t = run.start;
                    for (int x = 2; x < 2 + run.count; ++x, t.x += run.step.x, t.y += run.step.y)
                        plain.Apply(t, {x, row});
                }
                for (int y = 0; y < kRows; ++y)
                    for (int x = 0; x < 44; ++x)
                        for (int c = 0; c < format.totalChannels; ++c)
                            ASSERT_EQ(int(spans.PixelPointer(x, y)[c]),
                                      int(pixels.PixelPointer(x, y)[c]))
                                << sizeof(T) * 8 << "-bit, " << format.totalChannels
                                << " channels, strength " << strength << ", colour " << colour[0]
                                << ", pixel " << x << "," << y << " channel " << c << ", lanes "
                                << int(lanes);
            }
        }
}

// A failed ASSERT_EQ returns only from the helper, so the remaining depths and lanes still run.
TEST(WatercolorOperation, SpansPaintAsApplyPixelByPixel) {
    for (VectorLanes lanes : {VectorLanes::Avx2, VectorLanes::Scalar}) {
        ExpectSpansPaintAsApply<unsigned char>(lanes);
        ExpectSpansPaintAsApply<unsigned short>(lanes);
    }
}

TEST(WatercolorOperations, DabsAndStrengthsFollowTheSeed) {
    auto brush = std::make_shared<Image<unsigned char>>(PixelFormat(kColorSpaceGray, 1, true, 1, 1),
                                                        Rect(0, 0, 16, 16));
    brush->Fill(200);
    const std::vector<std::shared_ptr<Image<unsigned char>>> brushes{brush};
    Image<unsigned char> target(PixelFormat::RGBA(), Rect(0, 0, 4, 4));
    SingleChannelImage<unsigned char> paper(Rect(0, 0, 4, 4));
    std::vector<std::shared_ptr<WatercolorOperation<unsigned char>>> a, b;
    CreateWatercolorOperations(target, paper, a, 20, 7.2f, 0.6, 0.8, 5, brushes);
    CreateWatercolorOperations(target, paper, b, 20, 7.2f, 0.6, 0.8, 5, brushes);
    ASSERT_EQ(a.size(), 20u);
    // Replays the factory's draws from the same seed. For each operation they are the paper
    // strength, the opacity and one more value, in that order.
    RandomGenerator g(5);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->dabImage->GetRect(), Rect(0, 0, 8, 8)) << "ceil(7.2) a side";
        EXPECT_EQ(a[i]->paperStrength, b[i]->paperStrength);
        EXPECT_EQ(a[i]->paperStrength, 0.8 * g.NextDoubleInRange(0.25, 1.0)) << i;
        const double o = g.NextDoubleInRange(0.75, 1.0);
        // Drawn and dropped to keep g in step; without it the expected values from the second
        // operation on would be wrong.
        g.NextDouble(0.5);
        const unsigned short* p = a[i]->dabImage->PixelPointer(4, 4);
        // Brush level 200 becomes (200 * 32768 + 128) / 255 = 25700 at 16 bits. Times 0.6 and a
        // draw from 0.75 to 1, the alpha falls between 11565 and 15420.
        EXPECT_EQ(p[1], std::min(32768, int(((200 * 32768 + 128) / 255) * (0.6 * o)))) << i;
        // Four bytes are the grey and alpha of one texel.
        EXPECT_EQ(std::memcmp(p, b[i]->dabImage->PixelPointer(4, 4), 4), 0);
    }
    // The list still holds 20 operations here, so finding it empty shows that a call replaces what
    // was there.
    CreateWatercolorOperations(target, paper, a, 0, 7.2f, 0.6, 0.8, 5, brushes);
    EXPECT_TRUE(a.empty());
    EXPECT_THROW(CreateWatercolorOperations(target, paper, a, 20, 7.2f, 0.6, 0.8, 5, {}),
                 RenderException);
}

// A dab wider than 32767 texels would overflow the rasteriser's 16.16 texture coordinates.
TEST(WatercolorOperations, DabSideIsHeldToTheTextureRange) {
    // 32767 << 16 still fits a signed 32-bit integer, 32768 << 16 does not. NaN, infinity and 1e30
    // have no defined conversion to int, so the limits must apply before the conversion; NaN takes
    // the lower one.
    const struct {
        float size;
        int side;
    } cases[] = {{7.2f, 8},
                 {8.0f, 8},
                 {1.0f, 3},
                 {0.0f, 3},
                 {-5.0f, 3},
                 {32767.0f, 32767},
                 {40000.0f, 32767},
                 {1e30f, 32767},
                 {std::numeric_limits<float>::quiet_NaN(), 3},
                 {std::numeric_limits<float>::infinity(), 32767}};
    for (const auto& c : cases)
        EXPECT_EQ(WatercolorDabSide(c.size), c.side) << c.size;
    auto brush = std::make_shared<Image<unsigned char>>(PixelFormat(kColorSpaceGray, 1, true, 1, 1),
                                                        Rect(0, 0, 4, 4));
    // The recipe gives the side as a plain number; a dab of that side with two 16-bit channels
    // would take about 4 GB.
    const auto recipes = WatercolorOperationRecipes(2, 1e9f, 1.0, 1.0, 1, {brush});
    ASSERT_EQ(recipes.dabs.size(), 2u);
    EXPECT_EQ(recipes.dabs[0].side, 32767);
    EXPECT_EQ(recipes.dabs[0].kind, DabKind::kWatercolor);
}

}  // namespace
}  // namespace pigmora
