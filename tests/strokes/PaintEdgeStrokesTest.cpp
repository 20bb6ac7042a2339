/*
 * Checks how edge curves become paint strokes, from single Bezier segments up to a whole traced
 * edge map. Two tests call the offset and section functions directly; the others use a fixture
 * that holds four images of equal size and builds a generator over them. The generator works
 * through pointers to those images, so the fixture has to outlive it. Strokes come back as chained
 * cubics that share their end points, so n segments give 3n + 1 points.
 */
#include "strokes/PaintEdgeStrokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace pigmora {
namespace {

using Polyline = std::vector<DoublePoint>;

struct Fixture {
    Image<unsigned char> colour;
    SingleChannelImage<unsigned short> guide;
    SingleChannelImage<unsigned char> edges;
    SingleChannelImage<float> strength;

    Fixture(int w, int h, PixelFormat format = PixelFormat(kColorSpaceGray, 1, false))
        : colour(format, Rect(0, 0, w, h)),
          guide(Rect(0, 0, w, h)),
          edges(Rect(0, 0, w, h)),
          strength(Rect(0, 0, w, h)) {
        colour.Fill(100);
        guide.Fill(0);
        edges.Fill(0);
        strength.Fill(0.0f);
    }

    PaintEdgeStrokes<unsigned char> Generator(double maxSegments, double offsetFactor = 1.0,
                                              float jitter = 0.0f, int seed = 1) {
        return PaintEdgeStrokes<unsigned char>(&colour, &guide, &edges, &strength, 0.05, 0.5, 0.0,
                                               maxSegments, offsetFactor, 1.0, jitter, seed);
    }
};

// The count less one is the number of curve segments: count 5, x0 10 and step 5 give x = 10, 15,
// 20, 25, 30, four segments.
Polyline Horizontal(int count, double x0, double step, double y) {
    Polyline p;
    for (int i = 0; i < count; ++i)
        p.push_back({x0 + step * i, y});
    return p;
}

void ExpectNear(DoublePoint got, DoublePoint want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
}

TEST(PaintEdgeStrokesTest, OffsetSegmentSidesAndTangents) {
    const Polyline straight{{0, 0}, {3, 0}, {6, 0}, {9, 0}};
    Polyline out;
    // For a curve running towards +x, true moves it to smaller y and false to larger y. The second
    // call reuses out, so the function has to overwrite old points, not append to them.
    OffsetBezierSegment(straight, out, 2.0, true);
    ASSERT_EQ(out.size(), 4u);
    ExpectNear(out[0], {0, -2});
    ExpectNear(out[1], {3, -2});
    ExpectNear(out[2], {6, -2});
    ExpectNear(out[3], {9, -2});
    OffsetBezierSegment(straight, out, 2.0, false);
    ExpectNear(out[0], {0, 2});
    ExpectNear(out[3], {9, 2});

    // A curved segment keeps its end tangents; handles are a third of the offset chord.
    const Polyline curved{{0, 0}, {0, 3}, {6, 6}, {9, 6}};
    // The start tangent (0, 3) on side false moves the start by 1 to (-1, 0), and the end tangent
    // (3, 0) moves the end to (9, 7). The offset chord is thus (10, 7), and a third of its length
    // gives L, about 4.07.
    OffsetBezierSegment(curved, out, 1.0, false);
    ExpectNear(out[0], {-1, 0});
    ExpectNear(out[3], {9, 7});
    const double L = std::hypot(10.0, 7.0) / 3.0;
    ExpectNear(out[1], {-1, L});
    ExpectNear(out[2], {9 - L, 7});
}

TEST(PaintEdgeStrokesTest, ExtractSectionUsesChordPulledTangent) {
    const Polyline q{{0, 0}, {0, 4}, {8, 6}, {10, 0}};
    Polyline out;
    // Over the whole range the pull 4t(1 - t) is 0 at both ends, which leaves the plain end
    // tangents (0, 4) and (2, -6). The handle length is a third of the chord 10.
    EXPECT_EQ(ExtractBezierSection(q, out, 0.0, 1.0), 0);
    const double L = 10.0 / 3.0;
    ExpectNear(out[0], {0, 0});
    ExpectNear(out[1], {0, L});
    ExpectNear(out[3], {10, 0});
    const double n = std::hypot(2.0, 6.0);
    ExpectNear(out[2], {10 - 2.0 / n * L, 6.0 / n * L});

    // Middle: derivative / 3 + 4t(1 - t)(Q3 - Q0), computed here from the plain curve.
    const double t0 = 0.25, t1 = 0.5;
    auto bez = [&](double t) {
        const double s = 1 - t;
        return DoublePoint{3 * t * s * s * 0 + 3 * t * t * s * 8 + t * t * t * 10,
                           3 * t * s * s * 4 + 3 * t * t * s * 6};
    };
    auto tangent = [&](double t) {
        const double s = 1 - t;
        const double dx = s * s * 0 + 2 * s * t * 8 + t * t * 2;  // derivative / 3
        const double dy = s * s * 4 + 2 * s * t * 2 + t * t * -6;
        const double k = 4 * t * s;
        // Q3 - Q0 is (10, 0), so only x is pulled: k is 0.75 at t = 0.25 and 1 at t = 0.5.
        const DoublePoint d{dx + k * 10, dy};
        const double len = std::hypot(d.x, d.y);
        return DoublePoint{d.x / len, d.y / len};
    };
    ExtractBezierSection(q, out, t0, t1);
    const DoublePoint a = bez(t0), b = bez(t1);
    const double l = std::hypot(b.x - a.x, b.y - a.y) / 3.0;
    ExpectNear(out[0], a);
    ExpectNear(out[3], b);
    ExpectNear(out[1], {a.x + tangent(t0).x * l, a.y + tangent(t0).y * l});
    ExpectNear(out[2], {b.x - tangent(t1).x * l, b.y - tangent(t1).y * l});
}

TEST(PaintEdgeStrokesTest, ShortPieceGivesStraightStrokesAtQuarterOffset) {
    Fixture f(40, 40);
    auto gen = f.Generator(10.0);
    std::vector<StrokePath> paths;
    int status = -1;
    gen.AddCurveStrokes(status, paths, 8.0f, {{10, 10}, {13, 10}});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(paths.size(), 2u);
    const double ys[2] = {12.0, 8.0};  // side 0 first, offset 0.25 x W x offsetFactor
    // The chord 3 is shorter than the requested 8, so the width drops to 3 and each end is
    // extended by 0.2 x 3 = 0.6, from 10 to 9.4 and from 13 to 13.6. The handles stay at the
    // thirds of the unextended piece, 11 and 12.
    for (int s = 0; s < 2; ++s) {
        const StrokePath& p = paths[s];
        ASSERT_EQ(p.points.size(), 4u);
        EXPECT_DOUBLE_EQ(p.width, 3.0);  // min(W, chord), not below half
        ExpectNear(p.points[0], {9.4, ys[s]});
        ExpectNear(p.points[1], {11, ys[s]});
        ExpectNear(p.points[2], {12, ys[s]});
        ExpectNear(p.points[3], {13.6, ys[s]});
        EXPECT_EQ(p.points.capacity(), 4u);
    }
}

TEST(PaintEdgeStrokesTest, UniformColourGivesOneStrokePerSide) {
    Fixture f(50, 40);
    auto gen = f.Generator(10.0);
    std::vector<StrokePath> paths;
    int status = 0;
    gen.AddCurveStrokes(status, paths, 4.0f, Horizontal(5, 10, 5, 20));
    ASSERT_EQ(paths.size(), 2u);
    // Width 4 extends the ends by 0.8, from 10 and 30 to 9.2 and 30.8. The sides lie 2 away from y
    // = 20, half the width, where the short piece used a quarter.
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(paths[s].points.size(), 13u);
        EXPECT_DOUBLE_EQ(paths[s].width, 4.0);
        EXPECT_DOUBLE_EQ(paths[s].points.front().x, 9.2);
        EXPECT_DOUBLE_EQ(paths[s].points.back().x, 30.8);
        EXPECT_DOUBLE_EQ(paths[s].points.front().y, s == 0 ? 22.0 : 18.0);
    }
}

TEST(PaintEdgeStrokesTest, SegmentLimitCutsAndStrengthDropsLastStrokeOfASide) {
    Fixture f(60, 40);
    for (int x = 0; x < 60; ++x)
        *f.strength.ValuePointer(x, 22) = 1.5f;  // under side 0 only
    // With the limit 1.65 a stroke ends half-way through its third segment and the next begins at
    // t = 0.6 of that segment. Before extension the pieces are therefore 10 .. 22.5, 23 .. 32.5
    // and 33 .. 35.
    auto gen = f.Generator(1.65);
    std::vector<StrokePath> paths;
    int status = 0;
    gen.AddCurveStrokes(status, paths, 4.0f, Horizontal(6, 10, 5, 20));
    // Side 0: two cut strokes remain, its last is dropped; side 1: all three.
    ASSERT_EQ(paths.size(), 5u);
    // A cut stroke touches three segments and has 10 points; the tail lies within one and has 4.
    const std::size_t sizes[5] = {10, 10, 10, 10, 4};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(paths[i].points.size(), sizes[i]) << i;
    EXPECT_DOUBLE_EQ(paths[0].points.front().x, 8.0);   // extension 0.5 x u of a cut stroke
    EXPECT_DOUBLE_EQ(paths[0].points.back().x, 24.5);   // half of segment 2, extended
    EXPECT_DOUBLE_EQ(paths[1].points.front().x, 21.0);  // from t = 0.6 of segment 2
    EXPECT_DOUBLE_EQ(paths[1].points.back().x, 34.5);
    EXPECT_DOUBLE_EQ(paths[4].points.front().x, 32.2);  // tail, extension 0.2 x u
    EXPECT_DOUBLE_EQ(paths[4].points.back().x, 35.8);
    EXPECT_DOUBLE_EQ(paths[4].width, 2.0);  // one segment: chord 2, half of u = 4
    for (int i = 0; i < 2; ++i)
        EXPECT_DOUBLE_EQ(paths[i].points[1].y, 22.0);
    for (int i = 2; i < 5; ++i)
        EXPECT_DOUBLE_EQ(paths[i].points[1].y, 18.0);
}

TEST(PaintEdgeStrokesTest, ColourChangeCutsWithGap) {
    Fixture f(50, 40);
    // The step at x = 22 falls inside segment 2 (20 .. 25). The stroke before it touches three
    // segments and the one after it two, hence 10 and 7 points.
    for (int y = 0; y < 40; ++y)
        for (int x = 22; x < 50; ++x)
            *f.colour.PixelPointer(x, y) = 250;
    auto gen = f.Generator(10.0);
    std::vector<StrokePath> paths;
    int status = 0;
    gen.AddCurveStrokes(status, paths, 4.0f, Horizontal(5, 10, 5, 20));
    ASSERT_EQ(paths.size(), 4u);
    for (int s = 0; s < 2; ++s) {
        const StrokePath& a = paths[2 * s];
        const StrokePath& b = paths[2 * s + 1];
        EXPECT_EQ(a.points.size(), 10u);
        EXPECT_EQ(b.points.size(), 7u);
        // Unpainted between t = 0.5 and 0.6 of segment 2 (x 22.5 .. 23), before extension.
        EXPECT_LT(a.points[8].x, 22.5);
        // Handles are compared because the extension moves only the end points, which may then
        // overlap across the gap.
        EXPECT_GT(b.points[1].x, 23.0);
    }
}

TEST(PaintEdgeStrokesTest, TraceIsRepeatableAndColoursAtSecondControlPoint) {
    // Each run builds its own fixture and generator, so equal results for one seed cannot come
    // from shared state.
    auto run = [](int seed, float jitter, PixelFormat format) {
        Fixture f(64, 48, format);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                for (int c = 0; c < format.totalChannels; ++c)
                    f.colour.PixelPointer(x, y)[c] =
                        static_cast<unsigned char>((x * 3 + y * 5 + c * 40) & 255);
        // Draws a slanted line from (5, 11) to (54, 28) and a column at x = 30 from y = 5 to 44;
        // they cross at (30, 20), which gives the tracer a junction.
        for (int i = 5; i < 55; ++i) {
            *f.edges.ValuePointer(i, 10 + i / 3) = 255;
            *f.edges.ValuePointer(30, 5 + i * 0 + (i % 40)) = 255;
        }
        auto gen = f.Generator(2.0, 1.0, jitter, seed);
        std::vector<StrokePath> paths;
        DummyAbortTester abort;
        gen.TraceEdgeCurves(paths, 6.0f, abort, nullptr, 4.0f, 2);
        if (jitter == 0.0f && format.colorSpace == kColorSpaceGray) {
            for (const StrokePath& p : paths) {
                EXPECT_GE(p.width, 4.0);
                const int x = int(std::floor(p.points[1].x + 0.5));
                const int y = int(std::floor(p.points[1].y + 0.5));
                const IntPoint q = f.colour.GetRect().ClampPoint({x, y});
                EXPECT_EQ(p.color[0], *f.colour.PixelPointer(q.x, q.y));
            }
        }
        return paths;
    };
    const PixelFormat gray(kColorSpaceGray, 1, false);
    run(1, 0.0f, gray);
    const auto a = run(7, 0.4f, PixelFormat::RGBA());
    const auto b = run(7, 0.4f, PixelFormat::RGBA());
    ASSERT_GT(a.size(), 4u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The sizes have to match first, since the memcmp reads b for the length of a; the doubles
        // must then agree bit for bit.
        ASSERT_EQ(a[i].points.size(), b[i].points.size());
        EXPECT_EQ(std::memcmp(a[i].points.data(), b[i].points.data(),
                              a[i].points.size() * sizeof(DoublePoint)),
                  0);
        EXPECT_EQ(a[i].width, b[i].width);
        ASSERT_EQ(a[i].color.format.totalChannels, 4);
        // The colour has to own its values: the image it was taken from is destroyed when run
        // returns, and a view into it would dangle.
        EXPECT_FALSE(a[i].color.IsView());
        EXPECT_EQ(std::memcmp(a[i].color.values, b[i].color.values, 4), 0);
    }
}

}  // namespace
}  // namespace pigmora
