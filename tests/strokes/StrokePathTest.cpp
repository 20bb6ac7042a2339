/*
 * Tests how stroke paths are copied, stored, shuffled and sorted without losing their points or
 * colour. MakePath gives each path a width that serves as its label and a colour derived from a
 * tag; after an operation Labels reads the order back from the widths, and ExpectOwnColor checks
 * that the colour came along and is held by the path itself. The shuffle is compared with
 * ReferenceShuffle, which repeats the seeded scheme on plain integers.
 */
#include "strokes/StrokePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "image/RandomGenerator.h"
#include "strokes/StrokePathOrder.h"

namespace pigmora {
namespace {

StrokePath MakePath(double width, int pointCount, unsigned char tag) {
    StrokePath path;
    path.width = width;
    for (int i = 0; i < pointCount; ++i)
        path.points.push_back({double(i), width});
    // The format has to be set before the channels, because the colour of a default path has none
    // to write to.
    path.color.format = PixelFormat::RGBA();
    for (int c = 0; c < 4; ++c)
        path.color[c] = static_cast<unsigned char>(tag + c);
    return path;
}

// The channels are tag, tag + 1 and so on, wrapped to a byte: tag 254 means 254, 255, 0, 1. A
// colour that is only a view fails even when its values match.
void ExpectOwnColor(const StrokePath& path, unsigned char tag) {
    EXPECT_FALSE(path.color.IsView());
    ASSERT_EQ(path.color.format.totalChannels, 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(path.color[c], static_cast<unsigned char>(tag + c));
}

TEST(StrokePathTest, DefaultPathAndItsCopyAreEmptyWithWorkingRoom) {
    const StrokePath path;
    const StrokePath copy(path);
    for (const StrokePath* p : {&path, &copy}) {
        EXPECT_EQ(p->width, 0.0);
        EXPECT_TRUE(p->points.empty());
        // Copying a plain vector does not promise to keep spare capacity, so the copy of an empty
        // path has to reserve this room itself.
        EXPECT_GE(p->points.capacity(), 31u);
        EXPECT_EQ(p->SegmentCount(), 0);
        EXPECT_EQ(p->color.format, PixelFormat());
        EXPECT_EQ(p->color.format.colorSpace, 666);
        EXPECT_EQ(p->color.format.totalChannels, 0);
        EXPECT_FALSE(p->color.IsView());
    }
}

TEST(StrokePathTest, CopyKeepsSourceCapacityAndOwnsItsColour) {
    StrokePath source = MakePath(3.5, 7, 10);
    source.points.reserve(100);
    StrokePath copy(source);
    EXPECT_GE(copy.points.capacity(), 100u);
    EXPECT_EQ(copy.points, source.points);
    EXPECT_EQ(copy.width, 3.5);
    // Seven points are one starting anchor and two groups of three, hence two segments.
    EXPECT_EQ(copy.SegmentCount(), 2);
    ExpectOwnColor(copy, 10);
    // Independent copies: changing one leaves the other.
    copy.color[0] = 99;
    copy.points[0].x = -1;
    EXPECT_EQ(source.color[0], 10);
    EXPECT_EQ(source.points[0].x, 0.0);
}

TEST(StrokePathTest, AssignmentGrowsButNeverShrinksTheTarget) {
    // The target has room for 200 points and receives 10: the size follows the source while the
    // room stays, so a reused working path need not allocate again.
    StrokePath target = MakePath(1, 2, 0);
    target.points.reserve(200);
    const StrokePath source = MakePath(2, 10, 40);
    target = source;
    EXPECT_GE(target.points.capacity(), 200u);
    EXPECT_EQ(target.points.size(), 10u);
    ExpectOwnColor(target, 40);

    StrokePath small;
    const StrokePath larger = MakePath(2, 50, 7);
    small = larger;
    EXPECT_EQ(small.points.size(), 50u);
    ExpectOwnColor(small, 7);
}

TEST(StrokePathTest, StoredPathsCarryNoSpareRoom) {
    StrokePath working = MakePath(4, 13, 20);
    working.points.reserve(500);
    std::vector<StrokePath> list;
    AppendStrokePath(list, working);
    // A new path comes with room for at least 31 points, and storing it must drop even that.
    AppendStrokePath(list, StrokePath());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].points.capacity(), 13u);
    // Storing copies the working path, which keeps its points and can be used further.
    EXPECT_EQ(list[0].points, working.points);
    ExpectOwnColor(list[0], 20);
    EXPECT_EQ(list[1].points.capacity(), 0u);

    working.ShrinkToFit();
    EXPECT_EQ(working.points.capacity(), 13u);
    ExpectOwnColor(working, 20);
}

// Reallocation moves or copies every record; each colour must follow into its new home.
TEST(StrokePathTest, ColoursSurviveGrowthOfLargeLists) {
    std::vector<StrokePath> list;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        AppendStrokePath(list, MakePath(i, i % 5, static_cast<unsigned char>(i)));
    std::vector<StrokePath> copied = list;
    // Inserting at the front shifts the whole list by one, so path i is then found at i + 1 and
    // each colour has moved once more.
    copied.insert(copied.begin(), MakePath(-1, 1, 0));
    for (int i = 0; i < n; ++i) {
        const unsigned char tag = static_cast<unsigned char>(i);
        ExpectOwnColor(list[std::size_t(i)], tag);
        ExpectOwnColor(copied[std::size_t(i) + 1], tag);
        ASSERT_EQ(list[std::size_t(i)].width, double(i));
    }
}

// Plain reference of the shuffle: one draw over the whole range per position.
std::vector<int> ReferenceShuffle(int n, int seed) {
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    RandomGenerator random(seed);
    // Position p may swap with any index, earlier ones included. Drawing only from p onwards would
    // use up the generator in the same steps but give other orders.
    for (int p = 0; p < n; ++p)
        std::swap(order[std::size_t(p)], order[std::size_t(random.NextInt(n))]);
    return order;
}

// Point count and colour both follow from the label, so a path whose parts were mixed with
// another's can be recognised. Label 90 has 90 % 4 + 1 = 3 points and the tag 270 - 256 = 14.
std::vector<StrokePath> Labelled(int n) {
    std::vector<StrokePath> paths;
    for (int i = 0; i < n; ++i)
        paths.push_back(MakePath(i, i % 4 + 1, static_cast<unsigned char>(i * 3)));
    return paths;
}

std::vector<int> Labels(const std::vector<StrokePath>& paths) {
    std::vector<int> labels;
    for (const StrokePath& p : paths)
        labels.push_back(int(p.width));
    return labels;
}

TEST(StrokePathOrderTest, ShuffleFollowsTheSeededSchemeAndMovesPathsWhole) {
    for (int n : {0, 1, 2, 17, 100}) {
        for (int seed : {0, 1, 5, -77, 123456}) {
            std::vector<StrokePath> paths = Labelled(n);
            ShuffleStrokePaths(paths.begin(), paths.end(), seed);
            EXPECT_EQ(Labels(paths), ReferenceShuffle(n, seed)) << n << " " << seed;
            for (const StrokePath& p : paths) {
                const int label = int(p.width);
                EXPECT_EQ(p.points.size(), std::size_t(label % 4 + 1));
                ExpectOwnColor(p, static_cast<unsigned char>(label * 3));
            }
        }
    }
}

TEST(StrokePathOrderTest, ShuffleTouchesOnlyItsRangeAndSeedsGiveIndependentOrders) {
    std::vector<StrokePath> paths = Labelled(40);
    ShuffleStrokePaths(paths.begin() + 10, paths.begin() + 30, 9);
    const std::vector<int> labels = Labels(paths);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(labels[std::size_t(i)], i);
        EXPECT_EQ(labels[std::size_t(i) + 30], i + 30);
    }
    std::vector<int> middle(labels.begin() + 10, labels.begin() + 30);
    // The order depends on the length of the range and the seed, not on where the range begins:
    // shuffling 20 integers and adding the offset 10 gives the expected labels.
    std::vector<int> expected = ReferenceShuffle(20, 9);
    for (int& v : expected)
        v += 10;
    EXPECT_EQ(middle, expected);

    std::vector<StrokePath> a = Labelled(40), b = Labelled(40);
    ShuffleStrokePaths(a.begin(), a.end(), 1);
    ShuffleStrokePaths(b.begin(), b.end(), 2);
    EXPECT_NE(Labels(a), Labels(b));
}

TEST(StrokePathOrderTest, SortPutsMorePointsFirstAndKeepsTies) {
    struct Case {
        std::vector<int> counts;
        std::vector<int> expectedLabels;  // labels are the original positions
    };
    // In the third row the path with 9 points, label 4, comes first; the three with 4 points keep
    // their order 0, 1, 3, and label 2 with one point is last.
    const Case cases[] = {
        {{}, {}},
        {{7, 3, 12}, {2, 0, 1}},
        {{4, 4, 1, 4, 9}, {4, 0, 1, 3, 2}},
        {{0, 1, 0}, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        std::vector<StrokePath> paths;
        for (std::size_t i = 0; i < c.counts.size(); ++i)
            paths.push_back(MakePath(double(i), c.counts[i], static_cast<unsigned char>(i)));
        SortStrokePathsByPointCount(paths);
        EXPECT_EQ(Labels(paths), c.expectedLabels);
        for (const StrokePath& p : paths)
            ExpectOwnColor(p, static_cast<unsigned char>(int(p.width)));
    }
}

}  // namespace
}  // namespace pigmora
