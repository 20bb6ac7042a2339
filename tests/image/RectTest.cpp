/*
 * Pins down the integer rectangle arithmetic that image code splits its work with. Rects are
 * half-open, so x1 and y1 lie one past the last pixel, and a rect with a zero or negative extent
 * counts as empty. Most tests run a table of inputs through one method and compare field arrays,
 * while the splitting tests also check properties over many sizes and cell counts. The order of
 * the returned cells, tiles and pieces is part of the expected result, not just their coverage.
 */
#include "image/Rect.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pigmora {
namespace {

// Rects compared as field arrays so that a failure prints the four coordinates.
using Fields = std::array<int, 4>;

Fields F(const Rect& r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

std::vector<Fields> F(const std::vector<Rect>& rects) {
    std::vector<Fields> out;
    for (const Rect& r : rects)
        out.push_back(F(r));
    return out;
}

// The cells of a grid given by its column and row edges, in row-major order.
std::vector<Fields> Grid(const std::vector<int>& xs, const std::vector<int>& ys) {
    std::vector<Fields> out;
    // Adding one to the index instead of subtracting one from the size keeps an empty edge list
    // from wrapping around. Edges {0, 100} by {0, 33, 66, 100} give three cells, top row first.
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        for (std::size_t j = 0; j + 1 < xs.size(); ++j) {
            out.push_back({xs[j], ys[i], xs[j + 1], ys[i + 1]});
        }
    }
    return out;
}

// Takes the first list by value so that it can be extended and returned without changing the
// caller's. The layouts use it to put the leftover cell after the grid.
std::vector<Fields> Concat(std::vector<Fields> a, const std::vector<Fields>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Rect, IsEmptyUnlessBothExtentsArePositive) {
    struct Case {
        Rect r;
        bool empty;
    } cases[] = {
        {Rect(0, 0, 1, 1), false}, {Rect(-5, -5, 5, 5), false}, {Rect(0, 0, 0, 0), true},
        {Rect(0, 0, 0, 5), true},  {Rect(0, 0, 5, 0), true},    {Rect(5, 0, 0, 5), true},
        {Rect(0, 5, 5, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.r.IsEmpty(), c.empty) << ::testing::PrintToString(F(c.r));
}

TEST(Rect, AreaDoesNotOverflowThirtyTwoBits) {
    // 70000 * 70000 is 4900000000, above the 4294967296 that 32 bits can count, so the
    // multiplication itself has to be done in 64 bits.
    EXPECT_EQ(Rect(0, 0, 70000, 70000).Area(), std::int64_t(4900000000));
    EXPECT_EQ(Rect(-100000, -100000, 100000, 100000).Area(), std::int64_t(40000000000));
    // An inverted rect reports 0, not the product -25 of its extents.
    EXPECT_EQ(Rect(5, 0, 0, 5).Area(), 0);
}

TEST(Rect, SetAssignClearAndCornerConstructor) {
    Rect r(IntPoint{1, 2}, IntPoint{3, 4});
    EXPECT_EQ(F(r), (Fields{1, 2, 3, 4}));
    r.Set(-1, -2, 7, 8);
    EXPECT_EQ(F(r), (Fields{-1, -2, 7, 8}));
    Rect other;
    other.Assign(r);
    EXPECT_EQ(other, r);
    r.Clear();
    EXPECT_EQ(F(r), (Fields{0, 0, 0, 0}));
    EXPECT_FALSE(other == r);
}

// A disjoint result is reset to four zeros instead of keeping crossed edges such as (20, 20, 10,
// 10). The operation must be symmetric, and the in-place form must agree with the one that returns
// a copy.
TEST(Rect, IntersectNormalisesEmptyResults) {
    struct Case {
        Rect a, b;
        Fields expected;
    } cases[] = {
        {Rect(0, 0, 10, 10), Rect(20, 20, 30, 30), {0, 0, 0, 0}},
        {Rect(0, 0, 10, 10), Rect(5, -5, 15, 5), {5, 0, 10, 5}},
        {Rect(0, 0, 10, 10), Rect(2, 3, 4, 5), {2, 3, 4, 5}},
        // Rects that only touch share no pixel.
        {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), {0, 0, 0, 0}},
        {Rect(20, 20, 30, 30), Rect(0, 0, 25, 21), {20, 20, 25, 21}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F(c.a.Intersected(c.b)), c.expected);
        EXPECT_EQ(F(c.b.Intersected(c.a)), c.expected);
        Rect inPlace = c.a;
        inPlace.Intersect(c.b);
        EXPECT_EQ(F(inPlace), c.expected);
    }
}

TEST(Rect, OverlapsWhereTheIntersectionIsNotEmpty) {
    // Every pair of small rects, empty and inverted ones among them, on a grid of -2..2.
    std::vector<Rect> rects;
    // Five values for each x and three for each y give 225 rects and 50625 ordered pairs. That
    // covers touching, nested, crossed and empty combinations that a hand-picked table could
    // easily miss.
    for (int x0 = -2; x0 <= 2; ++x0)
        for (int x1 = -2; x1 <= 2; ++x1)
            for (int y0 = -1; y0 <= 1; ++y0)
                for (int y1 = -1; y1 <= 1; ++y1)
                    rects.emplace_back(x0, y0, x1, y1);
    for (const Rect& a : rects)
        for (const Rect& b : rects)
            ASSERT_EQ(a.Overlaps(b), !a.Intersected(b).IsEmpty())
                << a.x0 << "," << a.y0 << "," << a.x1 << "," << a.y1 << " against " << b.x0 << ","
                << b.y0 << "," << b.x1 << "," << b.y1;
}

TEST(Rect, InflateAndOffsetLeaveEmptyRectsAsTheyAre) {
    Rect r(10, 20, 30, 40);
    EXPECT_EQ(F(r.Inflated(3)), (Fields{7, 17, 33, 43}));
    EXPECT_EQ(F(r.Inflated(-5)), (Fields{15, 25, 25, 35}));
    EXPECT_EQ(F(r), (Fields{10, 20, 30, 40}));
    // Shrinking the 20 by 20 rect by 10 leaves zero width and height. One more step crosses the
    // edges, and the crossed values are kept, so a later Inflate or Offset still works on the real
    // coordinates instead of on zeros.
    r.Inflate(-10);
    EXPECT_EQ(F(r), (Fields{20, 30, 20, 30}));
    r.Inflate(-1);
    EXPECT_EQ(F(r), (Fields{21, 31, 19, 29}));
    r.Offset(IntPoint{-21, 4});
    EXPECT_EQ(F(r), (Fields{0, 35, -2, 33}));
}

// Each field becomes floor(v * s + 0.5). For 3 * 0.5 = 1.5 this gives 2. For -7 * 0.25 = -1.75 it
// gives floor(-1.25) = -2, where truncation would give -1. Edges are rounded independently of one
// another, so rects that share an edge still share it after scaling.
TEST(Rect, ScaledRoundsHalfUpOnEveryField) {
    struct Case {
        Rect r;
        double s;
        Fields expected;
    } cases[] = {
        {Rect(1, 1, 3, 3), 0.5, {1, 1, 2, 2}},
        {Rect(1, 1, 3, 3), 2.5, {3, 3, 8, 8}},
        // Negative coordinates floor rather than truncate.
        {Rect(-3, -1, -2, 0), 0.5, {-1, 0, -1, 0}},
        {Rect(-7, -4, 5, 9), 0.25, {-2, -1, 1, 2}},
        {Rect(0, 0, 1000, 600), 1.0, {0, 0, 1000, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(F(c.r.Scaled(c.s)), c.expected) << c.s;
}

TEST(Rect, IsInside) {
    const Rect outer(0, 0, 10, 10);
    EXPECT_TRUE(outer.IsInside(outer));
    EXPECT_TRUE(Rect(2, 3, 4, 5).IsInside(outer));
    EXPECT_FALSE(Rect(0, 0, 11, 10).IsInside(outer));
    EXPECT_FALSE(Rect(-1, 0, 5, 5).IsInside(outer));
    EXPECT_FALSE(Rect(0, 0, 5, 11).IsInside(outer));
    EXPECT_FALSE(outer.IsInside(Rect(2, 3, 4, 5)));
    // An empty rect is inside anything, even far away or inside an empty rect.
    EXPECT_TRUE(Rect(500, 500, 500, 600).IsInside(outer));
    EXPECT_TRUE(Rect(5, 5, 4, 4).IsInside(Rect()));
}

// The upper limit is x1 - 1, also for fractional points: 9.5 goes to 9.0 although it lies below x1
// = 10. A clamped point can therefore be used directly as a pixel index when the rect is not
// empty.
TEST(Rect, ClampPointLimitsToTheLastPixel) {
    const Rect r(0, 0, 10, 10);
    EXPECT_EQ(r.ClampPoint({-5, 12}), (IntPoint{0, 9}));
    EXPECT_EQ(r.ClampPoint({3, 9}), (IntPoint{3, 9}));
    EXPECT_EQ(r.ClampPoint({10, 0}), (IntPoint{9, 0}));
    EXPECT_EQ(Rect(5, 6, 8, 9).ClampPoint({0, 100}), (IntPoint{5, 8}));

    EXPECT_EQ(r.ClampPointDouble({9.5, -0.1}), (DoublePoint{9.0, 0.0}));
    EXPECT_EQ(r.ClampPointDouble({8.75, 0.25}), (DoublePoint{8.75, 0.25}));

    // On an empty rect only coordinates below x0 go to x0; everything else goes to x1 - 1.
    const Rect empty(5, 5, 5, 5);
    // The 3 is below x0 and goes to 5, while y = 5 is not below y0 and goes to y1 - 1 = 4. The
    // result lies outside the rect, so callers have to rule out empty rects themselves before
    // reading a pixel.
    EXPECT_EQ(empty.ClampPoint({3, 5}), (IntPoint{5, 4}));
    EXPECT_EQ(empty.ClampPoint({10, 4}), (IntPoint{4, 5}));
    EXPECT_EQ(empty.ClampPointDouble({4.5, 5.0}), (DoublePoint{5.0, 4.0}));
}

// The mirror axis is the centre of the edge pixel, which is not repeated: 10 goes to 2 * 9 - 10 =
// 8. A point too far out is still outside after one reflection and is clamped: 25 goes to -7 and
// then 0, and -15 goes to 15 and then 9.
TEST(Rect, ReflectPointMirrorsOnceThenClamps) {
    struct Case {
        int x, y, ex, ey;
    } cases[] = {
        {-1, 5, 1, 5}, {-3, 5, 3, 5},  {10, 5, 8, 5},  {12, 5, 6, 5}, {9, 5, 9, 5},  {0, 5, 0, 5},
        {25, 5, 0, 5}, {-15, 5, 9, 5}, {10, 10, 8, 8}, {5, -1, 5, 1}, {5, 11, 5, 7}, {-2, 13, 2, 5},
    };
    const Rect r(0, 0, 10, 10);
    for (const Case& c : cases) {
        EXPECT_EQ(r.ReflectPoint({c.x, c.y}), (IntPoint{c.ex, c.ey})) << c.x << ", " << c.y;
        EXPECT_EQ(r.ReflectPointFloat({float(c.x), float(c.y)}),
                  (FloatPoint{float(c.ex), float(c.ey)}))
            << c.x << ", " << c.y;
    }
    EXPECT_EQ(r.ReflectPointFloat({10.5f, 5.0f}), (FloatPoint{7.5f, 5.0f}));
    // Reflection of the float form starts at the last pixel's coordinate, not at the rect's edge:
    // 9.25 is already past 9 and comes back as 18 - 9.25 = 8.75.
    EXPECT_EQ(r.ReflectPointFloat({-0.5f, 9.25f}), (FloatPoint{0.5f, 8.75f}));

    // The mirror axes are the rect's own first and last pixels, not the origin.
    const Rect offset(10, 20, 20, 30);
    EXPECT_EQ(offset.ReflectPoint({9, 31}), (IntPoint{11, 27}));
    EXPECT_EQ(offset.ReflectPoint({20, 19}), (IntPoint{18, 21}));
    EXPECT_EQ(offset.ReflectPoint({40, 25}), (IntPoint{10, 25}));
}

// The offset is p - q plus whole periods: 5 - 95 = -90 becomes 10 in a domain 100 wide. Ties
// depend on the joint search over both axes, not on each axis alone. For a difference of (50, 50)
// the unshifted candidate wins, but for (50, 60), where y has to wrap to -40, x = -50 is met
// before x = 50.
TEST(Rect, WrappedOffsetTakesTheShortestWayAndEarliestTie) {
    struct Case {
        DoublePoint p, q, expected;
    } cases[] = {
        {{5, 50}, {95, 50}, {10, 0}},
        {{95, 50}, {5, 50}, {-10, 0}},
        {{30, 40}, {30, 40}, {0, 0}},
        {{5, 5}, {95, 95}, {10, 10}},
        {{95, 5}, {5, 95}, {-10, 10}},
        {{20, 70}, {10, 10}, {10, -40}},
        // Equally short candidates: the earlier one in the search order wins.
        {{50, 50}, {0, 50}, {50, 0}},
        {{0, 50}, {0, 0}, {0, 50}},
        {{50, 50}, {0, 0}, {50, 50}},
        {{50, 60}, {0, 0}, {-50, -40}},
    };
    const Rect r(0, 0, 100, 100);
    for (const Case& c : cases) {
        const DoublePoint o = r.WrappedOffset(c.p, c.q);
        EXPECT_EQ(o, c.expected) << c.p.x << "," << c.p.y << " - " << c.q.x << "," << c.q.y;
        EXPECT_DOUBLE_EQ(r.WrappedDistanceSquared(c.p, c.q),
                         c.expected.x * c.expected.x + c.expected.y * c.expected.y);
    }
    // Only the size of the rect matters, and width and height wrap separately.
    const Rect wide(100, 200, 300, 250);
    // Here x wraps by 200, from -190 to 10, and y by 50, from 40 to -10. The squared distance is
    // then 100 + 100.
    EXPECT_EQ(wide.WrappedOffset({105, 245}, {295, 205}), (DoublePoint{10, -10}));
    EXPECT_DOUBLE_EQ(wide.WrappedDistanceSquared({105, 245}, {295, 205}), 200.0);
}

TEST(Rect, DivideRoundingUp) {
    Rect r(0, 0, 101, 51);
    r.DivideRoundingUp(2);
    EXPECT_EQ(F(r), (Fields{0, 0, 51, 26}));
    // All four fields round up, the lower edges too: 9 / 4 and 13 / 4 become 3 and 4, while 4 and
    // 8 divide evenly.
    r = Rect(4, 8, 9, 13);
    r.DivideRoundingUp(4);
    EXPECT_EQ(F(r), (Fields{1, 2, 3, 4}));
}

// The scale is the smaller of the two ratios of allowed to actual size. The first case compares
// 0.9 * 100 / 1000 = 0.09 with 0.9 * 100 / 500 = 0.18, so the width decides and the height becomes
// 45.
TEST(Rect, ScaleToFitUsesTheSmallerRatio) {
    Rect out;
    double scale = 0;
    Rect(0, 0, 1000, 500).ScaleToFit(0.9, 0.9, {100, 100}, out, scale);
    EXPECT_DOUBLE_EQ(scale, 0.09);
    EXPECT_EQ(F(out), (Fields{0, 0, 90, 45}));

    Rect(0, 0, 200, 400).ScaleToFit(1.0, 1.0, {100, 100}, out, scale);
    EXPECT_DOUBLE_EQ(scale, 0.25);
    EXPECT_EQ(F(out), (Fields{0, 0, 50, 100}));

    // The position scales along with the size.
    Rect(10, 20, 110, 70).ScaleToFit(1.0, 0.5, {400, 400}, out, scale);
    EXPECT_DOUBLE_EQ(scale, 4.0);
    EXPECT_EQ(F(out), (Fields{40, 80, 440, 280}));
}

TEST(Rect, PositiveModuloAndCeilToInt) {
    // The result lies in 0..b-1 for negative inputs too: -23 leaves a remainder of -3 in C++,
    // which becomes 7. An exact multiple such as -10 must give 0, not 10.
    struct ModCase {
        int a, b, expected;
    } mods[] = {{-1, 10, 9}, {-10, 10, 0}, {13, 10, 3}, {0, 7, 0}, {-23, 10, 7}, {9, 10, 9}};
    for (const ModCase& c : mods)
        EXPECT_EQ(PositiveModulo(c.a, c.b), c.expected) << c.a;

    // There is no tolerance, so even 1e-9 rounds up to 1, and negative values move towards zero.
    struct CeilCase {
        double v;
        int expected;
    } ceils[] = {{2.0, 2}, {2.1, 3}, {-2.5, -2}, {0.0, 0}, {-0.1, 0}, {1e-9, 1}};
    for (const CeilCase& c : ceils)
        EXPECT_EQ(CeilToInt(c.v), c.expected) << c.v;
}

TEST(Rect, DoubleRectInflate) {
    DoubleRect r{1.5, 2.5, 3.5, 4.5};
    r.Inflate(0.5);
    EXPECT_EQ(r, (DoubleRect{1.0, 2.0, 4.0, 5.0}));
}

// The grid cells come first in row-major order, followed by at most one leftover strip along the
// bottom or right side. The grid's size is chosen so that the strip gets a similar area: 1000 by
// 1000 in 5 makes four cells of 500 by 400 and a strip of 1000 by 200, each 200000 pixels. Where
// an edge does not divide evenly, the last row or column takes the remainder, as in 333, 666,
// 1000.
TEST(Rect, SplitIntoCellsKnownLayouts) {
    struct Case {
        Rect r;
        unsigned n;
        std::vector<Fields> expected;
    } cases[] = {
        {Rect(0, 0, 1000, 600), 8, Grid({0, 250, 500, 750, 1000}, {0, 300, 600})},
        {Rect(0, 0, 1000, 600), 6, Grid({0, 333, 666, 1000}, {0, 300, 600})},
        {Rect(0, 0, 1000, 1000), 5,
         Concat(Grid({0, 500, 1000}, {0, 400, 800}), {{0, 800, 1000, 1000}})},
        {Rect(0, 0, 100, 100), 3, Grid({0, 100}, {0, 33, 66, 100})},
        {Rect(0, 0, 100, 100), 7, Concat(Grid({0, 43, 86}, {0, 33, 66, 100}), {{86, 0, 100, 100}})},
        {Rect(0, 0, 1920, 1080), 16,
         Concat(Grid({0, 360, 720, 1080, 1440, 1800}, {0, 360, 720, 1080}),
                {{1800, 0, 1920, 1080}})},
        {Rect(0, 0, 500, 500), 1, {{0, 0, 500, 500}}},
        // Ties between rows and columns go to rows.
        {Rect(0, 0, 500, 500), 2, Grid({0, 500}, {0, 250, 500})},
        {Rect(0, 0, 500, 500), 4, Grid({0, 250, 500}, {0, 250, 500})},
        {Rect(0, 0, 3000, 100), 5, Grid({0, 600, 1200, 1800, 2400, 3000}, {0, 100})},
        // The grid is anchored at the rect's corner.
        {Rect(-40, 30, 960, 630), 8, Grid({-40, 210, 460, 710, 960}, {30, 330, 630})},
        {Rect(10, 20, 110, 120), 7,
         Concat(Grid({10, 53, 96}, {20, 53, 86, 120}), {{96, 20, 110, 120}})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F(c.r.SplitIntoCells(c.n)), c.expected)
            << ::testing::PrintToString(F(c.r)) << " n=" << c.n;
    }
}

TEST(Rect, SplitIntoCellsOfOneKeepsEvenAnEmptyRect) {
    // A count of one hands the rect back unchanged, so its empty coordinates are not reset to
    // zeros as the empty cells of a larger split are.
    EXPECT_EQ(F(Rect(7, 8, 7, 20).SplitIntoCells(1)), (std::vector<Fields>{{7, 8, 7, 20}}));
}

// Every cell becomes one parallel task that writes its own pixels, so whatever the rect, the
// cells must tile it exactly: n of them, inside, disjoint, covering every pixel. Cells that get
// no pixels are (0, 0, 0, 0).
TEST(Rect, SplitIntoCellsTilesEveryRectExactly) {
    const Rect rects[] = {
        Rect(0, 0, 1, 1),         Rect(0, 0, 2, 2),
        Rect(0, 0, 3, 100),       Rect(0, 0, 100, 3),
        Rect(5, 5, 6, 1005),      Rect(0, 0, 1000, 1),
        Rect(0, 0, 5, 7),         Rect(-3, -4, 4, 1),
        Rect(0, 0, 13, 13),       Rect(0, 0, 31, 17),
        Rect(0, 0, 40, 40),       Rect(0, 0, 41, 39),
        Rect(0, 0, 64, 64),       Rect(0, 0, 100, 100),
        Rect(-50, 20, 283, 97),   Rect(0, 0, 1000, 600),
        Rect(0, 0, 1920, 1080),   Rect(0, 0, 4096, 1),
        Rect(0, 0, 7, 5000),      Rect(0, 0, 50000, 50000),
        Rect(0, 0, 70000, 70000), Rect(-20000, 0, 80000, 60000),
    };
    for (const Rect& r : rects) {
        for (unsigned n = 1; n <= 40; ++n) {
            SCOPED_TRACE(::testing::PrintToString(F(r)) + " n=" + std::to_string(n));
            const std::vector<Rect> cells = r.SplitIntoCells(n);
            ASSERT_EQ(cells.size(), n);
            // Coverage is proved without visiting pixels: cells that lie inside the rect, do not
            // overlap and add up to its area must cover it. The sum is 64-bit because the largest
            // rects exceed 32 bits. In a 1 by 1 rect split 40 ways, 39 cells are empty and are
            // checked only for being zeros.
            std::int64_t total = 0;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const Rect& c = cells[i];
                if (c.IsEmpty()) {
                    EXPECT_EQ(F(c), (Fields{0, 0, 0, 0})) << "cell " << i;
                    continue;
                }
                EXPECT_TRUE(c.IsInside(r)) << "cell " << i << " " << ::testing::PrintToString(F(c));
                total += c.Area();
                for (std::size_t k = i + 1; k < cells.size(); ++k) {
                    EXPECT_TRUE(c.Intersected(cells[k]).IsEmpty())
                        << "cells " << i << " and " << k << ": " << ::testing::PrintToString(F(c))
                        << " " << ::testing::PrintToString(F(cells[k]));
                }
            }
            EXPECT_EQ(total, r.Area());
        }
    }
}

// Cell sizes follow from the rect's area; past 2^32 pixels a 32-bit area would wrap and leave
// one leftover cell with most of the work.
TEST(Rect, SplitIntoCellsBalancesAreaOfHugeRects) {
    const Rect rects[] = {Rect(0, 0, 70000, 70000), Rect(0, 0, 100000, 50000),
                          Rect(-50000, -50000, 50000, 50000)};
    for (const Rect& r : rects) {
        for (unsigned n = 2; n <= 40; ++n) {
            // Bounds relative to the mean allow for rounded edges but catch a lopsided split. The
            // areas here are 4.9, 5 and 10 thousand million pixels.
            const double mean = double(r.Area()) / n;
            for (const Rect& c : r.SplitIntoCells(n)) {
                EXPECT_LT(double(c.Area()), 2.0 * mean)
                    << ::testing::PrintToString(F(r)) << " n=" << n;
                EXPECT_GT(double(c.Area()), 0.5 * mean)
                    << ::testing::PrintToString(F(r)) << " n=" << n;
            }
        }
    }
}

// Rows are measured from the bottom edge and columns from the left, so short tiles end up in the
// top row and narrow ones in the right column. With height 130 and size 100, the first row is
// 30..130 and the second 0..30. Empty rects give no tiles at all.
TEST(Rect, SplitIntoTilesStartsBottomLeftAndRunsRowsUpward) {
    struct Case {
        Rect r;
        int t;
        std::vector<Fields> expected;
    } cases[] = {
        {Rect(0, 0, 250, 130),
         100,
         {{0, 30, 100, 130},
          {100, 30, 200, 130},
          {200, 30, 250, 130},
          {0, 0, 100, 30},
          {100, 0, 200, 30},
          {200, 0, 250, 30}}},
        {Rect(0, 0, 200, 200),
         100,
         {{0, 100, 100, 200}, {100, 100, 200, 200}, {0, 0, 100, 100}, {100, 0, 200, 100}}},
        {Rect(5, 5, 50, 60), 100, {{5, 5, 50, 60}}},
        {Rect(-10, 20, 90, 120), 100, {{-10, 20, 90, 120}}},
        {Rect(10, -5, 160, 45), 64, {{10, -5, 74, 45}, {74, -5, 138, 45}, {138, -5, 160, 45}}},
        {Rect(0, 0, 3, 5),
         2,
         {{0, 3, 2, 5}, {2, 3, 3, 5}, {0, 1, 2, 3}, {2, 1, 3, 3}, {0, 0, 2, 1}, {2, 0, 3, 1}}},
        {Rect(0, 0, 0, 50), 10, {}},
        {Rect(0, 0, 50, 0), 10, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F(c.r.SplitIntoTiles(c.t)), c.expected)
            << ::testing::PrintToString(F(c.r)) << " t=" << c.t;
    }
}

// Each axis is cut separately and the pieces are combined with x in the outer loop and y in the
// inner one, which fixes their order. For x from -5 to 5 in a domain 100 wide, the parts are
// 95..100 and then 0..5. An axis on which the query is at least as long as the domain collapses to
// the full domain range, so no pixel is returned twice.
TEST(Rect, SplitWrappedCutsTheQueryAtTheDomainEdges) {
    struct Case {
        Rect domain, query;
        std::vector<Fields> expected;
    } cases[] = {
        {Rect(0, 0, 100, 100), Rect(10, 10, 20, 20), {{10, 10, 20, 20}}},
        {Rect(0, 0, 100, 100),
         Rect(-5, -5, 5, 5),
         {{95, 95, 100, 100}, {95, 0, 100, 5}, {0, 95, 5, 100}, {0, 0, 5, 5}}},
        {Rect(0, 0, 100, 100), Rect(-10, 95, 200, 105), {{0, 95, 100, 100}, {0, 0, 100, 5}}},
        {Rect(0, 0, 100, 100), Rect(90, 10, 100, 20), {{90, 10, 100, 20}, {0, 10, 0, 20}}},
        // A query a whole period away lands where it would inside the domain.
        {Rect(0, 0, 100, 100), Rect(105, -195, 115, -185), {{5, 5, 15, 15}}},
        {Rect(0, 0, 100, 100), Rect(-1, -1, 101, 101), {{0, 0, 100, 100}}},
        {Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), {{0, 0, 100, 100}}},
        {Rect(100, 200, 164, 264),
         Rect(90, 190, 110, 210),
         {{154, 254, 164, 264}, {154, 200, 164, 210}, {100, 254, 110, 264}, {100, 200, 110, 210}}},
        {Rect(0, 0, 100, 100), Rect(10, 10, 10, 20), {}},
        {Rect(0, 0, 100, 100), Rect(30, 40, 20, 50), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F(c.domain.SplitWrapped(c.query)), c.expected)
            << ::testing::PrintToString(F(c.query));
    }
}

}  // namespace
}  // namespace pigmora
