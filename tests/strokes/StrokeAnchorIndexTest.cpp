/*
 * Checks that the index over stroke anchors narrows a list to candidates for a scaled rect without
 * losing a stroke the rect holds. The candidates may include extras, so each query is compared
 * with a plain walk over the list, and the number of extras is bounded. When Candidates returns
 * false it has given no list, and the caller has to test the strokes itself.
 */
#include "strokes/StrokeAnchorIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "image/RandomGenerator.h"

namespace pigmora {
namespace {

// Sets the anchors alone, x over -30 .. 1970 and y over top .. bottom.
std::vector<StrokeRecord> Anchors(int count, int seed, float top, float bottom) {
    RandomGenerator g(seed);
    std::vector<StrokeRecord> out(static_cast<std::size_t>(count));
    for (StrokeRecord& s : out) {
        s.x = float(g.NextDoubleInRange(-30.0, 1970.0));
        s.y = float(g.NextDoubleInRange(top, bottom));
    }
    return out;
}

// Every stroke the exact test would draw is a candidate, in ascending order, once.
TEST(StrokeAnchorIndex, CandidatesHoldEveryStrokeTheRectHolds) {
    std::vector<StrokeRecord> strokes = Anchors(5000, 3, -40.0f, 2960.0f);
    // Plants awkward anchors. NaN and infinity can never pass the exact test but must not upset
    // the index, while the huge finite values are looked up by cases of their own.
    strokes[17].y = std::numeric_limits<float>::quiet_NaN();
    strokes[18].y = std::numeric_limits<float>::infinity();
    strokes[19].y = 1e30f;
    strokes[20].y = 2000.0f;  // exactly on a range's edge below
    strokes[21].x = -1e30f;
    strokes[22].x = std::numeric_limits<float>::quiet_NaN();
    strokes[23].x = 500.0f;  // exactly on a range's edge below
    const StrokeAnchorIndex index(strokes);
    ASSERT_EQ(index.StrokeCount(), strokes.size());
    struct Case {
        float x0, x1, y0, y1, scale;
    };
    // Wide enough for the ordinary anchors, yet it leaves out the ones at 1e30.
    constexpr float kAll = 1e9f;
    const Case cases[] = {{-kAll, kAll, 0, 47, 1.0f},          {-kAll, kAll, 1000, 1040, 0.5f},
                          {-kAll, kAll, -100, 12, 2.5f},       {-kAll, kAll, 2990, 4000, 1.0f},
                          {-kAll, kAll, 800, 801, 0.3333333f}, {-kAll, kAll, -kAll, kAll, 1.0f},
                          {-kAll, kAll, 5000, 6000, 1.0f},     {-kAll, kAll, -500, -41, 1.0f},
                          {-kAll, kAll, 40, 40, 1.0f},         {-kAll, kAll, 1e30f, 2e30f, 1.0f},
                          {500, 640, 1000, 1100, 0.5f},        {500, 520, -kAll, kAll, 1.0f},
                          {-2e30f, -1e29f, -kAll, kAll, 1.0f}, {0, 130, 0, 130, 0.45f},
                          {1900, 5000, 2900, 5000, 1.0f},      {300, 300, 0, 100, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.x0 << ".." << c.x1 << " x " << c.y0 << ".." << c.y1 << " at " << c.scale);
        std::vector<int> got;
        ASSERT_TRUE(index.Candidates(c.x0, c.x1, c.y0, c.y1, c.scale, got));
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
        // With the sort check, this shows that no index is listed twice. The binary search below
        // also depends on the order.
        EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
        std::size_t exact = 0;
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            // Scales first and compares half-open: y = 2000 at scale 0.5 gives 1000 and belongs to
            // a range starting there.
            const float x = strokes[i].x * c.scale, y = strokes[i].y * c.scale;
            if (c.x0 <= x && x < c.x1 && c.y0 <= y && y < c.y1) {
                ++exact;
                EXPECT_TRUE(std::binary_search(got.begin(), got.end(), int(i))) << "stroke " << i;
            }
        }
        // A narrow rect leaves most of the list out, along either axis (the columns are the
        // coarser).
        if (c.y1 - c.y0 < 200 && c.y1 - c.y0 > 0) {
            // At most 250 extras of 5000 for a narrow range of y, and 500 for one of x below.
            EXPECT_LT(got.size(), exact + strokes.size() / 20);
        }
        if (c.x1 - c.x0 < 200 && c.x1 - c.x0 > 0) {
            EXPECT_LT(got.size(), exact + strokes.size() / 10);
        }
    }
}

TEST(StrokeAnchorIndex, TellsWhenItCannotNarrowTheListDown) {
    const std::vector<StrokeRecord> strokes = Anchors(50, 4, 0.0f, 10.0f);
    const StrokeAnchorIndex index(strokes);
    // The 7 shows whether a refused query leaves the caller's list alone.
    std::vector<int> got = {7};
    for (const float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()})
        EXPECT_FALSE(index.Candidates(0, 100, 0, 10, scale, got)) << scale;
    EXPECT_EQ(got, std::vector<int>{7});
    // No y here can be placed, so there is nothing to index, just as in the default-built index
    // below.
    std::vector<StrokeRecord> unplaced(3);
    for (StrokeRecord& s : unplaced)
        s.y = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(StrokeAnchorIndex(unplaced).Candidates(0, 100, 0, 10, 1.0f, got));
    EXPECT_FALSE(StrokeAnchorIndex().Candidates(0, 100, 0, 10, 1.0f, got));
}

}  // namespace
}  // namespace pigmora
