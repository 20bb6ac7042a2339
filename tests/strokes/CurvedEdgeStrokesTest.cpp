/*
 * Traces small hand-drawn edge masks and compares the resulting polylines point by point.
 * TraceEdgeCurves scans the mask, thins each chain of pixels to points a set spacing apart and
 * cuts them at sharp corners; RecordingStrokes then keeps each finished piece in place of a real
 * stroke, and the paths are coloured after the scan. Helper classes count abort checks and
 * progress calls. The later tests take the geometry helpers on their own: Bezier conversion,
 * lengthening of ends and normalising of unit vectors.
 */
#include "strokes/CurvedEdgeStrokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"

namespace pigmora {
namespace {

using Polyline = std::vector<DoublePoint>;

// Records every piece it is handed; each piece becomes one path whose points are the piece.
class RecordingStrokes : public CurvedEdgeStrokes<unsigned char> {
public:
    RecordingStrokes(const SingleChannelImage<unsigned char>* edges,
                     const SingleChannelImage<unsigned short>* guide, double widthFactor,
                     double splitCosine)
        : CurvedEdgeStrokes(widthFactor, splitCosine, edges, guide, nullptr) {}

    void AddCurveStrokes(int& status, std::vector<StrokePath>& paths, float width,
                         const Polyline& piece) override {
        pieces.push_back(piece);
        widths.push_back(width);
        StrokePath p;
        // Below the minWidth of 4 that several tests pass, so that the raise to minWidth can be
        // seen.
        p.width = 1.5;
        p.points = piece;
        AppendStrokePath(paths, p);
        status = 0;
    }
    void ColorStroke(StrokePath& path) override {
        path.color.format = PixelFormat::SingleChannel();
        // Numbers the paths 1, 2, 3 in the order they are coloured, wrapping at 256; the
        // serpentine test compares these numbers with the list order.
        path.color[0] = static_cast<unsigned char>(++colourCalls);
    }

    std::vector<Polyline> pieces;
    std::vector<float> widths;
    int colourCalls = 0;
};

class CountingAbort : public AbortTester {
public:
    // With 0 the tester only counts. A positive value throws on that call and on each later one.
    explicit CountingAbort(int throwAt = 0) : throwAt_(throwAt) {}
    bool IsAborted() override { return false; }
    void ThrowIfAborted() override {
        ++calls;
        if (throwAt_ > 0 && calls >= throwAt_)
            throw RenderAbortException();
    }
    int calls = 0;

private:
    int throwAt_;
};

class LastProgress : public ProgressUpdateSink {
public:
    void Update(double fraction) override {
        EXPECT_GE(fraction, last);
        last = fraction;
        ++calls;
    }
    double last = 0.0;
    int calls = 0;
};

SingleChannelImage<unsigned char> Mask(int w, int h) {
    SingleChannelImage<unsigned char> m(Rect(0, 0, w, h));
    m.Fill(0);
    return m;
}

// A constant guide has no gradient, so code that takes a direction from it falls back to its own
// default.
SingleChannelImage<unsigned short> FlatGuide(int w, int h) {
    SingleChannelImage<unsigned short> g(Rect(0, 0, w, h));
    g.Fill(0);
    return g;
}

void Set(SingleChannelImage<unsigned char>& m, int x, int y) {
    *m.ValuePointer(x, y) = 255;
}

void ExpectPoints(const Polyline& got, const Polyline& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].x, want[i].x) << i;
        EXPECT_DOUBLE_EQ(got[i].y, want[i].y) << i;
    }
}

TEST(CurvedEdgeStrokesTest, HorizontalRunEndsWithThePixelBeforeTheHead) {
    auto edges = Mask(30, 30);
    for (int x = 10; x <= 14; ++x)
        Set(edges, x, 20);
    auto guide = FlatGuide(30, 30);
    RecordingStrokes gen(&edges, &guide, 1.0, 0.0);
    std::vector<StrokePath> paths;
    CountingAbort abort;
    LastProgress progress;
    gen.TraceEdgeCurves(paths, 5.0f, abort, &progress, 4.0f, 2);
    EXPECT_EQ(gen.strokeWidth, 5.0);
    ASSERT_EQ(gen.pieces.size(), 1u);
    // The spacing is 5, so no second point fits until the end. The last point needs only half the
    // spacing, 2.5, and (13, 20) is 3 away from the start.
    ExpectPoints(gen.pieces[0], {{10, 20}, {13, 20}});
    EXPECT_EQ(gen.widths[0], 5.0f);
    // One abort check before each inner row; the progress ends at 1.
    EXPECT_EQ(abort.calls, 28);
    EXPECT_EQ(progress.calls, 28);
    EXPECT_DOUBLE_EQ(progress.last, 1.0);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].width, 4.0);  // raised to minWidth
    EXPECT_EQ(paths[0].points.capacity(), paths[0].points.size());
}

// The rule is max(3, max(2, width) * factor). Width 1 counts as 2, so factor 1 gives 2 and is
// raised to 3, while factor 2 gives 4; 10 * 0.75 = 7.5 stands, and 4 * 0.5 = 2 becomes 3.
TEST(CurvedEdgeStrokesTest, SpacingUsesWidthOfAtLeastTwoAndAtLeastThree) {
    struct Case {
        float width;
        double factor;
        double spacing;
    } cases[] = {{1.0f, 1.0, 3.0}, {1.0f, 2.0, 4.0}, {10.0f, 0.75, 7.5}, {4.0f, 0.5, 3.0}};
    auto edges = Mask(8, 8);
    auto guide = FlatGuide(8, 8);
    for (const Case& c : cases) {
        RecordingStrokes gen(&edges, &guide, c.factor, 0.0);
        std::vector<StrokePath> paths;
        DummyAbortTester abort;
        gen.TraceEdgeCurves(paths, c.width, abort, nullptr, 1.0f, 2);
        EXPECT_EQ(gen.strokeWidth, c.spacing) << c.width << " " << c.factor;
    }
}

TEST(CurvedEdgeStrokesTest, DegenerateMasksLeaveOrEmptyTheList) {
    DummyAbortTester abort;
    auto guide = FlatGuide(4, 4);
    {
        // Inner area 0: nothing changes at all.
        auto edges = Mask(10, 2);
        edges.Fill(255);
        RecordingStrokes gen(&edges, &guide, 1.0, 0.0);
        // 42 and the one path below are markers: they survive only if the call returns before it
        // touches anything. The inner area is (10 - 2) * (2 - 2) = 0.
        gen.strokeWidth = 42.0;
        std::vector<StrokePath> paths(1);
        gen.TraceEdgeCurves(paths, 5.0f, abort, nullptr, 4.0f, 2);
        EXPECT_EQ(paths.size(), 1u);
        EXPECT_EQ(gen.strokeWidth, 42.0);
    }
    {
        // One pixel wide: negative inner width, non-zero product: emptied, nothing scanned.
        auto edges = Mask(1, 10);
        edges.Fill(255);
        RecordingStrokes gen(&edges, &guide, 1.0, 0.0);
        // Here the product is (1 - 2) * (10 - 2) = -8, so the early return does not apply and the
        // three old paths have to go.
        std::vector<StrokePath> paths(3);
        CountingAbort counting;
        gen.TraceEdgeCurves(paths, 5.0f, counting, nullptr, 4.0f, 2);
        EXPECT_TRUE(paths.empty());
        EXPECT_EQ(gen.strokeWidth, 5.0);
        EXPECT_EQ(counting.calls, 0);
    }
}

TEST(CurvedEdgeStrokesTest, OuterRingAndIsolatedPixelsGiveNoStrokes) {
    auto edges = Mask(20, 20);
    for (int i = 0; i < 20; ++i) {
        Set(edges, i, 0);
        Set(edges, i, 19);
        Set(edges, 0, i);
        Set(edges, 19, i);
    }
    Set(edges, 10, 10);
    // Touches the ring only: a walk must not step onto it.
    Set(edges, 1, 5);
    auto guide = FlatGuide(20, 20);
    RecordingStrokes gen(&edges, &guide, 1.0, 0.0);
    std::vector<StrokePath> paths;
    DummyAbortTester abort;
    gen.TraceEdgeCurves(paths, 3.0f, abort, nullptr, 4.0f, 2);
    EXPECT_TRUE(gen.pieces.empty());
    EXPECT_TRUE(paths.empty());
}

TEST(CurvedEdgeStrokesTest, ScanPixelInMiddleOfLineTracesBothWays) {
    // A V whose apex is not the scan's first pixel: the walk starts at (10, 10), the top-left
    // end of the left arm, runs down the arm and up the right one.
    auto edges = Mask(40, 40);
    // The arms meet at (22, 22) when i = 12. Since no corner is cut, a last point to the right of
    // x = 22 shows that the walk went past the apex.
    for (int i = 0; i <= 12; ++i) {
        Set(edges, 10 + i, 10 + i);
        Set(edges, 34 - i, 10 + i);
    }
    auto guide = FlatGuide(40, 40);
    RecordingStrokes gen(&edges, &guide, 1.0, 1.0);  // a cosine never exceeds 1: no cut
    std::vector<StrokePath> paths;
    DummyAbortTester abort;
    gen.TraceEdgeCurves(paths, 3.0f, abort, nullptr, 1.0f, 2);
    ASSERT_EQ(gen.pieces.size(), 1u);
    const Polyline& p = gen.pieces[0];
    ASSERT_GE(p.size(), 4u);
    // Consecutive points at least the spacing apart, except the last which needs half.
    for (std::size_t i = 1; i + 1 < p.size(); ++i)
        EXPECT_GE(std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y), 3.0);
    EXPECT_EQ(p.front().x, 10.0);
    EXPECT_GT(p.back().x, 22.0);
}

// The cosine is taken between the directions from a point back to its predecessor and on to its
// successor: -1 is straight on, 0 a right angle, 1 a full reversal, and a cut needs a value above
// splitCosine. In the first case the directions at (10, 0) are (-5, 0) and (-4, 4), cosine 0.71,
// so it cuts. The corner ends one piece and starts the next.
TEST(CurvedEdgeStrokesTest, CornerCutOrder) {
    auto edges = Mask(4, 4);
    auto guide = FlatGuide(4, 4);
    struct Case {
        const char* name;
        double splitCosine;
        // Serves twice: a corner is tested only once the piece has this many points, and a tail
        // with fewer is dropped. In the fourth case the reversal at (5, 0) is passed over with 2
        // points, the one at (0, 1) cuts with 3, and the tail of 2 is lost.
        int minPoints;
        Polyline points;
        std::vector<Polyline> pieces;
    } cases[] = {
        {"sharp turn cuts, corner repeated",
         0.0,
         2,
         {{0, 0}, {5, 0}, {10, 0}, {6, 4}, {2, 8}},
         {{{0, 0}, {5, 0}, {10, 0}}, {{10, 0}, {6, 4}, {2, 8}}}},
        {"cut piece shorter than minPoints grows once per point",
         0.0,
         3,
         {{0, 0}, {5, 0}, {10, 0}, {6, 4}, {2, 8}},
         {{{0, 0}, {5, 0}, {10, 0}}, {{10, 0}, {6, 4}, {2, 8}}}},
        {"right angle is not above cosine 0",
         0.0,
         2,
         {{0, 0}, {5, 0}, {10, 0}, {10, 5}},
         {{{0, 0}, {5, 0}, {10, 0}, {10, 5}}}},
        {"no test before minPoints; short tail dropped",
         0.0,
         3,
         {{0, 0}, {5, 0}, {0, 1}, {5, 2}},
         {{{0, 0}, {5, 0}, {0, 1}}}},
        {"straight run never cut above -1",
         -0.999,
         2,
         {{0, 0}, {3, 0}, {6, 0}, {9, 0}},
         {{{0, 0}, {3, 0}, {6, 0}, {9, 0}}}},
        {"cosine 1 never cuts, even a reversal",
         1.0,
         2,
         {{0, 0}, {5, 0}, {0, 0}},
         {{{0, 0}, {5, 0}, {0, 0}}}},
        {"two cuts in a zigzag",
         0.0,
         2,
         {{0, 0}, {4, 0}, {0, 1}, {4, 2}},
         {{{0, 0}, {4, 0}}, {{4, 0}, {0, 1}}, {{0, 1}, {4, 2}}}},
        {"too short for minPoints", 0.0, 3, {{0, 0}, {5, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStrokes gen(&edges, &guide, 1.0, c.splitCosine);
        std::vector<StrokePath> paths;
        Polyline piece;
        gen.CutAtCorners(paths, 6.0f, c.points, piece, c.minPoints);
        ASSERT_EQ(gen.pieces.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            ExpectPoints(gen.pieces[i], c.pieces[i]);
    }
}

TEST(CurvedEdgeStrokesTest, LongSerpentineIsTracedWithoutRecursionAndRepeatably) {
    // About 40000 edge pixels in one chain: a recursive walk would need a deep stack.
    const int n = 400;
    auto edges = Mask(n, n);
    for (int y = 2; y < n - 2; y += 4) {
        for (int x = 2; x < n - 2; ++x)
            Set(edges, x, y);
        // The connecting columns alternate: y = 2 gives 2 / 4 = 0, even, so it joins the next row
        // at the right end; y = 6 gives 1 and joins at the left. The three pixels fill the gap
        // between rows four apart, which makes one unbroken chain.
        const int side = ((y / 4) % 2 == 0) ? n - 3 : 2;
        for (int k = 1; k < 4 && y + k < n - 2; ++k)
            Set(edges, side, y + k);
    }
    auto guide = FlatGuide(n, n);
    auto run = [&] {
        RecordingStrokes gen(&edges, &guide, 1.0, 0.0);
        std::vector<StrokePath> paths;
        DummyAbortTester abort;
        gen.TraceEdgeCurves(paths, 4.0f, abort, nullptr, 4.0f, 2);
        return paths;
    };
    const auto a = run();
    const auto b = run();
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].points.size(), b[i].points.size());
        EXPECT_EQ(std::memcmp(a[i].points.data(), b[i].points.data(),
                              a[i].points.size() * sizeof(DoublePoint)),
                  0);
        total += a[i].points.size();
        // The colour lives in the record itself after the list grew.
        EXPECT_FALSE(a[i].color.IsView());
        EXPECT_EQ(a[i].color[0], static_cast<unsigned char>(i + 1));
    }
    // 99 rows of 396 pixels and their connectors make about 39500 pixels; with one point every 4
    // that is near 9900, so 9000 fails if a good part of the chain is lost.
    EXPECT_GT(total, 9000u);
}

TEST(CurvedEdgeStrokesTest, AbortLeavesPathsUncoloured) {
    auto edges = Mask(30, 30);
    for (int x = 5; x < 25; ++x)
        Set(edges, x, 3);
    auto guide = FlatGuide(30, 30);
    RecordingStrokes gen(&edges, &guide, 1.0, 0.0);
    std::vector<StrokePath> paths;
    // The checks come before rows 1, 2, 3 and so on, so the run in row 3 is traced after the third
    // one and the fifth throws before row 5. The path is then in the list, but colouring, which
    // follows the scan, has not begun.
    CountingAbort abort(5);
    EXPECT_THROW(gen.TraceEdgeCurves(paths, 3.0f, abort, nullptr, 4.0f, 2), RenderAbortException);
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_EQ(gen.colourCalls, 0);
}

TEST(CurvedEdgeStrokesTest, GeneratorIsDestroyedThroughBase) {
    auto edges = Mask(4, 4);
    // Deleting through a base pointer needs a virtual destructor. A null guide is enough because
    // nothing is traced.
    std::unique_ptr<CurvedEdgeStrokes<unsigned char>> gen =
        std::make_unique<RecordingStrokes>(&edges, nullptr, 1.0, 0.0);
    EXPECT_TRUE(std::has_virtual_destructor_v<CurvedEdgeStrokes<unsigned char>>);
}

TEST(PolylineToBezierPathTest, OneAndTwoPoints) {
    auto guide = FlatGuide(20, 20);
    // The old point must be gone from the result, as out is replaced and not appended to. A lone
    // point becomes a segment of the given width centred on it: width 6 around x = 5 runs from 2
    // to 8, with handles at the thirds.
    Polyline out{{9, 9}};
    PolylineToBezierPath(guide, {{5, 5}}, 6.0, out);
    ExpectPoints(out, {{2, 5}, {4, 5}, {6, 5}, {8, 5}});

    // Gradient along x: the segment runs along the level line (vertical).
    auto ramp = FlatGuide(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            *ramp.ValuePointer(x, y) = static_cast<unsigned short>(x * 10);
    PolylineToBezierPath(ramp, {{5, 5}}, 6.0, out);
    ExpectPoints(out, {{5, 8}, {5, 6}, {5, 4}, {5, 2}});

    // b's truncated position lies on the outer ring: straight thirds.
    PolylineToBezierPath(ramp, {{3, 3}, {19.5, 3}}, 1.0, out);
    // 19.5 truncates to 19, the last column of a guide 20 wide, where no gradient is taken, so the
    // ramp has no say.
    ExpectPoints(out, {{3, 3}, {3 + 16.5 / 3, 3}, {3 + 16.5 * 2 / 3, 3}, {19.5, 3}});

    // Flat guide inside: handles point along the chord, L = |P1 - P0| / 3.
    PolylineToBezierPath(guide, {{3, 3}, {9, 3}}, 1.0, out);
    ExpectPoints(out, {{3, 3}, {5, 3}, {7, 3}, {9, 3}});

    // Level lines vertical, both ends bend toward each other along them.
    PolylineToBezierPath(ramp, {{3, 3}, {9, 9}}, 1.0, out);
    const double L = std::sqrt(72.0) / 3.0;
    ExpectPoints(out, {{3, 3}, {3, 3 + L}, {9, 9 - L}, {9, 9}});
}

TEST(PolylineToBezierPathTest, ThreeOrMorePointsKeepPolylineAtEveryThirdIndex) {
    auto guide = FlatGuide(4, 4);
    const Polyline poly{{0, 0}, {4, 1}, {8, 0}, {11, 4}, {12, 9}};
    Polyline out;
    PolylineToBezierPath(guide, poly, 3.0, out);
    ASSERT_EQ(out.size(), 3 * (poly.size() - 1) + 1);
    for (std::size_t i = 0; i < poly.size(); ++i) {
        EXPECT_EQ(out[3 * i].x, poly[i].x);
        EXPECT_EQ(out[3 * i].y, poly[i].y);
    }
    // Smooth at inner points: the handles on both sides are collinear with the point.
    for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
        // The cross product of the steps into and out of the point is 0 when the three lie on one
        // line.
        const DoublePoint a = out[3 * i - 1], p = out[3 * i], b = out[3 * i + 1];
        EXPECT_NEAR((p.x - a.x) * (b.y - p.y) - (p.y - a.y) * (b.x - p.x), 0.0, 1e-9);
    }
    // A straight polyline gives a straight curve with handles at thirds.
    PolylineToBezierPath(guide, {{0, 0}, {3, 0}, {6, 0}}, 3.0, out);
    ExpectPoints(out, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
}

TEST(ExtendPolylineEndsTest, MovesBothEndsAndClamps) {
    const Rect clamp(0, 0, 10, 10);
    Polyline one{{5, 5}};
    ExtendPolylineEnds(one, 3.0, clamp);
    ExpectPoints(one, {{5, 5}});

    Polyline two{{2, 5}, {6, 5}};
    ExtendPolylineEnds(two, 3.0, clamp);
    // The left end would go to x = -1 and is held at 0; the right end moves from 6 to 9, inside
    // the rectangle.
    ExpectPoints(two, {{0, 5}, {9, 5}});

    Polyline three{{4, 4}, {5, 4}, {5, 6}};
    ExtendPolylineEnds(three, 1.0, clamp);
    ExpectPoints(three, {{3, 4}, {5, 4}, {5, 7}});
}

// A vector UnitVector made, normalised again the short way, must keep every bit of the long
// way: directions all round the circle, tiny and huge lengths, the axes and their negations.
TEST(UnitVectorTest, AUnitVectorNormalisedAgainKeepsTheBitsOfUnitVector) {
    RandomGenerator random(11);
    int shortcuts = 0, total = 0;
    const auto check = [&](DoublePoint v) {
        for (const double sign : {1.0, -1.0}) {
            const DoublePoint u = UnitVector({sign * v.x, sign * v.y});
            const DoublePoint want = UnitVector(u), got = UnitVectorOfUnit(u);
            // memcmp also tells -0.0 from 0.0, which == would not, and the negated sign produces
            // such zeros.
            ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << v.x << " " << v.y;
            // Adds 1 when the squared length is exactly 1.0, counted here as taking the short way.
            shortcuts += u.x * u.x + u.y * u.y == 1.0;
            ++total;
        }
    };
    for (int i = 0; i < 200000; ++i) {
        const double angle = random.NextDoubleInRange(-4.0, 4.0);
        // Lengths run from 1e-9 to 1e9; the second call adds directions that mostly lie close to
        // the x axis.
        const double length = std::pow(10.0, random.NextDoubleInRange(-9.0, 9.0));
        check({std::cos(angle) * length, std::sin(angle) * length});
        check({random.NextDoubleInRange(-1.0, 1.0), random.NextDoubleInRange(-0.01, 0.01)});
    }
    for (const DoublePoint v : {DoublePoint{1, 0}, DoublePoint{0, 1}, DoublePoint{0, 0},
                                DoublePoint{-0.0, 3}, DoublePoint{1e-12, 0}, DoublePoint{3, 4}})
        check(v);
    // Most of them take the short way, or the test would not reach it.
    EXPECT_GT(shortcuts, total / 4);
}

}  // namespace
}  // namespace pigmora
