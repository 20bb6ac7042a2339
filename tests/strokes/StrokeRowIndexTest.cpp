/*
 * Compares the row index with a plain scan over all strokes. The index may return too many
 * candidates but must not miss one whose scaled y lies in the half-open range y0 to y1; the list
 * must be ascending and free of duplicates. When the index cannot narrow the list it returns
 * false, and the caller has to fall back on the whole list.
 */
#include "strokes/StrokeRowIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "image/RandomGenerator.h"

namespace pigmora {
namespace {

std::vector<StrokeRecord> Anchors(int count, int seed, float top, float bottom) {
    RandomGenerator g(seed);
    std::vector<StrokeRecord> out(static_cast<std::size_t>(count));
    for (StrokeRecord& s : out) {
        s.x = float(g.NextDouble(100.0));
        s.y = float(g.NextDoubleInRange(top, bottom));
    }
    return out;
}

// Every stroke the exact test would draw is a candidate, in ascending order, once.
TEST(StrokeRowIndex, CandidatesHoldEveryStrokeTheRangeHolds) {
    std::vector<StrokeRecord> strokes = Anchors(5000, 3, -40.0f, 2960.0f);
    // NaN and infinity pass no range test below but must not upset the index. The 1e30 anchor does
    // count, in the range that starts at 1e30.
    strokes[17].y = std::numeric_limits<float>::quiet_NaN();
    strokes[18].y = std::numeric_limits<float>::infinity();
    strokes[19].y = 1e30f;
    strokes[20].y = 2000.0f;  // exactly on a range's edge below
    const StrokeRowIndex index(strokes);
    ASSERT_EQ(index.StrokeCount(), strokes.size());
    struct Case {
        float y0, y1, scale;
    };
    // The ranges include empty ones, ones beyond all ordinary anchors and one covering nearly
    // everything. At scale 0.5 the anchor at 2000 lands on 1000, the included lower edge of one
    // range and so a required candidate.
    const Case cases[] = {{0, 47, 1.0f},        {1000, 1040, 0.5f},     {-100, 12, 2.5f},
                          {2990, 4000, 1.0f},   {800, 801, 0.3333333f}, {-1e9f, 1e9f, 1.0f},
                          {5000, 6000, 1.0f},   {-500, -41, 1.0f},      {40, 40, 1.0f},
                          {1e30f, 2e30f, 1.0f}, {1000, 1100, 0.5f}};
    for (const Case& c : cases) {
        std::vector<int> got;
        ASSERT_TRUE(index.Candidates(c.y0, c.y1, c.scale, got)) << c.y0;
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << c.y0;
        EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << c.y0;
        // Counts the true hits; narrow ranges may add fewer than 5000 / 20 = 250 others.
        std::size_t exact = 0;
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            const float y = strokes[i].y * c.scale;
            if (c.y0 <= y && y < c.y1) {
                ++exact;
                EXPECT_TRUE(std::binary_search(got.begin(), got.end(), int(i)))
                    << "stroke " << i << " in " << c.y0 << ".." << c.y1 << " at " << c.scale;
            }
        }
        // A narrow range leaves most of the list out.
        if (c.y1 - c.y0 < 200 && c.y1 - c.y0 > 0)
            EXPECT_LT(got.size(), exact + strokes.size() / 20) << c.y0;
    }
}

TEST(StrokeRowIndex, TellsWhenItCannotNarrowTheListDown) {
    const std::vector<StrokeRecord> strokes = Anchors(50, 4, 0.0f, 10.0f);
    const StrokeRowIndex index(strokes);
    // The 7 shows that a refused query leaves the caller's list alone.
    std::vector<int> got = {7};
    for (const float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()})
        EXPECT_FALSE(index.Candidates(0, 10, scale, got)) << scale;
    EXPECT_EQ(got, std::vector<int>{7});
    // With no usable y at all, the index refuses just as an empty one does.
    std::vector<StrokeRecord> unplaced(3);
    for (StrokeRecord& s : unplaced)
        s.y = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(StrokeRowIndex(unplaced).Candidates(0, 10, 1.0f, got));
    EXPECT_FALSE(StrokeRowIndex().Candidates(0, 10, 1.0f, got));
}

}  // namespace
}  // namespace pigmora
