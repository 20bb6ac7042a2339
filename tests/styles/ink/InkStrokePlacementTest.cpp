/*
 * These tests check where ink hatching and contour strokes are placed, using small synthetic
 * images instead of photographs. Analysed turns a pixel function into a tone analysis, and Place
 * runs both placement functions on that analysis with fixed sizes and seed, so each test only
 * varies the image, the upper tone limit or the photorealism. The last test places nothing: it
 * checks how a layer's offsets change the size, length, coverage, photorealism and group taken
 * from the run's settings.
 */
#include "styles/ink/InkStrokePlacement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "image/RandomGenerator.h"
#include "render/Media.h"
#include "tests/support/StageDriver.h"
#include "tests/support/TestImages.h"

namespace pigmora {
namespace {

// The tone analysis of a 60 x 40 source whose pixels `f(x, y, pixel)` fills.
template <typename F>
ToneAnalysis Analysed(const PixelFormat& format, F f) {
    const auto source = test::MakeImage<unsigned char>(format, Rect(0, 0, 60, 40), f);
    ParameterMap p;
    // 25 goes with the 0.25 photorealism that Place uses by default.
    p.insert("PTet"_key, 25);
    StyleSettings s;
    EXPECT_TRUE(InitStyleSettings("FiIN"_key, s, p, source->GetRect(), 1.0));
    ToneAnalysis a;
    test::CountingAbortTester abort;
    ProgressRange progress(nullptr, 0.0, 1.0);
    AnalyseTone(*source, s, -1.0f, a, abort, progress);
    EXPECT_FALSE(a.edges) << "ink asks for no edges";
    return a;
}

struct Placed {
    std::vector<StrokeRecord> hatch, contours;
};

// Both calls share seed 7, stroke size 4 and length factor 1.2, and the tests' expected lengths
// are built from these numbers, so changing one here means changing them there. The default
// photorealism of 0.25 makes the contour call's derived argument 0.25 * -0.02 + 0.08 = 0.075.
Placed Place(const ToneAnalysis& a, double toneHigh, float photorealism = 0.25f) {
    Placed out;
    test::CountingAbortTester abort;
    ProgressRange progress(nullptr, 0.0, 1.0);
    PlaceInkHatchStrokes(out.hatch, 4.0f, a, 7, 0.0, toneHigh, 3.0f, 1.2, {1.0, 0.0}, 0.95f, abort,
                         progress);
    PlaceInkContourStrokes(out.contours, 4.0f, a, 7, photorealism, photorealism * -0.02 + 0.08,
                           3.0f, 1.2, abort, progress);
    return out;
}

TEST(InkPlacement, AUniformPhotographIsHatchedAcrossTheDirectionWithoutContours) {
    const ToneAnalysis a = Analysed(PixelFormat::RGB(), [](int, int, int) { return 40; });
    const Placed placed = Place(a, 0.6);
    EXPECT_TRUE(placed.contours.empty());
    ASSERT_GT(placed.hatch.size(), 50u);
    for (const StrokeRecord& s : placed.hatch) {
        const double length = std::hypot(s.dx, s.dy);
        // Across (1, 0) jittered by at most 0.24 per component; 1.2 x 4 x U(0.5, 1.5) long.
        EXPECT_LT(std::abs(s.dx) / length, 0.3) << s.dx << "," << s.dy;
        // 1.2 x 4 x 0.5 = 2.4 and 1.2 x 4 x 1.5 = 7.2, each with 0.01 of slack for rounding.
        EXPECT_GE(length, 2.39);
        EXPECT_LE(length, 7.21);
        EXPECT_EQ(s.size, 4.0f);
        EXPECT_EQ(s.color.format.totalChannels, 0) << "ink strokes carry no colour";
    }
    // The same arguments give the same strokes in the same order.
    const Placed again = Place(a, 0.6);
    // The sizes must match before the loop, which indexes both lists by the first one's length.
    ASSERT_EQ(again.hatch.size(), placed.hatch.size());
    for (std::size_t i = 0; i < placed.hatch.size(); ++i)
        ASSERT_EQ(again.hatch[i].dx, placed.hatch[i].dx);
}

TEST(InkPlacement, HatchingKeepsToItsToneRange) {
    // Black on the left, a dark grey on the right.
    const ToneAnalysis a =
        Analysed(PixelFormat::RGB(), [](int x, int, int) { return x < 30 ? 0 : 12; });
    const Placed none = Place(a, 0.0);
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_FALSE(none.hatch.empty());
    for (const StrokeRecord& s : none.hatch)
        EXPECT_LT(s.x, 30.5f) << "coverage 0 accepts only black";
    // The grey half is as wide as the black one, so admitting it should add clearly more than half
    // as many strokes again.
    EXPECT_GT(Place(a, 0.6).hatch.size(), none.hatch.size() * 3 / 2);
}

TEST(InkPlacement, ATransparentPhotographGetsNoStrokes) {
    // Channel 3 is alpha, zero everywhere, while the colours still hold a black half and a white
    // half. Tone and edge are therefore there to find, and only the transparency can keep both
    // lists empty.
    const ToneAnalysis a = Analysed(
        PixelFormat::RGBA(), [](int x, int, int c) { return c == 3 ? 0 : (x < 30 ? 0 : 255); });
    const Placed placed = Place(a, 1.0, 1.0f);
    EXPECT_TRUE(placed.hatch.empty());
    EXPECT_TRUE(placed.contours.empty());
}

// Contours run along edges, 1.2 x 4 x U(0.75, 1.25) long: the k-th contour takes the k-th
// draw of the seed's generator, however many points before it were skipped (the points are
// placed in blocks on all threads).
TEST(InkPlacement, ContoursRunAlongEdges) {
    const ToneAnalysis a =
        Analysed(PixelFormat::RGB(), [](int x, int, int) { return x < 30 ? 20 : 230; });
    const Placed placed = Place(a, 0.6);
    ASSERT_FALSE(placed.contours.empty());
    // This has to be the seed Place passes. The loop takes one draw per contour in list order, so
    // a reordered list or an extra draw for a skipped point would break the length check.
    RandomGenerator lengths(7);
    for (const StrokeRecord& s : placed.contours) {
        EXPECT_NEAR(s.x, 30.0f, 8.0f) << "near the edge";
        EXPECT_LT(std::abs(s.dx), std::abs(s.dy) + 1e-3f) << "along the vertical edge";
        ASSERT_NEAR(std::hypot(s.dx, s.dy), 4.8f * lengths.NextFloatInRange(0.75f, 1.25f), 1e-4f)
            << s.x << "," << s.y;
    }
}

TEST(InkLayerValues, LayerOffsetsMoveTheRunsValues) {
    ParameterMap p;
    p.insert("PTma"_key, 50);
    p.insert("PTco"_key, 40);
    p.insert("PTet"_key, 30);
    p.insert("PIsd"_key, 20);
    StyleSettings s;
    ASSERT_TRUE(InitStyleSettings("FiIN"_key, s, p, Rect(0, 0, 800, 600), 1.0));
    // An empty layer map must hand back the run's values unchanged, hence the exact comparisons of
    // floating-point values.
    const InkLayerValues plain = InkLayerValuesOf(s, 6.0f, ParameterMap());
    EXPECT_EQ(plain.size, 6.0f);
    EXPECT_EQ(plain.length, 50);
    EXPECT_EQ(plain.coverage, s.GetCoverage());
    EXPECT_EQ(plain.photorealism, s.GetPhotorealism());
    EXPECT_EQ(plain.direction.x, s.GetStrokeDirection().x) << "exactly the run's direction";
    EXPECT_EQ(plain.direction.y, s.GetStrokeDirection().y);

    ParameterMap layer;
    layer.insert("BEsi"_key, 100);
    layer.insert("BEbl"_key, -100);
    layer.insert("BEco"_key, 100);
    layer.insert("BEpr"_key, -50);
    layer.insert("BEbs"_key, -1);
    const InkLayerValues v = InkLayerValuesOf(s, 6.0f, layer);
    // Size scales by the offset in percent: 6 + 100 % = 12, and -100 % further down gives 0.
    EXPECT_EQ(v.size, 12.0f);
    EXPECT_EQ(v.length, 0);
    EXPECT_FLOAT_EQ(InkLengthFactor(v.length), 0.4f);
    EXPECT_FLOAT_EQ(InkLengthFactor(100), 2.0f);
    EXPECT_EQ(v.coverage, 1.0f);
    // -50 halves the 0.30 that comes from 'PTet' 30.
    EXPECT_FLOAT_EQ(v.photorealism, 0.15f);
    EXPECT_EQ(v.group, 0);
    layer.insert("BEsi"_key, -100);
    EXPECT_EQ(InkLayerValuesOf(s, 6.0f, layer).size, 0.0f);

    // Single precision: 'PTma' 5 moved 10 % towards 100 is 14.5 in floats and rounds to 14.
    p.insert("PTma"_key, 5);
    // The settings are built again so that they take up the changed 'PTma'.
    ASSERT_TRUE(InitStyleSettings("FiIN"_key, s, p, Rect(0, 0, 800, 600), 1.0));
    ParameterMap ten;
    ten.insert("BEbl"_key, 10);
    EXPECT_EQ(InkLayerValuesOf(s, 6.0f, ten).length, 14);
}

}  // namespace
}  // namespace pigmora
