/*
 * Checks the polyline rasteriser against a slow, direct computation of the same dots and segment
 * quads. Collector stores pixels in delivery order, Reference builds a map ordered by row and
 * column, and ExpectMatchesReference walks both side by side. Comparisons are exact, without a
 * tolerance, so a change to the order of floating-point operations on either side can fail them.
 * Further tests cover tiles, inputs that draw nothing, coverages worked out by hand, and MaxDrawer
 * driven directly.
 */
#include "strokes/PolylineRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "strokes/Line2D.h"

namespace pigmora::KVRasterize {
namespace {

struct Delivered {
    IntPoint pixel;
    double coverage;
};

class Collector final : public IDrawPixel {
public:
    std::vector<Delivered> calls;
    void drawPixel(IntPoint p, double c) override { calls.push_back({p, c}); }
};

using PixelKey = std::pair<int, int>;  // (y, x): row order

// Plain reference: every piece drawn into an ordered map keeping the maximum.
std::map<PixelKey, double> Reference(const Rect& clip, const std::vector<WidthPoint>& pts,
                                     double s) {
    // Needs at least one point, because pts.back() is read at the end, and s above zero, because
    // widths and distances are divided by it.
    std::map<PixelKey, double> m;
    // Keeping the larger coverage where pieces overlap makes the result independent of the order
    // in which dots and quads are drawn.
    auto put = [&](int x, int y, double c) {
        if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1)
            return;
        auto [it, inserted] = m.emplace(PixelKey{y, x}, c);
        if (!inserted)
            it->second = std::max(it->second, c);
    };
    auto dot = [&](const WidthPoint& p) {
        // A half-width below s is drawn with radius s and faded instead: width 0.75 with s = 1.5
        // gives r = 1.5 and o = 0.5.
        const double o = std::min(p.width / s, 1.0), r = std::max(s, p.width);
        for (int y = int(std::ceil(p.y - r)); y < int(std::ceil(p.y + r)); ++y)
            for (int x = int(std::ceil(p.x - r)); x < int(std::ceil(p.x + r)); ++x) {
                const double d = std::sqrt((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y));
                if (d < r)
                    put(x, y, std::min((r - d) / s, 1.0) * o);
            }
    };
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const WidthPoint& A = pts[i];
        const WidthPoint& B = pts[i + 1];
        dot(A);
        // One opacity serves the whole segment: the mean of both ends, not a value interpolated
        // along it.
        const double o = (std::min(1.0, A.width / s) + std::min(1.0, B.width / s)) * 0.5;
        const double rA = std::max(A.width, s), rB = std::max(B.width, s);
        const double len = std::sqrt((B.y - A.y) * (B.y - A.y) + (B.x - A.x) * (B.x - A.x));
        DoublePoint n{1, 0};
        if (len >= 1e-10)
            n = {(B.y - A.y) / len, -(B.x - A.x) / len};
        const DoublePoint q0{A.x + rA * n.x, A.y + rA * n.y}, q1{A.x - rA * n.x, A.y - rA * n.y};
        const DoublePoint q2{B.x + rB * n.x, B.y + rB * n.y}, q3{B.x - rB * n.x, B.y - rB * n.y};
        const Line2D start = Line2D::FromPoints(q0, q1), minus = Line2D::FromPoints(q1, q3);
        const Line2D end = Line2D::FromPoints(q3, q2), plus = Line2D::FromPoints(q2, q0);
        const Rect r = BoundingRectOfQuad(q0, q1, q2, q3);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                const DoublePoint p{double(x), double(y)};
                // A pixel exactly on the start edge belongs to the segment, one exactly on the end
                // edge does not.
                if (start.SignedDistance(p) >= 0 && end.SignedDistance(p) > 0) {
                    const double d = std::min(plus.SignedDistance(p), minus.SignedDistance(p)) / s;
                    // Pixels of the bounding rectangle beyond a long edge have a negative
                    // distance, which clamps to 0 but still enters the map. The rasteriser has to
                    // deliver them too, or the counts differ.
                    put(x, y, std::clamp(d, 0.0, 1.0) * o);
                }
            }
    }
    dot(pts.back());
    return m;
}

void ExpectMatchesReference(const Rect& clip, const std::vector<WidthPoint>& pts, double s) {
    Collector out;
    RasterizePolyline(out, clip, pts, s);
    const std::map<PixelKey, double> ref = Reference(clip, pts, s);
    // Must come first: with equal sizes the iterator cannot run past the end of ref. A failed
    // ASSERT leaves only this helper, so the calling test goes on to its next case.
    ASSERT_EQ(out.calls.size(), ref.size());
    auto it = ref.begin();
    for (const Delivered& d : out.calls) {
        // Same order (row, then column), same pixels, bit-identical coverage.
        ASSERT_EQ((PixelKey{d.pixel.y, d.pixel.x}), it->first);
        ASSERT_EQ(d.coverage, it->second);
        ++it;
    }
}

TEST(PolylineRasterizerTest, MatchesOrderedMapReference) {
    // Has widths on both sides of s, and a last point that repeats the one before with another
    // width, so the zero-length branch runs as well.
    const std::vector<WidthPoint> zigzag = {
        {3.2, 4.7, 2.5}, {20.1, 9.3, 0.6}, {8.4, 22.8, 4.0}, {30.5, 25.5, 1.5}, {30.5, 25.5, 3.0}};
    ExpectMatchesReference(Rect(0, 0, 40, 32), zigzag, 1.5);
    ExpectMatchesReference(Rect(0, 0, 40, 32), zigzag, 1.0);
    ExpectMatchesReference(Rect(10, 6, 25, 20), zigzag, 1.5);  // clipped on all sides
    // Drawn backwards the pieces come in another order; delivery is still in row order.
    std::vector<WidthPoint> reversed(zigzag.rbegin(), zigzag.rend());
    ExpectMatchesReference(Rect(0, 0, 40, 32), reversed, 1.5);
}

TEST(PolylineRasterizerTest, WideLinesSpanSeveralBands) {
    // 3000 px wide: bands of 87 rows, so this diagonal crosses several of them.
    const std::vector<WidthPoint> line = {{-20, 5, 3}, {1500, 150, 6}, {2990, 290, 2}};
    ExpectMatchesReference(Rect(0, 0, 3000, 300), line, 1.5);
}

TEST(PolylineRasterizerTest, TileDrawnAloneEqualsTheWholeRegion) {
    const std::vector<WidthPoint> line = {{2, 3, 1}, {40, 30, 5}, {10, 45, 2.5}, {44, 4, 0.75}};
    const Rect whole(0, 0, 48, 48);
    Collector all;
    RasterizePolyline(all, whole, line, 1.5);
    std::map<PixelKey, double> wholeMap;
    for (const Delivered& d : all.calls)
        wholeMap[{d.pixel.y, d.pixel.x}] = d.coverage;
    // Every tile pixel must exist in the whole with the same coverage; equal totals then show that
    // the tiles miss none.
    std::size_t total = 0;
    for (const Rect& tile : whole.SplitIntoTiles(16)) {
        Collector part;
        RasterizePolyline(part, tile, line, 1.5);
        total += part.calls.size();
        for (const Delivered& d : part.calls) {
            auto it = wholeMap.find({d.pixel.y, d.pixel.x});
            ASSERT_NE(it, wholeMap.end());
            EXPECT_EQ(it->second, d.coverage);
        }
    }
    EXPECT_EQ(total, all.calls.size());
}

TEST(PolylineRasterizerTest, EdgeCases) {
    Collector out;
    // Reference cannot judge these two inputs: it would draw the lone point's dot, and divide by a
    // zero s.
    RasterizePolyline(out, Rect(0, 0, 20, 20), {{5, 5, 3}}, 1.5);
    EXPECT_TRUE(out.calls.empty()) << "a single point draws nothing";
    RasterizePolyline(out, Rect(0, 0, 20, 20), {{5, 5, 3}, {9, 5, 3}}, 0.0);
    EXPECT_TRUE(out.calls.empty()) << "no ramp draws nothing";

    // Coinciding points: only the two (equal) dots.
    Collector dots, single;
    RasterizePolyline(dots, Rect(0, 0, 20, 20), {{7.5, 8.25, 3}, {7.5, 8.25, 3}}, 1.5);
    {
        // The block ends the drawer's life before single.calls is read, so pixels held back until
        // then would be included.
        MaxDrawer drawer(single, Rect(0, 0, 20, 20));
        drawer.DrawDot(Rect(0, 0, 20, 20), 7.5, 8.25, 3, 1.5);
    }
    ASSERT_EQ(dots.calls.size(), single.calls.size());
    for (std::size_t i = 0; i < dots.calls.size(); ++i) {
        EXPECT_EQ(dots.calls[i].pixel, single.calls[i].pixel);
        EXPECT_EQ(dots.calls[i].coverage, single.calls[i].coverage);
    }

    // Half-width 0.75 below s = 1.5: at most half coverage, reached on the centre line.
    Collector thin;
    // On y = 10 both long edges are 1.5 away, so the ramp is 1.5 / 1.5 = 1, times the opacity 0.75
    // / 1.5 = 0.5.
    RasterizePolyline(thin, Rect(0, 0, 30, 20), {{2, 10, 0.75}, {25, 10, 0.75}}, 1.5);
    double maxCoverage = 0;
    for (const Delivered& d : thin.calls)
        maxCoverage = std::max(maxCoverage, d.coverage);
    EXPECT_EQ(maxCoverage, 0.5);

    // A horizontal segment of half-width 2, s = 1: 0 on the long edges, full at distance >= s.
    Collector band;
    RasterizePolyline(band, Rect(0, 0, 20, 20), {{0, 10, 2}, {12, 10, 2}}, 1.0);
    std::map<PixelKey, double> m;
    for (const Delivered& d : band.calls)
        m[{d.pixel.y, d.pixel.x}] = d.coverage;
    // Column 6 is out of reach of the radius 2 dots at x = 0 and x = 12, so only the quad counts.
    // Its long edge is y = 8: row 8 has distance 0, row 9 distance 1.
    const struct {
        int x, y;
        double coverage;
    } expected[] = {{6, 8, 0.0}, {6, 9, 1.0}, {6, 10, 1.0}, {6, 11, 1.0}};
    for (const auto& e : expected) {
        // Checked before the lookup, because operator[] would insert a missing pixel with coverage
        // 0, just what row 8 expects.
        ASSERT_TRUE(m.count(PixelKey(e.y, e.x))) << e.x << "," << e.y;
        EXPECT_EQ(m[PixelKey(e.y, e.x)], e.coverage) << e.x << "," << e.y;
    }
    // The quad's pixel bounds end before the ceiling of its lower edge.
    EXPECT_FALSE(m.count({12, 6}));
    EXPECT_FALSE(m.count({7, 6}));
}

TEST(MaxDrawerTest, DotRadiusAndMaximum) {
    Collector out;
    {
        MaxDrawer drawer(out, Rect(0, 0, 12, 12));
        drawer.DrawDot(Rect(0, 0, 12, 12), 5, 5, 2, 1);
        drawer.drawPixel({5, 5}, 0.25);   // lower than the dot's value: ignored
        drawer.drawPixel({11, 11}, 0.0);  // zero coverage is forwarded too
        drawer.drawPixel({11, 11}, 0.0);
        drawer.drawPixel({40, 40}, 1.0);  // outside the region
    }
    std::map<PixelKey, double> m;
    // emplace fails on a repeated key, so this also shows that a pixel drawn several times is
    // forwarded once.
    for (const Delivered& d : out.calls)
        EXPECT_TRUE(m.emplace(PixelKey{d.pixel.y, d.pixel.x}, d.coverage).second);
    EXPECT_FALSE(m.count({5, 7})) << "distance exactly r is not touched";
    EXPECT_EQ(m.at({5, 6}), 1.0);
    EXPECT_EQ(m.at({5, 5}), 1.0);
    EXPECT_EQ(m.at({11, 11}), 0.0);
    EXPECT_EQ(m.size(), 9u + 1u);  // pixels with d < 2 around an integer centre, plus one
}

}  // namespace
}  // namespace pigmora::KVRasterize
