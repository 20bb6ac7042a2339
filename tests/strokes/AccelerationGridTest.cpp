/*
 * Checks the grid of bins that answers whether a candidate point lies closer than a radius to a
 * stored one, on a domain whose opposite edges join. The radius and the requested capacity fix the
 * bin size, a point's bin index says where it is stored, and queries wrap that index round the
 * edges. Callers ask HasCloseNeighbour first and insert only on a negative answer; that order, not
 * InsertPoint, keeps points apart and bins within their capacity. Results are compared with worked
 * values, with the wrapped geometry of Rect and with a brute force search.
 */
#include "strokes/AccelerationGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"

namespace pigmora {
namespace {

using Bin = AccelerationGrid::Bin;

// The factor is the largest bin side in units of the radius. For capacity 1 it is sqrt(0.5) less
// 0.00001: the diagonal of such a bin is just under the radius, so two points that are a radius
// apart cannot share it. Larger capacities allow larger bins, up to 8, where the factor stops
// growing; 20 gives the same as 8.
TEST(AccelerationGridTest, BinSizeFactorByCapacity) {
    struct Case {
        unsigned capacity;
        double factor;
    };
    const Case cases[] = {
        {0, 0.7070967811865475},
        {1, 0.7070967811865475},
        {2, 0.9659158262890683},
        {3, 0.99999},
        {4, 1.4142035623730951},
        {5, std::sqrt(2.5) - 0.00001},
        {8, 1.99999},
        {20, 1.99999},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(AccelerationGrid::BinSizeFactor(c.capacity), c.factor) << c.capacity;
    }
}

TEST(AccelerationGridTest, LayoutCutsEachAxisIntoEqualBinsNoLargerThanTheLimit) {
    struct Case {
        Rect domain;
        double radius;
        unsigned capacity;
        int nx, ny, storedCapacity;
    };
    // The number of bins is the domain's length over the largest side, rounded up. The tiny
    // reduction in the factor shows at capacity 3: 100 / 9.9999 is just above 10 and gives 11
    // bins, and 20 / 9.9999 gives 3. The stored capacity is held between 1 and 8, so 0 becomes 1
    // and 20 becomes 8.
    const Case cases[] = {
        {Rect(0, 0, 100, 100), 10, 1, 15, 15, 1},  // 100 / 7.070968 = 14.14
        {Rect(0, 0, 100, 40), 10, 0, 15, 6, 1},
        {Rect(-20, 5, 80, 25), 10, 3, 11, 3, 3},  // side 9.9999
        {Rect(0, 0, 100, 100), 10, 4, 8, 8, 4},   // side 14.14
        {Rect(0, 0, 100, 100), 10, 20, 6, 6, 8},  // side 19.9999
        {Rect(0, 0, 10, 10), 200, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        AccelerationGridTilable grid(c.domain, c.radius, c.capacity);
        const SingleChannelImage<Bin>& bins = grid.Bins();
        // Bins are numbered from 0 even where the domain starts elsewhere, as at (-20, 5).
        EXPECT_EQ(bins.GetRect(), Rect(0, 0, c.nx, c.ny)) << c.domain.x1 << " " << c.capacity;
        EXPECT_EQ(grid.Capacity(), c.storedCapacity);
        EXPECT_DOUBLE_EQ(grid.CellWidth(), double(c.domain.Width()) / c.nx);
        EXPECT_DOUBLE_EQ(grid.CellHeight(), double(c.domain.Height()) / c.ny);
        EXPECT_LE(grid.CellWidth(), c.radius * grid.BinSizeFactor());
        EXPECT_DOUBLE_EQ(grid.RadiusSquared(), c.radius * c.radius);
        EXPECT_EQ(grid.PointCount(), 0u);
        for (int y = 0; y < c.ny; ++y) {
            for (int x = 0; x < c.nx; ++x)
                ASSERT_EQ(bins.ValuePointer(x, y)->count, 0);
        }
    }
}

TEST(AccelerationGridTest, BinIndexFloorsSoNegativeCoordinatesFallIntoNegativeBins) {
    AccelerationGridTilable grid(Rect(10, 20, 110, 120), 10, 1);  // cells 100 / 15
    const double w = 100.0 / 15;
    EXPECT_EQ(grid.BinIndex({10, 20}), (IntPoint{0, 0}));
    EXPECT_EQ(grid.BinIndex({10 + w * 0.5, 20 + w * 14.5}), (IntPoint{0, 14}));
    // Half a unit before the origin is -0.075 cells, which floors to -1; cutting off the fraction
    // would give 0 and mix outside points into the first bin. The index is not wrapped here
    // either: the next line expects row 15 in a grid whose last row is 14.
    EXPECT_EQ(grid.BinIndex({9.5, 19.5}), (IntPoint{-1, -1}));
    EXPECT_EQ(grid.BinIndex({10 - w * 1.5, 120 + w * 0.5}), (IntPoint{-2, 15}));
    // Far-away and undefined points stay representable instead of overflowing.
    const IntPoint far = grid.BinIndex({1e300, std::numeric_limits<double>::quiet_NaN()});
    // Both results must lie beyond 2^27 in size yet fit an int. Undefined coordinates land on the
    // far negative side.
    EXPECT_GT(far.x, 1 << 27);
    EXPECT_LT(far.y, -(1 << 27));
}

// The grid's own answer and the general one through the base class, which must agree.
bool Close(AccelerationGridTilable& grid, DoublePoint p) {
    AccelerationGrid& base = grid;
    const bool answer = grid.HasCloseNeighbour(p);
    EXPECT_EQ(base.HasCloseNeighbour(p), answer) << p.x << "," << p.y;
    return answer;
}

TEST(AccelerationGridTest, NeighbourTestIsStrictAtTheRadius) {
    AccelerationGridTilable grid(Rect(0, 0, 100, 100), 5, 1);
    grid.InsertPoint({50, 50});
    EXPECT_FALSE(Close(grid, {55, 50}));
    EXPECT_FALSE(Close(grid, {50, 45}));
    // 9 + 16 equals the squared radius 25 exactly, so no rounding blurs the case: a point at the
    // radius itself may still be placed.
    EXPECT_FALSE(Close(grid, {53, 54}));  // 3-4-5
    EXPECT_TRUE(Close(grid, {50 + 5 * 0.999, 50}));
    EXPECT_TRUE(Close(grid, {50, 50 - 5 * 0.999}));
    EXPECT_TRUE(Close(grid, {50, 50}));
}

TEST(AccelerationGridTest, NeighboursAreFoundAcrossTheWrappedEdges) {
    struct Case {
        DoublePoint stored, candidate;
        bool close;
    };
    // With radius 5 the grid has 29 bins a side, so x = 1 lies in column 0 and x = 98 in column
    // 28. They are found only if the search continues past the edge. The offset (3.5, 3.5) across
    // the corner has length 4.95 and is close, while (4, 3) has exactly 5 and is not.
    const Case cases[] = {
        {{1, 50}, {98, 50}, true},  // wrapped distance 3
        {{98, 50}, {1, 50}, true},
        {{50, 0.5}, {50, 99}, true},  // 1.5 across the bottom edge
        {{1, 1}, {98, 98}, true},     // √18 across the corner
        {{99.5, 0.5}, {0.5, 99.5}, true},
        {{1, 50}, {94, 50}, false},  // 7
        {{1, 50}, {96, 50}, false},  // exactly 5
        {{0, 0}, {96.5, 96.5}, true},
        {{0, 0}, {96, 97}, false},  // exactly 5 across the corner
    };
    for (const Case& c : cases) {
        AccelerationGridTilable grid(Rect(0, 0, 100, 100), 5, 1);
        grid.InsertPoint(c.stored);
        EXPECT_EQ(Close(grid, c.candidate), c.close)
            << c.stored.x << "," << c.stored.y << " " << c.candidate.x << "," << c.candidate.y;
    }
}

TEST(AccelerationGridTest, DistanceAndOffsetAreThoseOfTheWrappedRect) {
    const Rect domain(-3, 7, 37, 32);
    AccelerationGridTilable grid(domain, 4, 2);
    RandomGenerator random(77);
    for (int i = 0; i < 2000; ++i) {
        DoublePoint a{random.NextDoubleInRange(-3, 37), random.NextDoubleInRange(7, 32)};
        DoublePoint b{random.NextDoubleInRange(-3, 37), random.NextDoubleInRange(7, 32)};
        // The domain is 40 wide and 25 high with its centre at (17, 19.5). Half a period away, the
        // way round either side is equally long, so the grid must break the tie as Rect does.
        // Choosing the sign by the centre keeps b inside the domain.
        if (i % 4 == 0)
            b.x = a.x + (a.x < 17 ? 20 : -20);  // ties between two offsets along x
        if (i % 8 == 0)
            b.y = a.y + (a.y < 19.5 ? 12.5 : -12.5);
        // Compared for exact equality, not nearness: the grid's own arithmetic has to give the
        // very same doubles as Rect.
        ASSERT_EQ(grid.DistanceSquared(a, b), domain.WrappedDistanceSquared(a, b)) << i;
        ASSERT_EQ(grid.Offset(a, b), domain.WrappedOffset(a, b)) << i;
    }
}

// The bins a query should reach, from the wrapped pieces of its bin rectangle.
std::vector<const Bin*> ExpectedQuery(const AccelerationGridTilable& grid, const DoubleRect& r) {
    const IntPoint b0 = grid.BinIndex({r.x0, r.y0});
    const IntPoint b1 = grid.BinIndex({r.x1, r.y1});
    std::vector<const Bin*> out;
    // The far bin is included, hence the + 1 for the half-open Rect. For the query from x = -5 to
    // 5, with cells 3.45 wide, the columns run from -2 to 1 and wrap to 27, 28, 0 and 1.
    for (const Rect& piece :
         grid.Bins().GetRect().SplitWrapped(Rect(b0.x, b0.y, b1.x + 1, b1.y + 1))) {
        for (int y = piece.y0; y < piece.y1; ++y) {
            for (int x = piece.x0; x < piece.x1; ++x)
                out.push_back(grid.Bins().ValuePointer(x, y));
        }
    }
    return out;
}

TEST(AccelerationGridTest, QueryRectVisitsTheWrappedBinsRowByRowPieceByPiece) {
    AccelerationGridTilable grid(Rect(0, 0, 100, 60), 5, 1);  // 29 x 17 bins
    // Besides plain and edge-crossing rectangles there are ones several periods away and one
    // without any area, which still has to reach the bin it lies in.
    const DoubleRect queries[] = {
        {40, 20, 50, 30},      {-5, 20, 5, 30},      {95, -5, 105, 5},
        {-5, -5, 5, 5},        {-250, 10, -240, 20}, {30, 55, 40, 60},
        {99.9, 59.9, 100, 60}, {10, 10, 10, 10},     {-1e9, -1e9, -1e9 + 3, -1e9 + 3},
    };
    for (const DoubleRect& q : queries) {
        std::vector<Bin*> found;
        grid.QueryRect(q, found);
        const std::vector<const Bin*> expected = ExpectedQuery(grid, q);
        ASSERT_EQ(found.size(), expected.size()) << q.x0 << "," << q.y0;
        for (std::size_t i = 0; i < found.size(); ++i)
            ASSERT_EQ(found[i], expected[i]) << q.x0 << "," << q.y0 << " #" << i;
        // A set drops duplicates, so equal sizes mean that no bin was visited twice.
        EXPECT_EQ(std::set<Bin*>(found.begin(), found.end()).size(), found.size());
    }
}

TEST(AccelerationGridTest, QueryWiderThanTheDomainVisitsEveryBinOnce) {
    AccelerationGridTilable grid(Rect(0, 0, 30, 20), 4, 1);
    const Rect bins = grid.Bins().GetRect();
    // The second query is only just too wide: its indices span 12 columns and 9 rows on a grid of
    // 11 by 8. The overlapping column and row must not be reported again, which leaves 88 bins
    // after the entry already in the list.
    for (const DoubleRect& q : {DoubleRect{-10, -10, 40, 30}, DoubleRect{-1, -1, 29.5, 19.99},
                                DoubleRect{5, 5, 5 + 1e6, 5 + 1e6}}) {
        std::vector<Bin*> found{nullptr};  // appends
        grid.QueryRect(q, found);
        ASSERT_EQ(found.size(), std::size_t(bins.Area()) + 1);
        EXPECT_EQ(std::set<Bin*>(found.begin() + 1, found.end()).size(), std::size_t(bins.Area()));
    }
}

TEST(AccelerationGridTest, DartsAfterNegativeTestsNeverOverfillABinAndMatchBruteForce) {
    const Rect domain(0, 0, 60, 45);
    for (unsigned capacity = 1; capacity <= 8; ++capacity) {
        AccelerationGridTilable grid(domain, 3, capacity);
        std::vector<DoublePoint> stored;
        // Seeding with the capacity gives each round its own darts, the same on every run.
        RandomGenerator random{int(capacity)};
        for (int i = 0; i < 4000; ++i) {
            const DoublePoint p{random.NextDoubleInRange(0, 60), random.NextDoubleInRange(0, 45)};
            bool close = false;
            // The plain answer: a scan over all stored points with the squared radius 9 and the
            // same strict comparison.
            for (const DoublePoint& q : stored)
                close = close || 9.0 > domain.WrappedDistanceSquared(p, q);
            ASSERT_EQ(grid.HasCloseNeighbour(p), close) << capacity << " #" << i;
            AccelerationGrid& base = grid;
            ASSERT_EQ(base.HasCloseNeighbour(p), close) << capacity << " #" << i;
            // Storing only after a negative answer keeps all points at least 3 apart, which is
            // what bounds the number that fit into one bin.
            if (!close) {
                grid.InsertPoint(p);
                stored.push_back(p);
            }
        }
        EXPECT_EQ(grid.PointCount(), stored.size());
        int fullest = 0;
        const Rect r = grid.Bins().GetRect();
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x)
                fullest = std::max(fullest, grid.Bins().ValuePointer(x, y)->count);
        }
        EXPECT_LE(fullest, int(capacity)) << capacity;
        // The limit above would also hold for needlessly small bins, so from capacity 4 on at
        // least one bin must really be shared.
        if (capacity >= 4) {
            EXPECT_GE(fullest, 2) << "bins should be large enough to share";
        }
    }
}

TEST(AccelerationGridTest, CollectPointsScalesAndKeepsBinOrder) {
    AccelerationGridTilable grid(Rect(0, 0, 100, 100), 10, 4);  // 8 x 8 bins of 12.5
    const DoublePoint inserted[] = {{90, 90}, {10, 30}, {95, 5}, {5, 5}, {1, 2}, {50, 5}};
    for (const DoublePoint& p : inserted)
        grid.InsertPoint(p);
    std::vector<DoublePoint> out{{-1, -1}};
    grid.CollectPoints(out, 2.0);
    // Points come out bin by bin along each row, and within a bin in the order of insertion: (5,
    // 5) before (1, 2). Coordinates are divided by the scale, so (90, 90) becomes (45, 45). The
    // entry already in the list stays in front.
    const std::vector<DoublePoint> expected = {{-1, -1},    {2.5, 2.5}, {0.5, 1}, {25, 2.5},
                                               {47.5, 2.5}, {5, 15},    {45, 45}};
    EXPECT_EQ(out, expected);
    std::vector<DoublePoint> unscaled;
    grid.CollectPoints(unscaled, 1.0);
    EXPECT_EQ(unscaled[1], (DoublePoint{1, 2}));
    EXPECT_EQ(unscaled.size(), 6u);
}

TEST(AccelerationGridTest, ClearBinsEmptiesTheGrid) {
    AccelerationGridTilable grid(Rect(0, 0, 20, 20), 2, 1);
    grid.InsertPoint({3, 3});
    ASSERT_TRUE(grid.HasCloseNeighbour({3.5, 3}));
    grid.ClearBins();
    EXPECT_FALSE(grid.HasCloseNeighbour({3.5, 3}));
    EXPECT_EQ(grid.PointCount(), 0u);
}

TEST(AccelerationGridTest, InsertRefusesPointsOutsideTheDomainAndFullBins) {
    AccelerationGridTilable grid(Rect(0, 0, 10, 10), 100, 1);  // one bin
    // The domain is half-open: 10 is refused, while 9.999999999 below is accepted.
    for (const DoublePoint& p : {DoublePoint{-0.001, 5}, DoublePoint{10, 5}, DoublePoint{5, 10},
                                 DoublePoint{std::numeric_limits<double>::quiet_NaN(), 5}}) {
        EXPECT_THROW(grid.InsertPoint(p), RenderException);
    }
    EXPECT_EQ(grid.PointCount(), 0u);
    // Eight points fit although the requested capacity is 1, since a bin has room for 8 whatever
    // the capacity. They lie one unit apart at a radius of 100, so insertion does not test
    // distances. The ninth throws and leaves the count as it was.
    for (int i = 0; i < 8; ++i)
        grid.InsertPoint({i + 0.5, 9.999999999});
    EXPECT_THROW(grid.InsertPoint({9, 9}), RenderException);
    EXPECT_EQ(grid.PointCount(), 8u);
}

TEST(AccelerationGridTest, ConstructionRefusesDegenerateDomainsAndRadii) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(AccelerationGridTilable(Rect(0, 0, 0, 10), 1, 1), RenderException);
    EXPECT_THROW(AccelerationGridTilable(Rect(0, 5, 10, 5), 1, 1), RenderException);
    for (double r : {0.0, -1.0, nan, inf})
        EXPECT_THROW(AccelerationGridTilable(Rect(0, 0, 10, 10), r, 1), RenderException) << r;
    // Valid but hopeless input: about 1.4e10 bins per axis, more than an int can count. It must be
    // reported as a lack of memory, not as a bad argument.
    EXPECT_THROW(AccelerationGridTilable(Rect(0, 0, 1000000, 1000000), 1e-4, 1), std::bad_alloc);
}

}  // namespace
}  // namespace pigmora
