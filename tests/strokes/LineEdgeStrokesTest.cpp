/*
 * Checks how edge polylines become stroke paths: width, end extension, clamping and the fixed
 * black colour. AddCurveStrokes turns one polyline into a Bezier path, scales the width by its
 * number of control points and pushes both ends outwards. TraceEdgeCurves does the whole job from
 * an edge mask. The generators are built on pointers to the images in Fixture, so a fixture has to
 * outlive its generator.
 */
#include "strokes/LineEdgeStrokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace pigmora {
namespace {

using Polyline = std::vector<DoublePoint>;

// The three images share one rectangle. The colour image holds 77, so a stroke that sampled it
// could not pass for black.
struct Fixture {
    Image<unsigned char> colour;
    SingleChannelImage<unsigned short> guide;
    SingleChannelImage<unsigned char> edges;

    explicit Fixture(int w = 40, int h = 40, PixelFormat format = PixelFormat::RGB())
        : colour(format, Rect(0, 0, w, h)), guide(Rect(0, 0, w, h)), edges(Rect(0, 0, w, h)) {
        colour.Fill(77);
        guide.Fill(0);
        edges.Fill(0);
    }
};

// Two points make 4 control points. The width is raised to at least 2, then limited to the chord,
// but the chord cannot push it below half: with chord 1, 5.8 becomes 2.9.
TEST(LineEdgeStrokesTest, TwoPointPieceIsOneSegmentLimitedToChord) {
    Fixture f;
    SingleEdgeStrokes<unsigned char> gen(&f.edges, &f.guide, &f.colour, 1.0);
    struct Case {
        Polyline piece;
        float w;
        double width;
    } cases[] = {
        // f = 0.5 + 0.5 x 4/25 = 0.58: 10 x 0.58 = 5.8, chord 3 is below it, half is 2.9.
        {{{10, 10}, {13, 10}}, 10.0f, 3.0},
        // The chord 1 would be below half of 5.8.
        {{{10, 10}, {11, 10}}, 10.0f, double(10.0f * float(0.58)) * 0.5},
        // Long chord: the scaled width stays.
        {{{10, 10}, {30, 10}}, 10.0f, double(10.0f * float(0.58))},
        // Tiny width: at least 2 before the chord limit.
        {{{10, 10}, {20, 10}}, 0.5f, 2.0},
    };
    for (const Case& c : cases) {
        std::vector<StrokePath> paths;
        // Starts as a failure value, so the 0 below must come from the call.
        int status = -1;
        gen.AddCurveStrokes(status, paths, c.w, c.piece);
        EXPECT_EQ(status, 0);
        ASSERT_EQ(paths.size(), 1u);
        const StrokePath& p = paths[0];
        ASSERT_EQ(p.points.size(), 4u);
        EXPECT_DOUBLE_EQ(p.width, c.width);
        // Both ends move out along the piece by a fifth of the final width: width 3 gives 0.6, so
        // 10 to 13 becomes 9.4 to 13.6.
        const double ext = 0.2 * c.width;
        EXPECT_DOUBLE_EQ(p.points[0].x, c.piece[0].x - ext);
        EXPECT_DOUBLE_EQ(p.points[3].x, c.piece[1].x + ext);
        EXPECT_EQ(p.points.capacity(), 4u);
    }
}

// A polyline of n points gives 3(n - 1) + 1 control points: 4 give 10, 9 give 25. The factor is 1
// - t + t × count / 25, with t = 0.5 for the single strokes and the last constructor argument for
// the pen. Ten points at t = 0.8 thus give 0.2 + 0.8 × 0.4 = 0.52, and t = 0 switches the taper
// off.
TEST(LineEdgeStrokesTest, WidthTapersWithControlPointCount) {
    Fixture f(100, 100);
    SingleEdgeStrokes<unsigned char> single(&f.edges, &f.guide, &f.colour, 1.0);
    PenEdgeStrokes<unsigned char> pen(&f.edges, &f.guide, &f.colour, 1.0, 1.0, 0.8);
    PenEdgeStrokes<unsigned char> flat(&f.edges, &f.guide, &f.colour, 1.0, 1.0, 0.0);
    Polyline four{{10, 10}, {20, 12}, {30, 10}, {40, 12}};
    Polyline nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back({10.0 + 8 * i, 50.0 + (i % 2)});
    struct Case {
        LineEdgeStrokes<unsigned char>* gen;
        const Polyline* piece;
        float w;
        double width;
        std::size_t points;
    } cases[] = {
        {&single, &four, 10.0f, double(10.0f * float(0.7)), 10},
        {&single, &nine, 10.0f, 10.0, 25},  // 25 control points: full width
        {&pen, &four, 10.0f, double(10.0f * float(0.2 + 0.8 * 0.4)), 10},
        {&flat, &four, 10.0f, 10.0, 10},
        {&flat, &four, 1.0f, 2.0, 10},
    };
    for (const Case& c : cases) {
        std::vector<StrokePath> paths;
        int status = 0;
        c.gen->AddCurveStrokes(status, paths, c.w, *c.piece);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0].points.size(), c.points);
        EXPECT_EQ(paths[0].width, c.width);
        // Inner control points are the Bezier path's, unchanged.
        Polyline bezier;
        PolylineToBezierPath(f.guide, *c.piece, c.w, bezier);
        // The first and last points are left out because the end extension moves them.
        for (std::size_t i = 1; i + 1 < bezier.size(); ++i) {
            EXPECT_EQ(paths[0].points[i].x, bezier[i].x);
            EXPECT_EQ(paths[0].points[i].y, bezier[i].y);
        }
    }
}

TEST(LineEdgeStrokesTest, EndExtensionClampsIntoEdgeMaskOnly) {
    Fixture f(20, 20);
    SingleEdgeStrokes<unsigned char> gen(&f.edges, &f.guide, &f.colour, 1.0);
    std::vector<StrokePath> paths;
    int status = 0;
    // First point outside: clamped; inner handles outside stay as they are.
    gen.AddCurveStrokes(status, paths, 10.0f, {{-3, 5}, {5, -6}, {19.5, 5}});
    ASSERT_EQ(paths.size(), 1u);
    const Polyline& p = paths[0].points;
    ASSERT_EQ(p.size(), 7u);
    // The mask is 20 pixels wide and high, so the last valid coordinate is 19.
    for (const DoublePoint& e : {p.front(), p.back()}) {
        EXPECT_GE(e.x, 0.0);
        EXPECT_LE(e.x, 19.0);
        EXPECT_GE(e.y, 0.0);
        EXPECT_LE(e.y, 19.0);
    }
    // Index 3 is the joint between the two cubics, the middle input point. It lies above the mask
    // and must not be clamped.
    EXPECT_EQ(p[3].x, 5.0);
    EXPECT_EQ(p[3].y, -6.0);
}

// A format without alpha gains one behind its colour channels, so grey has it at index 1; a format
// that has alpha keeps its position, even in front. The remaining channels are 0, in CMYK too.
TEST(LineEdgeStrokesTest, FixedOpaqueBlackInColourFormat) {
    struct Case {
        PixelFormat format;
        int alphaIndex;
    } cases[] = {
        {PixelFormat::RGB(), 3},
        {PixelFormat(kColorSpaceRGB, 3, true, 1, 0), 0},
        {PixelFormat(kColorSpaceGray, 1, false), 1},
        {PixelFormat(kColorSpaceCMYK, 4, true), 4},
    };
    for (const Case& c : cases) {
        Fixture f(10, 10, c.format);
        PenEdgeStrokes<unsigned char> gen(&f.edges, &f.guide, &f.colour, 1.0, 1.0, 0.5);
        StrokePath path;
        gen.ColorStroke(path);
        EXPECT_TRUE(path.color.format.hasAlpha);
        EXPECT_EQ(path.color.format.colorSpace, c.format.colorSpace);
        ASSERT_EQ(path.color.format.totalChannels, c.format.colorChannels + 1);
        for (int i = 0; i < path.color.format.totalChannels; ++i)
            EXPECT_EQ(path.color[i], i == c.alphaIndex ? 255 : 0) << i;
        // The colour must own its values rather than point into other storage.
        EXPECT_FALSE(path.color.IsView());
    }
}

TEST(LineEdgeStrokesTest, TracedMaskGivesRepeatableBlackStrokes) {
    // Images and generator are built anew in each run, so equal results cannot stem from shared
    // state.
    auto run = [] {
        Fixture f(80, 60);
        // The ramp peaks at 79 × 300 + 59 × 70 = 27830, which fits an unsigned short.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                *f.guide.ValuePointer(x, y) = static_cast<unsigned short>(x * 300 + y * 70);
        // One smooth curve and one broken pattern that jumps as the remainders wrap; both stay
        // inside 80 x 60.
        for (int i = 4; i < 70; ++i) {
            *f.edges.ValuePointer(i, 10 + (i * i) / 200) = 255;
            *f.edges.ValuePointer(40 + (i % 9), 5 + (i % 50)) = 255;
        }
        PenEdgeStrokes<unsigned char> gen(&f.edges, &f.guide, &f.colour, 1.0, 1.0, 0.5);
        std::vector<StrokePath> paths;
        DummyAbortTester abort;
        gen.TraceEdgeCurves(paths, 4.0f, abort, nullptr, 3.0f, 4);
        return paths;
    };
    const auto a = run(), b = run();
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_GE(a[i].width, 3.0);
        EXPECT_EQ(a[i].width, b[i].width);
        ASSERT_EQ(a[i].points.size(), b[i].points.size());
        // Equal sizes are asserted first, as the byte count comes from a alone and would otherwise
        // overrun b.
        EXPECT_EQ(std::memcmp(a[i].points.data(), b[i].points.data(),
                              a[i].points.size() * sizeof(DoublePoint)),
                  0);
        EXPECT_EQ(a[i].color[3], 255);
        EXPECT_EQ(a[i].color[0], 0);
    }
}

}  // namespace
}  // namespace pigmora
