/*
 * Checks the generator of evenly scattered seed points and their shuffle. GenerateSeedPoints
 * throws darts for five square patterns whose distances wrap at the edges, then covers the area
 * with tiles that each pick a pattern at random, and cuts the points at the border. The tests
 * rebuild that result with a slow reference, byte for byte, and measure spacing, coverage,
 * seeding, progress and abort on the real one. Because the comparisons are exact, the order of
 * random draws and of the stored points is part of what is tested.
 */
#include "strokes/SeedPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "strokes/DartThrowingSampler.h"

namespace pigmora {
namespace {

// The darts of the patterns are thrown on several threads at once, so both testers count in
// one atomic: a plain counter loses calls and then names a call that never comes.
class NeverAbort : public AbortTester {
public:
    bool IsAborted() override { return false; }
    // Counts calls so that a test can learn how many checks a full run makes and then abort at a
    // chosen one.
    void ThrowIfAborted() override { ++calls; }
    std::atomic<int> calls{0};
};

// Throws from the n-th ThrowIfAborted call on.
class AbortAtCall : public AbortTester {
public:
    explicit AbortAtCall(int n) : n_(n) {}
    // Tells whether the next ThrowIfAborted would throw, without counting as a call itself.
    bool IsAborted() override { return calls_ + 1 >= n_; }
    void ThrowIfAborted() override {
        // Counts first, so n = 1 throws on the very first call. It keeps throwing afterwards, so
        // other threads still throwing darts stop as well.
        if (++calls_ >= n_)
            throw RenderAbortException();
    }

private:
    int n_;
    std::atomic<int> calls_{0};
};

// Has no lock, so it relies on Update calls not overlapping.
class ProgressLog : public ProgressUpdateSink {
public:
    void Update(double fraction) override { values.push_back(fraction); }
    std::vector<double> values;
};

std::vector<DoublePoint> Generate(const Rect& area, double spacing, int seed) {
    std::vector<DoublePoint> out;
    NeverAbort abort;
    ProgressLog progress;
    GenerateSeedPoints(out, area, spacing, seed, abort, progress);
    return out;
}

// Compares bit patterns, with no tolerance. The empty case is split off because data() may be null
// then, which memcmp must not be given.
bool SameBytes(const std::vector<DoublePoint>& a, const std::vector<DoublePoint>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(DoublePoint)) == 0);
}

// A plain dart thrower: every candidate tested against every kept point, the kept points then
// ordered by bin as the grid stores them.
std::vector<DoublePoint> ReferencePattern(int t, double s, int seed) {
    // Distances are measured around the edges of this square, so copies laid side by side keep the
    // spacing across their seams.
    const Rect domain(0, 0, t, t);
    RandomGenerator random(0);
    random.SetSeed(seed);
    // The number of points to aim for: for t = 40 and s = 2, 1600 / (4 * 1.48) = 270.3, so 271.
    const double target = std::ceil(double(t) * t / (s * s * 1.48));
    std::vector<DoublePoint> kept;
    // Each round looks for one more point and allows two tries more than the round before: 22, 24,
    // 26 and so on. It ends when a whole round finds none or the target is reached.
    for (int extra = 0;; extra += 2) {
        bool found = false;
        for (int i = 0; i < extra + 22 && !found; ++i) {
            // x has to be drawn before y, and both even for a dart that is then refused, or the
            // sequence drifts from the generator's.
            const double x = random.NextDoubleInRange(0, t);
            const double y = random.NextDoubleInRange(0, t);
            found = std::none_of(kept.begin(), kept.end(), [&](const DoublePoint& q) {
                // A distance of exactly s is accepted.
                return s * s > domain.WrappedDistanceSquared({x, y}, q);
            });
            if (found)
                kept.push_back({x, y});
        }
        if (!found || double(kept.size()) >= target)
            break;
    }
    // The bin side is at most s / sqrt(2), so its diagonal is at most s and no bin can hold two
    // points. For t = 40 and s = 2, 28.28 rounds up to 29 bins of 1.379. Sorting by bin row, then
    // column, therefore gives one definite order.
    const double bins = std::ceil(t / (s * 0.7070967811865475));
    const double cell = t / bins;
    std::stable_sort(kept.begin(), kept.end(), [cell](const DoublePoint& a, const DoublePoint& b) {
        const double ay = std::floor(a.y / cell), by = std::floor(b.y / cell);
        return ay != by ? ay < by : std::floor(a.x / cell) < std::floor(b.x / cell);
    });
    return kept;
}

std::vector<DoublePoint> ReferenceSeedPoints(const Rect& area, double spacing, int seed) {
    // Twenty spacings, kept within 10 .. 1000. The spacing has to be small enough for the product
    // to fit an int, as it is in the cases used here.
    const int t = std::clamp(int(std::ceil(20 * spacing)), 10, 1000);
    std::vector<DoublePoint> patterns[5];
    // The pattern seeds are taken modulo 1000, so seeds a thousand apart throw the same five
    // patterns. The spacing is limited to a fifth of the tile: 300 becomes 200 in a tile of 1000.
    for (int j = 0; j < 5; ++j)
        patterns[j] = ReferencePattern(t, std::min(spacing, t / 5.0), (seed + j) % 1000);
    std::vector<DoublePoint> out;
    const int nx = int(std::ceil(double(area.Width()) / t));
    const int ny = int(std::ceil(double(area.Height()) / t));
    // Uses the full seed, not the reduced one, so such seeds still arrange their patterns
    // differently.
    RandomGenerator random(seed);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            // One draw per tile, row by row, with 5 excluded. Changing the loop order would hand
            // the patterns to other tiles.
            for (const DoublePoint& p : patterns[random.NextIntInRange(0, 5)]) {
                // The corner is summed in integers and only then added to the point, so there is a
                // single rounding and the bytes can match.
                const DoublePoint q{double(area.x0 + i * t) + p.x, double(area.y0 + j * t) + p.y};
                if (area.x0 <= q.x && q.x < area.x1 && area.y0 <= q.y && q.y < area.y1)
                    out.push_back(q);
            }
        }
    }
    return out;
}

// 0.51 * 20 = 10.2 rounds up to 11, and 49.96 * 20 = 999.2 to 1000. 1e300 is far beyond an int, so
// the limit has to apply while the value is still a double.
TEST(SeedPointsTest, TileSideFollowsTheSpacingWithinItsLimits) {
    struct Case {
        double spacing;
        int tile;
    };
    const Case cases[] = {{0.2, 10},     {0.1, 10},  {0.5, 10},   {0.51, 11},
                          {0.6, 12},     {2, 40},    {3.3, 66},   {49.95, 999},
                          {49.96, 1000}, {60, 1000}, {300, 1000}, {1e300, 1000}};
    for (const Case& c : cases)
        EXPECT_EQ(SeedTileSize(c.spacing), c.tile) << c.spacing;
}

TEST(SeedPointsTest, PointsMatchAPlainDartThrowerAndTiling) {
    struct Case {
        Rect area;
        double spacing;
        int seed;
    };
    const Case cases[] = {
        {Rect(0, 0, 100, 100), 2, 1},         // 3 x 3 tiles of 40, the last ones cut
        {Rect(-7, -4, 107, 57), 0.5, 12345},  // tiles of 10 from a negative corner
        {Rect(3, 5, 83, 45), 2, -17},         // exact multiple of the tile in x
        {Rect(0, 0, 150, 70), 3.3, 999},      // tiles of 66
        {Rect(0, 0, 1200, 900), 300, 4},      // spacing limited to 200 in tiles of 1000
    };
    for (const Case& c : cases) {
        const std::vector<DoublePoint> points = Generate(c.area, c.spacing, c.seed);
        // Two empty lists would compare equal, so emptiness is ruled out first.
        ASSERT_FALSE(points.empty());
        EXPECT_TRUE(SameBytes(points, ReferenceSeedPoints(c.area, c.spacing, c.seed)))
            << c.area.x1 << " " << c.spacing;
    }
}

TEST(SeedPointsTest, PointsCoverTheWholeAreaAndStayInsideIt) {
    // A grown area with a negative origin, not a multiple of the tile (40) in either direction.
    const Rect area(-13, -13, 213, 113);
    const std::vector<DoublePoint> points = Generate(area, 2, 8);
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const DoublePoint& p : points) {
        ASSERT_TRUE(area.x0 <= p.x && p.x < area.x1 && area.y0 <= p.y && p.y < area.y1);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // Each side must have a point within two spacings of it.
    EXPECT_LT(minX, area.x0 + 4.0);
    EXPECT_LT(minY, area.y0 + 4.0);
    EXPECT_GT(maxX, area.x1 - 4.0);
    EXPECT_GT(maxY, area.y1 - 4.0);
    // No hole of the spacing's size anywhere: every 8 x 8 cell holds a point.
    std::set<std::pair<int, int>> cells;
    for (const DoublePoint& p : points)
        cells.insert({int(std::floor((p.x - area.x0) / 8)), int(std::floor((p.y - area.y0) / 8))});
    // 226 / 8 = 28.25 and 126 / 8 = 15.75 round up to 29 x 16 = 464 cells. The last column is only
    // 2 wide and the last row 6 high, and they need points too.
    EXPECT_EQ(cells.size(), std::size_t(std::ceil(226 / 8.0) * std::ceil(126 / 8.0)));
}

TEST(SeedPointsTest, PatternsKeepTheSpacingOnTheTorusAndReachTheTarget) {
    struct Case {
        int tile;
        double spacing;
    };
    for (const Case& c : {Case{10, 0.2}, Case{40, 2}, Case{1000, 200}}) {
        const Rect domain(0, 0, c.tile, c.tile);
        DartThrowingSampler sampler(domain, c.spacing, 3);
        NeverAbort abort;
        ProgressLog progress;
        sampler.ThrowDarts(abort, progress, 0, 1, 2, 1.48);
        // The point (-1, -1) is planted to show that CollectPoints replaces the list: if it
        // stayed, the range check below would fail.
        std::vector<DoublePoint> pattern{{-1, -1}};
        sampler.CollectPoints(pattern, 1.0);
        // The targets are 1690, 271 and 17, so the coarsest case may hold 14 to 17 points.
        const double target = std::ceil(double(c.tile) * c.tile / (c.spacing * c.spacing * 1.48));
        // Random darts jam a little short of the target.
        EXPECT_LE(double(pattern.size()), target) << c.tile;
        EXPECT_GE(double(pattern.size()), 0.8 * target) << c.tile;
        double closest = 1e300;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            ASSERT_TRUE(pattern[i].x >= 0 && pattern[i].x < c.tile && pattern[i].y >= 0 &&
                        pattern[i].y < c.tile);
            for (std::size_t k = i + 1; k < pattern.size(); ++k)
                closest = std::min(closest, domain.WrappedDistanceSquared(pattern[i], pattern[k]));
        }
        EXPECT_GE(closest, c.spacing * c.spacing) << c.tile;
        // The closest pair must also not be much farther apart than asked, which would reveal a
        // pattern thrown with too wide a spacing. Both bounds compare squares.
        EXPECT_LT(closest, 1.5 * 1.5 * c.spacing * c.spacing) << c.tile;
        for (std::size_t i = 1; i < progress.values.size(); ++i)
            EXPECT_LE(progress.values[i - 1], progress.values[i]);
        if (!progress.values.empty()) {
            EXPECT_LT(progress.values.back(), 1.0);
        }
    }
}

TEST(SeedPointsTest, OneTileKeepsTheSpacingLimitedToAFifthOfTheTile) {
    struct Case {
        int tile;
        double spacing, kept;  // the spacing the pattern keeps
    };
    const Case cases[] = {{10, 0.2, 0.2}, {1000, 60, 60}, {1000, 300, 200}};
    for (const Case& c : cases) {
        // The area is exactly one tile at the origin, so the result is a whole uncut pattern and
        // wrapped distances still apply.
        const std::vector<DoublePoint> points = Generate(Rect(0, 0, c.tile, c.tile), c.spacing, 6);
        const Rect domain(0, 0, c.tile, c.tile);
        double closest = 1e300;
        for (std::size_t i = 0; i < points.size(); ++i) {
            for (std::size_t k = i + 1; k < points.size(); ++k)
                closest = std::min(closest, domain.WrappedDistanceSquared(points[i], points[k]));
        }
        const double target = std::ceil(double(c.tile) * c.tile / (c.kept * c.kept * 1.48));
        EXPECT_LE(double(points.size()), target) << c.spacing;
        EXPECT_GE(double(points.size()), 0.8 * target) << c.spacing;
        EXPECT_GE(closest, c.kept * c.kept) << c.spacing;
        EXPECT_LT(closest, 1.5 * 1.5 * c.kept * c.kept) << c.spacing;
    }
}

// The points of each fully covered tile, relative to its corner, in order.
std::vector<std::vector<DoublePoint>> TilePatterns(const std::vector<DoublePoint>& points, int t,
                                                   int tiles) {
    // Needs an area starting at (0, 0), since the division truncates toward zero, and no more than
    // tiles x tiles tiles. With t = 10 and 6 tiles a side, (23.5, 7.25) goes to slot 2 as
    // (3500000, 7250000).
    std::vector<std::vector<DoublePoint>> out(std::size_t(tiles) * tiles);
    for (const DoublePoint& p : points) {
        const int i = int(p.x) / t, j = int(p.y) / t;
        // To a millionth of a pixel: adding the tile corner rounded the pattern's points.
        out[std::size_t(j) * tiles + i].push_back(
            {std::round((p.x - i * t) * 1e6), std::round((p.y - j * t) * 1e6)});
    }
    return out;
}

TEST(SeedPointsTest, SameSeedSamePointsAndSeedsAThousandApartShareThePatterns) {
    const Rect area(0, 0, 60, 60);  // 6 x 6 tiles of 10
    const std::vector<DoublePoint> a = Generate(area, 0.5, 5);
    EXPECT_TRUE(SameBytes(a, Generate(area, 0.5, 5)));
    const std::vector<DoublePoint> b = Generate(area, 0.5, 1005);
    // Seed 5 throws patterns 5 .. 9 and seed 6 throws 6 .. 10: four are shared, one is not.
    const std::vector<DoublePoint> c = Generate(area, 0.5, 6);
    EXPECT_FALSE(SameBytes(a, b));

    const auto tilesA = TilePatterns(a, 10, 6), tilesB = TilePatterns(b, 10, 6);
    const auto tilesC = TilePatterns(c, 10, 6);
    // Reduces the tiles to the set of different patterns among them, whatever their places. Pairs
    // supply the ordering std::set needs.
    auto distinct = [](const std::vector<std::vector<DoublePoint>>& tiles) {
        std::set<std::vector<std::pair<double, double>>> set;
        for (const auto& tile : tiles) {
            std::vector<std::pair<double, double>> v;
            for (const DoublePoint& p : tile)
                v.push_back({p.x, p.y});
            set.insert(v);
        }
        return set;
    };
    // With these seeds the 36 tiles pick each of the five patterns at least once.
    EXPECT_EQ(distinct(tilesA).size(), 5u);
    EXPECT_EQ(distinct(tilesA), distinct(tilesB));
    EXPECT_NE(distinct(tilesA), distinct(tilesC));
    // Same patterns, but laid out differently.
    EXPECT_NE(tilesA, tilesB);
}

TEST(SeedPointsTest, AppendsToTheListAndReturnsItsSize) {
    std::vector<DoublePoint> out{{1, 2}, {3, 4}, {5, 6}};
    NeverAbort abort;
    ProgressLog progress;
    // The returned count includes the three points already there.
    const int n = GenerateSeedPoints(out, Rect(0, 0, 30, 20), 1.5, 9, abort, progress);
    EXPECT_EQ(std::size_t(n), out.size());
    ASSERT_GT(out.size(), 3u);
    EXPECT_EQ(out[0], (DoublePoint{1, 2}));
    EXPECT_EQ(out[2], (DoublePoint{5, 6}));
    const std::vector<DoublePoint> alone = Generate(Rect(0, 0, 30, 20), 1.5, 9);
    // Points already in the list must not influence the new ones.
    EXPECT_TRUE(SameBytes(std::vector<DoublePoint>(out.begin() + 3, out.end()), alone));
}

TEST(SeedPointsTest, EmptyAreaAppendsNothing) {
    // No width, a right edge left of the left one, and a default Rect. The result 1 is the size of
    // the untouched list.
    for (const Rect& area : {Rect(0, 0, 0, 50), Rect(10, 10, 5, 20), Rect()}) {
        std::vector<DoublePoint> out{{1, 1}};
        NeverAbort abort;
        ProgressLog progress;
        EXPECT_EQ(GenerateSeedPoints(out, area, 2, 1, abort, progress), 1);
        EXPECT_EQ(out.size(), 1u);
    }
}

TEST(SeedPointsTest, SpacingThatIsNotPositiveAndFiniteIsRefused) {
    // NaN fails every comparison, so a test for spacing <= 0 alone would let it through.
    for (double spacing : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
        std::vector<DoublePoint> out{{1, 1}};
        NeverAbort abort;
        ProgressLog progress;
        EXPECT_THROW(GenerateSeedPoints(out, Rect(0, 0, 50, 50), spacing, 1, abort, progress),
                     RenderException)
            << spacing;
        EXPECT_EQ(out.size(), 1u);
    }
}

TEST(SeedPointsTest, ProgressCoversPatternsThenTileRows) {
    std::vector<DoublePoint> out;
    NeverAbort abort;
    ProgressLog progress;
    GenerateSeedPoints(out, Rect(0, 0, 95, 35), 0.3, 2, abort, progress);  // 10 x 4 tiles of 10
    const std::vector<double>& v = progress.values;
    ASSERT_GE(v.size(), 4u);
    for (std::size_t i = 1; i < v.size(); ++i)
        EXPECT_LE(v[i - 1], v[i]);
    // Each row reports as it starts, as 0.5 + 0.5 * row / 4, so 1.0 is never among the values.
    const std::vector<double> rows(v.end() - 4, v.end());
    EXPECT_EQ(rows, (std::vector<double>{0.5, 0.625, 0.75, 0.875}));
    EXPECT_LT(v[v.size() - 5], 0.5);  // the patterns report within the first half
    EXPECT_GT(v.front(), 0.0);
    // Once per tile, plus once per row of the count, plus the dart throwing's own tests.
    EXPECT_GE(abort.calls, 40 + 4);
}

TEST(SeedPointsTest, AbortStopsTheDartsAndTheTiling) {
    const Rect area(0, 0, 200, 200);
    NeverAbort counter;
    std::vector<DoublePoint> all;
    ProgressLog log;
    GenerateSeedPoints(all, area, 0.3, 2, counter, log);
    const int calls = counter.calls;
    ASSERT_GT(calls, 400 + 20);  // the last 400 are the tiles
    // The first check, one halfway, one among the tiles and the very last.
    for (int call : {1, calls / 2, calls - 200, calls}) {
        std::vector<DoublePoint> out{{1, 1}};
        AbortAtCall abort(call);
        ProgressLog progress;
        EXPECT_THROW(GenerateSeedPoints(out, area, 0.3, 2, abort, progress), RenderAbortException)
            << call;
        // A finished run would hold one point more than all, so even an abort at the last check
        // must leave something out. Points appended before the throw may remain.
        EXPECT_LT(out.size(), all.size() + 1);
        EXPECT_EQ(out[0], (DoublePoint{1, 1}));
    }
}

TEST(SeedPointsTest, ShuffleDrawsOncePerPositionOverTheWholeRange) {
    // Generator of seed 1 draws 564950498, 1097816499, 1969887316, 140734213, 940422544.
    struct Case {
        int n;
        std::vector<int> order;
    };
    // Position i swaps with position draw % n over the whole range, not just the part still to
    // come. For n = 3: 0 1 2 becomes 2 1 0, then 1 2 0, then 1 0 2.
    const Case cases[] = {
        {0, {}},
        {1, {0}},
        {3, {1, 0, 2}},        // draws mod 3: 2, 0, 1
        {5, {3, 2, 4, 0, 1}},  // draws mod 5: 3, 4, 1, 3, 4
    };
    for (const Case& c : cases) {
        // Points outside the range stay where they are.
        std::vector<DoublePoint> points{{-1, -1}};
        // x carries the original position, so the order can be read back after the shuffle.
        for (int i = 0; i < c.n; ++i)
            points.push_back({double(i), 0.5});
        points.push_back({-2, -2});
        ShuffleSeedPoints(points.begin() + 1, points.end() - 1, 1);
        ASSERT_EQ(points.size(), std::size_t(c.n) + 2);
        EXPECT_EQ(points.front(), (DoublePoint{-1, -1}));
        EXPECT_EQ(points.back(), (DoublePoint{-2, -2}));
        for (int i = 0; i < c.n; ++i)
            EXPECT_EQ(points[std::size_t(i) + 1].x, c.order[std::size_t(i)]) << c.n << " #" << i;
    }
}

TEST(SeedPointsTest, ShuffleIsASeededPermutation) {
    std::vector<DoublePoint> points = Generate(Rect(0, 0, 50, 50), 1, 3);
    std::vector<DoublePoint> a = points, b = points, c = points;
    ShuffleSeedPoints(a.begin(), a.end(), 42);
    ShuffleSeedPoints(b.begin(), b.end(), 42);
    ShuffleSeedPoints(c.begin(), c.end(), 43);
    EXPECT_TRUE(SameBytes(a, b));
    EXPECT_FALSE(SameBytes(a, c));
    EXPECT_FALSE(SameBytes(a, points));
    // Ordering by x, then y, undoes the shuffle, so equal bytes mean that no point was lost,
    // doubled or altered.
    auto sorted = [](std::vector<DoublePoint> v) {
        std::sort(v.begin(), v.end(), [](const DoublePoint& p, const DoublePoint& q) {
            return p.x != q.x ? p.x < q.x : p.y < q.y;
        });
        return v;
    };
    EXPECT_TRUE(SameBytes(sorted(a), sorted(points)));
}

}  // namespace
}  // namespace pigmora
