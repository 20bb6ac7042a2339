/*
 * Tests stroke drawing from the inside out: the border offsets of one path, then the strip and
 * pixels of one path, then whole lists. Recorder keeps the texture and pixel pairs of a single
 * path without painting, while PaintProbe paints into an image and logs the colours it is given.
 * The list tests build repeatable paths with RandomPaths and compare images byte by byte, between
 * ways of drawing and between a whole target and its tiles. Paths take turns with the operations
 * by list position, so a skipped path must still use up its turn.
 */
#include "strokes/StrokePathDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "image/RenderException.h"
#include "strokes/PaintOperation.h"

namespace pigmora {
namespace {

// Keeps the arguments of each Apply call in arrival order and paints nothing, so a test can count
// pixels, look for repeats and read texture coordinates.
class Recorder final : public IRasterizerOperation {
public:
    struct Call {
        IntPoint texture;
        IntPoint pixel;
    };
    std::vector<Call> calls;
    void Apply(IntPoint texture, IntPoint pixel) override { calls.push_back({texture, pixel}); }
};

StrokePath MakePath(double width, std::vector<DoublePoint> points) {
    StrokePath p;
    p.width = width;
    p.points = std::move(points);
    p.color = Pixel<unsigned char>(PixelFormat::RGBA());
    return p;
}

// Each side gets one offset per segment end: two entries for one segment, and a single entry for a
// path too short to have one. Where no limit applies the offset is width * factor * scale, for
// example 8 * 0.5 * 1 = 4.
TEST(ComputeStrokeOutlineTest, LimitsTable) {
    struct Case {
        const char* name;
        double width;
        float factor;
        bool uniformOnly;
        std::vector<DoublePoint> points;
        std::vector<double> left, right;
    };
    // A quarter bend turning toward +y: the end normals cross at (0, 20), 20 from each anchor.
    const std::vector<DoublePoint> bend = {{0, 0}, {10, 0}, {20, 10}, {20, 20}};
    // The first two rows differ only in uniformOnly: with it both sides stay at 20, without it the
    // inner side drops to 5, a quarter of the 20 from anchor to crossing. In the third row the
    // offset is 8 * 0.5 = 4, already below 5, so the bend changes nothing.
    const Case cases[] = {
        {"uniform only", 20, 1.0f, true, bend, {20, 20}, {20, 20}},
        {"bend limits the inner (right) side", 20, 1.0f, false, bend, {20, 20}, {5, 5}},
        {"bend within the limit", 8, 0.5f, false, bend, {4, 4}, {4, 4}},
        {"S half a width from the chord",
         8,
         1.0f,
         false,
         {{0, 0}, {10, 4}, {20, -4}, {30, 0}},
         {0, 0},
         {0, 0}},
        {"S within w / 8 of the chord",
         8,
         1.0f,
         false,
         {{0, 0}, {10, 1}, {20, -1}, {30, 0}},
         {6, 6},
         {6, 6}},
        {"extra points are ignored",
         8,
         0.5f,
         false,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
         {4, 4},
         {4, 4}},
        {"no segment", 8, 0.5f, false, {{0, 0}, {1, 1}}, {4}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> left, right;
        ComputeStrokeOutline(left, right, MakePath(c.width, c.points), c.factor, 1.0f,
                             c.uniformOnly);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
    // Mirrored bend (turning toward -y): the left side is the inner one.
    std::vector<double> left, right;
    ComputeStrokeOutline(left, right, MakePath(20, {{0, 0}, {10, 0}, {20, -10}, {20, -20}}), 1.0f,
                         1.0f, false);
    EXPECT_EQ(left, (std::vector<double>{5, 5}));
    EXPECT_EQ(right, (std::vector<double>{20, 20}));
    // Scale multiplies both the width and the geometry.
    ComputeStrokeOutline(left, right, MakePath(20, bend), 1.0f, 2.0f, false);
    // The outer side goes from 20 to 40 and the inner from 5 to 10, so the bend limit grows with
    // the scaled geometry instead of staying at its unscaled value.
    EXPECT_EQ(left, (std::vector<double>{40, 40}));
    EXPECT_EQ(right, (std::vector<double>{10, 10}));
}

// A path without points gives -1. One to three points are too few for a segment, yet that gives 0
// with nothing drawn, so a result of 0 does not mean that pixels were painted.
TEST(DrawStrokePathTest, ResultsAndSampleCounts) {
    PolygonRasterizer rasterizer(Rect(0, 0, 64, 64));
    Recorder op;
    // Starts at a value that neither outcome uses, so a call that left the result unset would
    // show.
    int result = 5;
    DrawStrokePath(result, rasterizer, MakePath(4, {}), op, {8, 8}, true, 1.0f);
    EXPECT_EQ(result, -1);
    for (int n = 1; n <= 3; ++n) {
        std::vector<DoublePoint> pts(std::size_t(n), DoublePoint{10, 10});
        pts.back() = {30, 30};
        DrawStrokePath(result, rasterizer, MakePath(4, pts), op, {8, 8}, true, 1.0f);
        EXPECT_EQ(result, 0);
    }
    EXPECT_TRUE(op.calls.empty());

    struct Case {
        double width;
        int segments;
        std::size_t entries;  // 2 n segments + 2
    };
    // Solving the entry count for n gives 2 samples per segment at width 3, 5 at width 10 and
    // still 2 at width 0.5: the number follows the width but a very thin path keeps two.
    for (const Case& c : {Case{3, 1, 6}, Case{10, 1, 12}, Case{10, 2, 22}, Case{0.5, 2, 10}}) {
        std::vector<DoublePoint> pts;
        // Neighbouring segments share an anchor, so a path of s segments has 3 * s + 1 points.
        for (int i = 0; i <= 3 * c.segments; ++i)
            pts.push_back({5.0 + 3 * i, 20.0 + (i % 2)});
        DrawStrokePath(result, rasterizer, MakePath(c.width, pts), op, {8, 8}, true, 1.0f);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(rasterizer.stripVertices.size(), c.entries) << c.width << " " << c.segments;
        EXPECT_EQ(rasterizer.stripTexture.size(), c.entries);
    }
}

TEST(DrawStrokePathTest, OneSegmentIsDrawnStraightAsAnExactBand) {
    // Control points far off the chord: a single segment ignores them.
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        PolygonRasterizer rasterizer(Rect(0, 0, 80, 40));
        Recorder op;
        int result = -1;
        DrawStrokePath(result, rasterizer, MakePath(6, {{2, 10}, {10, 30}, {20, -10}, {30, 10}}),
                       op, {16, 4}, true, scale);
        EXPECT_EQ(result, 0);
        const int s = int(scale);
        // At scale 1 the band spans x 2 to 30 and y 7 to 13, which is 28 * 6 = 168 pixels; at
        // scale 2 it is 56 * 12 = 672.
        const Rect band(2 * s, 10 * s - 3 * s, 30 * s, 10 * s + 3 * s);
        std::set<std::pair<int, int>> seen;
        for (const Recorder::Call& c : op.calls) {
            EXPECT_TRUE(seen.insert({c.pixel.x, c.pixel.y}).second) << "pixel drawn twice";
            EXPECT_GE(c.pixel.x, band.x0);
            EXPECT_LT(c.pixel.x, band.x1);
            EXPECT_GE(c.pixel.y, band.y0);
            EXPECT_LT(c.pixel.y, band.y1);
            // Texture v runs from 0 on the left border (top here) toward H - 1 on the right.
            EXPECT_GE(c.texture.y, 0);
            // Texture coordinates reach the operation with 16 fraction bits, so the last row, H -
            // 1 = 3, is 3 << 16.
            EXPECT_LE(c.texture.y, 3 << 16);
        }
        // No pixel repeats and none lies outside the band, so a count equal to the area means that
        // the band has no holes.
        EXPECT_EQ(std::int64_t(seen.size()), band.Area());
    }
}

TEST(DrawStrokePathTest, StripTextureCoordinates) {
    PolygonRasterizer rasterizer(Rect(0, 0, 100, 100));
    Recorder op;
    int result = 0;
    const int W = 17, H = 5;
    DrawStrokePath(
        result, rasterizer,
        MakePath(8, {{10, 10}, {20, 12}, {30, 14}, {40, 20}, {50, 26}, {60, 30}, {70, 30}}), op,
        {W, H}, true, 1.0f);
    const std::vector<IntPoint>& tex = rasterizer.stripTexture;
    // Seven points make two segments and width 8 gives 4 samples in each, so there are 8 pairs
    // plus the closing pair: 18 entries. The first segment takes entries 0 to 7, which is why the
    // second starts at index 8.
    ASSERT_EQ(tex.size(), std::size_t(2 * 4 * 2 + 2));
    EXPECT_EQ(tex[0].x, 0);
    EXPECT_EQ(tex[1].x, 0);
    for (std::size_t i = 0; i < tex.size(); ++i)
        EXPECT_EQ(tex[i].y, i % 2 == 0 ? H - 1 : 0) << i;
    // Second segment starts at u = (1 + 0) * (W - 1) / 2 = 8; the end pair is W - 1.
    EXPECT_EQ(tex[8].x, 8);
    EXPECT_EQ(tex[tex.size() - 2], (IntPoint{W - 1, H - 1}));
    EXPECT_EQ(tex.back(), (IntPoint{W - 1, 0}));
    // Entry i - 2 is the previous one on the same border: u may stay equal from one sample to the
    // next but must not run backwards.
    for (std::size_t i = 2; i < tex.size(); ++i)
        EXPECT_GE(tex[i].x, tex[i - 2].x);
    EXPECT_FALSE(op.calls.empty());
}

// The first two points coincide, so the path has no direction at its start to take a normal from.
// Half the width, 4 / 2 = 2, is then added to x for both borders, and the strip begins as the
// single point (12, 10).
TEST(DrawStrokePathTest, DegenerateStartTangentOffsetsBothSidesAlongX) {
    PolygonRasterizer rasterizer(Rect(0, 0, 100, 100));
    Recorder op;
    int result = 0;
    DrawStrokePath(
        result, rasterizer,
        MakePath(4, {{10, 10}, {10, 10}, {20, 20}, {30, 30}, {40, 40}, {50, 40}, {60, 40}}), op,
        {8, 8}, true, 1.0f);
    EXPECT_EQ(rasterizer.stripVertices[0], (IntPoint{12, 10}));
    EXPECT_EQ(rasterizer.stripVertices[1], (IntPoint{12, 10}));
}

// Writes the stroke colour, or for `marked` its alpha as the first channel, into the target.
template <typename T>
class PaintProbe final : public ColorOperation<T> {
public:
    // The target is held by reference, so the image has to outlive any use of the probe.
    PaintProbe(Image<T>& target, bool marked)
        : ColorOperation<T>(target.format), target_(target), marked_(marked) {}
    // The list sets a colour once for each path it draws, so the log tells how many paths reached
    // this probe and in which order.
    void SetColor(const Pixel<T>& c) override {
        received.push_back(c);
        ColorOperation<T>::SetColor(c);
    }
    void Apply(IntPoint, IntPoint p) override {
        // Positions are those of the full drawing even when the target is a tile that does not
        // begin at 0, 0, so tiles and the whole can be compared at equal coordinates.
        T* px = target_.PixelPointer(p.x, p.y);
        for (int i = 0; i < 4; ++i)
            px[i] = this->color[i];
        // Halving and adding one turns 200 into 101, so a path painted by the other probe shows in
        // the first channel. The result fits the type: 255 gives 128.
        if (marked_)
            px[0] = T(px[0] / 2 + 1);
    }
    std::vector<Pixel<T>> received;

private:
    Image<T>& target_;
    bool marked_;
};

// Paths with colours from a fixed-seed engine whose raw output the standard fixes.
std::vector<StrokePath> RandomPaths(unsigned seed, int count, int w, int h) {
    std::mt19937 engine(seed);
    // Maps a 32-bit draw to the range from lo up to but not including hi. The standard
    // distributions may give different numbers in different libraries; this arithmetic depends on
    // the engine alone.
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (engine() / 4294967296.0); };
    std::vector<StrokePath> paths;
    for (int k = 0; k < count; ++k) {
        const int segments = 1 + int(engine() % 3);
        std::vector<DoublePoint> pts;
        // Braces evaluate x before y, which keeps the draws in a fixed order; function arguments
        // would not. The start may lie up to 10 outside the area, so some strokes cross its edge.
        DoublePoint p{uniform(-10, w + 10), uniform(-10, h + 10)};
        pts.push_back(p);
        for (int i = 0; i < 3 * segments; ++i) {
            p = {p.x + uniform(-6, 6), p.y + uniform(-6, 6)};
            pts.push_back(p);
        }
        StrokePath path = MakePath(uniform(1, 9), pts);
        for (int c = 0; c < 3; ++c)
            path.color[c] = (unsigned char)(engine() % 256);
        // Full alpha lets ExpectTilesMatchWhole tell painted pixels from the zero fill by channel
        // 3.
        path.color[3] = 255;
        paths.push_back(path);
    }
    return paths;
}

// Plain goes through DrawStrokePaths, the other two through DrawStrokePathsWithProgress, without
// and with bounds worked out beforehand.
enum class Drawing { Plain, WithProgress, WithLookups };

template <typename T>
Image<T> Draw(const std::vector<StrokePath>& paths, const Rect& rect, Drawing how) {
    Image<T> target(PixelFormat::RGBA(), rect);
    target.Fill(0);
    auto a = std::make_shared<PaintProbe<T>>(target, false);
    auto b = std::make_shared<PaintProbe<T>>(target, true);
    // Even list positions go to the plain probe and odd ones to the marked probe. If a tile
    // renumbered its paths after skipping some, they would change probes and the pixels would
    // differ from the whole.
    const ColorOperationList<T> ops = {a, b};
    DummyAbortTester abort;
    if (how != Drawing::Plain) {
        struct Sink : ProgressUpdateSink {
            void Update(double) override {}
        } sink;
        // Built for the same scale as the drawing, because the bounds of a list are refused at
        // another scale.
        const StrokePathListBounds lookups(paths, 1.5f);
        DrawStrokePathsWithProgress(paths, target, ops, 1.5f, abort, sink,
                                    how == Drawing::WithLookups ? &lookups : nullptr);
    } else {
        DrawStrokePaths(paths, target, ops, 1.5f, abort);
    }
    return target;
}

template <typename T>
void ExpectTilesMatchWhole(Drawing how) {
    // Paths spread over 40 by 30 and drawn at scale 1.5 cover the 60 by 45 target.
    const std::vector<StrokePath> paths = RandomPaths(12345, 120, 40, 30);
    const Rect whole(0, 0, 60, 45);
    const Image<T> reference = Draw<T>(paths, whole, Drawing::Plain);
    // For Plain this repeats the reference call and checks that runs agree; for the other two it
    // compares one way of drawing with another.
    const Image<T> again = Draw<T>(paths, whole, how);
    int drawn = 0;
    for (int y = 0; y < whole.y1; ++y) {
        for (int x = 0; x < whole.x1; ++x) {
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(reference.PixelPointer(x, y)[c], again.PixelPointer(x, y)[c]);
            drawn += reference.PixelPointer(x, y)[3] != 0;
        }
    }
    // Two blank images would also be equal, so more than 500 of the 60 * 45 = 2700 pixels must be
    // painted for the comparison to mean something.
    EXPECT_GT(drawn, 500);
    std::vector<Rect> tiles = whole.SplitIntoCells(7);
    // Full-width strips, three rows high, add 45 / 3 = 15 tiles that cut the strokes at many more
    // row borders than the cells do.
    for (int y = 0; y < whole.y1; y += 3)
        tiles.push_back(Rect(0, y, whole.x1, std::min(y + 3, whole.y1)));
    for (const Rect& tile : tiles) {
        if (tile.IsEmpty())
            continue;
        const Image<T> part = Draw<T>(paths, tile, how);
        for (int y = tile.y0; y < tile.y1; ++y)
            for (int x = tile.x0; x < tile.x1; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(part.PixelPointer(x, y)[c], reference.PixelPointer(x, y)[c])
                        << x << "," << y;
    }
}

TEST(DrawStrokePathsTest, DrawBoundsContainEveryPixelDrawn) {
    // Reaches well past the scaled paths, so pixels that stray outside the bounds are still
    // recorded. The random ones stay below (70 + 9 * 6) * 1.5 = 186 before their width is added.
    PolygonRasterizer rasterizer(Rect(-200, -200, 400, 400));
    std::vector<StrokePath> paths = RandomPaths(777, 200, 60, 60);
    // Tight bends with wide bands, where the border curves swing furthest out.
    paths.push_back(MakePath(30, {{50, 50}, {90, 50}, {90, 90}, {50, 90}}));
    paths.push_back(
        MakePath(24, {{20, 20}, {20, 20}, {60, 20}, {30, 30}, {0, 40}, {0, 0}, {40, 0}}));
    for (float scale : {1.0f, 1.5f}) {
        for (const StrokePath& path : paths) {
            Recorder op;
            int result = 0;
            DrawStrokePath(result, rasterizer, path, op, {8, 8}, true, scale);
            // The bounds may be larger than what is drawn, but not smaller: a path is skipped when
            // they miss the target, and pixels outside them would then be lost.
            const Rect bounds = StrokePathDrawBounds(path, scale);
            for (const Recorder::Call& c : op.calls) {
                ASSERT_TRUE(c.pixel.x >= bounds.x0 && c.pixel.x < bounds.x1 &&
                            c.pixel.y >= bounds.y0 && c.pixel.y < bounds.y1)
                    << c.pixel.x << "," << c.pixel.y;
            }
        }
    }
}

TEST(DrawStrokePathsTest, ListBoundsAreEachPathsBoundsAtTheirScale) {
    const std::vector<StrokePath> paths = RandomPaths(31, 40, 60, 60);
    const StrokePathListBounds list(paths, 1.5f);
    ASSERT_EQ(list.bounds.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(list.bounds[i], StrokePathDrawBounds(paths[i], 1.5f)) << i;
    EXPECT_EQ(list.For(paths, 1.5f), &list.bounds);
    EXPECT_EQ(list.For(paths, 1.0f), nullptr);
    // The same seed gives the same first 39 paths, so only the count differs from the list, and
    // that alone must be enough to refuse it.
    EXPECT_EQ(list.For(RandomPaths(31, 39, 60, 60), 1.5f), nullptr);
}

TEST(DrawStrokePathsTest, TilesDrawnAloneMatchTheWholeAndRunsRepeat) {
    for (const Drawing how : {Drawing::Plain, Drawing::WithProgress, Drawing::WithLookups}) {
        ExpectTilesMatchWhole<unsigned char>(how);
        ExpectTilesMatchWhole<unsigned short>(how);
    }
}

// The row filing lists, ascending and once each, every path whose bounds meet the asked rows,
// with paths and rows far beyond the rest in the end buckets.
// The candidates of rows are every path meeting them, each once and in ascending order, for a
// short list and for one long enough to be filed in several runs side by side.
void ExpectRowCandidatesHoldEveryPath(const std::vector<StrokePath>& paths,
                                      const std::vector<std::array<int, 2>>& rows) {
    const StrokePathListBounds lookups(paths, 1.5f);
    for (const auto& r : rows) {
        // The old content has to be replaced, not added to: a leftover -1 would show for an empty
        // range of rows, where the result must be empty.
        std::vector<int> got = {-1};
        ASSERT_TRUE(lookups.RowCandidates(r[0], r[1], got));
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()) &&
                    std::adjacent_find(got.begin(), got.end()) == got.end());
        if (r[0] == r[1]) {
            EXPECT_TRUE(got.empty());
        }
        const std::set<int> listed(got.begin(), got.end());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const Rect& b = lookups.bounds[i];
            // Rows and bounds are half-open, so a path ending at row 8 does not meet rows from 8
            // on. Only a missing path fails here; extra candidates are allowed.
            if (!b.IsEmpty() && r[0] < r[1] && b.y0 < r[1] && b.y1 > r[0]) {
                ASSERT_TRUE(listed.count(int(i))) << r[0] << ".." << r[1] << ": " << i;
            }
        }
    }
}

TEST(DrawStrokePathsTest, RowCandidatesHoldEveryPathMeetingTheRows) {
    std::vector<StrokePath> paths = RandomPaths(5, 600, 300, 200);
    // Scaled by 1.5 this path lies at row 1500000, inside the range 1499990 to 1500010. The next
    // one lands at row -7500, which only the widest range reaches.
    paths.push_back(MakePath(3, {{10, 1e6}, {12, 1e6}, {14, 1e6}, {16, 1e6}}));
    paths.push_back(MakePath(3, {{10, -5000}, {12, -5000}, {14, -5000}, {16, -5000}}));
    // Runs from row -450 to row 900, so it meets many rows and must still be listed once.
    paths.push_back(MakePath(5, {{50, -300}, {50, 0}, {50, 300}, {50, 600}}));
    paths.push_back(MakePath(5, {{50, 3}, {50, 3}}));  // nothing to draw
    ExpectRowCandidatesHoldEveryPath(paths, {{-6000, -4000},
                                             {0, 1},
                                             {0, 8},
                                             {37, 45},
                                             {100, 300},
                                             {190, 260},
                                             {299, 301},
                                             {1499990, 1500010},
                                             {5, 5},
                                             {-1000000000, 1000000000}});
    std::vector<StrokePath> many = RandomPaths(7, 20000, 1500, 3000);
    // A long path in the middle of the list crosses rows where paths with lower and higher indices
    // lie, so its index has to be merged into place to keep the order.
    many.insert(many.begin() + 9000, MakePath(5, {{50, -300}, {50, 0}, {50, 3000}, {50, 4600}}));
    ExpectRowCandidatesHoldEveryPath(many, {{0, 8}, {1000, 1013}, {2990, 3010}, {-50, 5000}});

    std::vector<int> untouched = {7};
    // With no paths the call returns false and leaves the output alone, so a caller has to test
    // the result before reading the vector.
    EXPECT_FALSE(StrokePathListBounds({}, 1.0f).RowCandidates(0, 10, untouched));
    EXPECT_EQ(untouched, std::vector<int>{7});
}

TEST(DrawStrokePathsTest, RoundRobinCullingAndWideColours) {
    struct Sink : ProgressUpdateSink {
        void Update(double) override {}
    } sink;
    Image<unsigned short> target(PixelFormat::RGBA(), Rect(0, 0, 20, 20));
    target.Fill(0);
    auto a = std::make_shared<PaintProbe<unsigned short>>(target, false);
    auto b = std::make_shared<PaintProbe<unsigned short>>(target, true);
    std::vector<StrokePath> paths;
    for (int k = 0; k < 5; ++k) {
        // Path 2 lies far outside the target and is skipped; the others keep their operation.
        const double y = k == 2 ? 500 : 10;
        StrokePath p = MakePath(4, {{2, y}, {6, y}, {12, y}, {18, y}});
        p.color[0] = (unsigned char)(k == 0 ? 255 : 128);
        p.color[1] = 1;
        p.color[2] = 0;
        p.color[3] = 255;
        paths.push_back(p);
    }
    DummyAbortTester abort;
    DrawStrokePaths<unsigned short>(paths, target, {a, b}, 1.0f, abort);
    // Path k goes to operation k % 2. If the skipped path 2 gave up its turn, path 3 would move to
    // a and path 4 to b.
    ASSERT_EQ(a->received.size(), 2u);  // paths 0 and 4
    ASSERT_EQ(b->received.size(), 2u);  // paths 1 and 3
    EXPECT_EQ(a->received[0][0], 32768);
    EXPECT_EQ(a->received[1][0], 16448);  // (128 * 32768 + 128) div 255
    EXPECT_EQ(a->received[0][1], 129);    // (32768 + 128) div 255
    EXPECT_EQ(a->received[0][3], 32768);

    // A path with a non-finite point is skipped rather than converted to pixels.
    const std::size_t before = a->received.size();
    std::vector<StrokePath> broken = {
        MakePath(4, {{2, 10}, {6, 10}, {12, std::nan("")}, {18, 10}})};
    DrawStrokePaths<unsigned short>(broken, target, {a}, 1.0f, abort);
    EXPECT_EQ(a->received.size(), before);
    // Empty bounds are what mark such a path as having nothing to draw.
    EXPECT_TRUE(StrokePathDrawBounds(broken[0], 1.0f).IsEmpty());

    // Without operations nothing is drawn (and nothing divides by the empty count).
    Image<unsigned short> untouched(PixelFormat::RGBA(), Rect(0, 0, 20, 20));
    // A non-zero fill makes even a write of zeros visible.
    untouched.Fill(3);
    DrawStrokePaths<unsigned short>(paths, untouched, {}, 1.0f, abort);
    DrawStrokePathsWithProgress<unsigned short>(paths, untouched, {}, 1.0f, abort, sink);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(untouched.PixelPointer(x, y)[0], 3);
}

// Paths through paint operations (which the list draws inline) against the same paths drawn one
// by one through the rasteriser, on the whole target and on tiles: the same bytes.
template <typename T>
void ExpectPaintedPathsMatchTheRasteriser() {
    const std::vector<StrokePath> paths = RandomPaths(4711, 150, 40, 30);
    const Rect whole(0, 0, 60, 45);
    std::mt19937 engine(99);
    std::vector<std::shared_ptr<Image<unsigned short>>> dabs;
    for (const IntPoint size : {IntPoint{9, 5}, IntPoint{2, 2}}) {
        auto dab = std::make_shared<Image<unsigned short>>(
            PixelFormat(kColorSpaceGray, 2, true, 0, 1), Rect(0, 0, size.x, size.y));
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                for (int c = 0; c < 3; ++c)
                    dab->PixelPointer(x, y)[c] = (unsigned short)(engine() % 32769);
        dabs.push_back(dab);
    }
    const auto paint = [&](const Rect& rect, bool inline_) {
        Image<T> target(PixelFormat::RGBA(), rect);
        // The height image covers the whole area even when the target is a tile, and both images
        // are made anew for each call, so one drawing cannot influence the next.
        Image<unsigned short> height(PixelFormat(kColorSpaceGray, 1, true, 0, 1), whole);
        target.Fill(0);
        height.Fill(0);
        ColorOperationList<T> ops;
        for (const auto& dab : dabs) {
            auto op = std::make_shared<PaintOperation<T>>(target, height);
            op->SetDabImage(dab);
            ops.push_back(op);
        }
        DummyAbortTester abort;
        if (inline_) {
            DrawStrokePaths(paths, target, ops, 1.5f, abort);
            return target;
        }
        PolygonRasterizer rasterizer(rect);
        for (std::size_t k = 0; k < paths.size(); ++k) {
            // The cast holds because the loop above puts nothing but PaintOperation<T> into ops.
            // The index counts skipped paths too, to give the same turns as the list.
            auto& op = static_cast<PaintOperation<T>&>(*ops[k % ops.size()]);
            if (StrokePathDrawBounds(paths[k], 1.5f).Intersected(rect).IsEmpty())
                continue;
            Pixel<T> color(paths[k].color.format);
            // Repeats the list's colour conversion: 8-bit channels are copied, and 16-bit ones map
            // 0 to 255 onto 0 to 32768 with rounding, so 255 becomes 32768.
            for (int c = 0; c < 4; ++c)
                color[c] = sizeof(T) == 1 ? T(paths[k].color[c])
                                          : T((paths[k].color[c] * 32768 + 128) / 255);
            op.SetColor(color);
            int result = 0;
            DrawStrokePath(result, rasterizer, paths[k], op, true, 1.5f);
        }
        return target;
    };
    // The whole target comes first, then its tiles, where strokes are cut at the edges and the
    // inline drawing has to clip exactly as the rasteriser does.
    std::vector<Rect> rects = {whole};
    for (const Rect& tile : whole.SplitIntoCells(5))
        if (!tile.IsEmpty())
            rects.push_back(tile);
    for (const Rect& rect : rects) {
        const Image<T> expected = paint(rect, false), got = paint(rect, true);
        for (int y = rect.y0; y < rect.y1; ++y)
            for (int x = rect.x0; x < rect.x1; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(got.PixelPointer(x, y)[c], expected.PixelPointer(x, y)[c])
                        << x << "," << y;
    }
}

TEST(DrawStrokePathsTest, PaintOperationsGiveTheRasterisersBytes) {
    ExpectPaintedPathsMatchTheRasteriser<unsigned char>();
    ExpectPaintedPathsMatchTheRasteriser<unsigned short>();
}

TEST(DrawStrokePathsTest, AbortAndProgress) {
    Image<unsigned char> target(PixelFormat::RGBA(), Rect(0, 0, 16, 16));
    target.Fill(0);
    auto op = std::make_shared<PaintProbe<unsigned char>>(target, false);
    const std::vector<StrokePath> paths(120, MakePath(3, {{1, 1}, {4, 4}, {8, 8}, {12, 12}}));
    struct Aborting : AbortTester {
        bool IsAborted() override { return true; }
    } aborting;
    EXPECT_THROW(DrawStrokePaths<unsigned char>(paths, target, {op}, 1.0f, aborting),
                 RenderAbortException);
    // The abort is noticed before the first path sets its colour.
    EXPECT_TRUE(op->received.empty());

    struct Sink : ProgressUpdateSink {
        std::vector<double> values;
        void Update(double f) override { values.push_back(f); }
    } sink;
    // Aborts at the third progress step: paths 0 .. 99 are drawn.
    struct AbortAfter : AbortTester {
        int polls = 0;
        // Polls one and two let the drawing go on, and the third stops it.
        bool IsAborted() override { return ++polls > 2; }
    } later;
    EXPECT_THROW(DrawStrokePathsWithProgress<unsigned char>(paths, target, {op}, 1.0f, later, sink),
                 RenderAbortException);
    // Progress comes every 50 paths as the fraction already done. The third value is present
    // although that step aborts, so the update is sent before the abort is polled.
    EXPECT_EQ(sink.values, (std::vector<double>{0.0, 50.0 / 120, 100.0 / 120}));
    EXPECT_EQ(op->received.size(), 100u);

    // With the lookups, paths 0 .. 59 lie far below the target: the progress of their stretches
    // comes at path 60, the first drawn, and the abort at the third step leaves 60 .. 99 drawn.
    std::vector<StrokePath> split = paths;
    for (int i = 0; i < 60; ++i)
        split[std::size_t(i)] = MakePath(3, {{1, 900}, {4, 904}, {8, 908}, {12, 912}});
    const StrokePathListBounds lookups(split, 1.0f);
    op->received.clear();
    sink.values.clear();
    // The first run left the count at 3; without this reset the first poll would already abort.
    later.polls = 0;
    EXPECT_THROW(DrawStrokePathsWithProgress<unsigned char>(split, target, {op}, 1.0f, later, sink,
                                                            &lookups),
                 RenderAbortException);
    EXPECT_EQ(sink.values, (std::vector<double>{0.0, 50.0 / 120, 100.0 / 120}));
    EXPECT_EQ(op->received.size(), 40u);
}

}  // namespace
}  // namespace pigmora
