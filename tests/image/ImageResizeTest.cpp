/*
 * Checks image scaling that is split into tiles against plain unsplit resampling, and checks the
 * parts that the split is built from. One group calls the parallel scaler end to end with 8-bit
 * and 16-bit channels, empty destinations and unsupported channel sizes. Another builds the tile
 * list itself and inspects the geometry and shared pixels of each tile, and the last feeds tile
 * result codes one by one through the reducer. Result codes start at 5 before a scaler call, so a
 * 0 or -1 afterwards must have been written by it.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "image/ImageImpl.h"
#include "image/ImageResize.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

template <typename T>
class ScaleParallelTest : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(ScaleParallelTest, ChannelTypes);

TYPED_TEST(ScaleParallelTest, AnyTileCountGivesTheWholeImageTentScale) {
    using T = TypeParam;
    struct Case {
        const char* name;
        Rect source, dest, destExtent;
    } cases[] = {
        {"reduction", Rect(0, 0, 97, 61), Rect(0, 0, 40, 26), Rect(0, 0, 40, 26)},
        {"enlargement", Rect(0, 0, 20, 15), Rect(0, 0, 53, 41), Rect(0, 0, 53, 41)},
        // A preview buffer showing only part of the zoomed image.
        {"part of the destination", Rect(0, 0, 96, 60), Rect(8, 4, 48, 30), Rect(0, 0, 48, 30)},
    };
    const int bytes = int(sizeof(T));
    int seed = 1;
    for (const Case& c : cases) {
        for (const PixelFormat& format : {PixelFormat::RGB(), PixelFormat::RGBA()}) {
            const auto source = test::MakeNoise<T>(format, c.source, seed++);
            Image<T> whole(format, c.dest);
            // The reference is one pass over the whole destination with the tent. Tiled output has
            // to equal it exactly, so a tile must take its sample positions from destExtent rather
            // than from its own corner, or seams would appear at tile borders.
            whole.ResampleFrom(*source, c.source, c.destExtent, 1);
            for (int maxTiles : {1, 2, 3, 7, 16}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(maxTiles) + " tiles, " +
                             std::to_string(format.totalChannels) + " channels");
                Image<T> dest(format, c.dest);
                // Pixels that no tile writes keep this 7 and show up as differences from the
                // reference.
                dest.Fill(T(7));
                KVResult result = 5;
                // `extra` is never read: the tiles always use the tent.
                ImageResize::ScaleParallel(result, dest.buffer, source->buffer, bytes, format,
                                           c.source, c.destExtent, 3, maxTiles);
                EXPECT_EQ(result.Code(), 0);
                EXPECT_TRUE(test::SamePixels(whole, dest));
            }
        }
    }
}

TEST(ScaleParallel, EmptyDestinationSucceedsWithoutTiles) {
    const auto source = test::MakeNoise<unsigned char>(PixelFormat::RGB(), Rect(0, 0, 10, 10), 2);
    // Zero width, zero height and a default rectangle each count as empty; having nothing to do is
    // a success, not an error.
    for (const Rect& empty : {Rect(0, 0, 0, 10), Rect(0, 0, 10, 0), Rect()}) {
        Image<unsigned char> dest(PixelFormat::RGB(), empty);
        KVResult result = 5;
        ImageResize::ScaleParallel(result, dest.buffer, source->buffer, 1, PixelFormat::RGB(),
                                   source->GetRect(), Rect(0, 0, 5, 5), 1, 4);
        EXPECT_EQ(result.Code(), 0);

        ImageResize::ScaleTileList<unsigned char> tiles;
        // Asks the builder directly too, because a 0 from the scaler would not reveal tiles that
        // were built with nothing in them.
        ImageResize::BuildScaleTiles<unsigned char>(
            tiles, std::make_shared<Image<unsigned char>>(PixelFormat::RGB(), empty), source,
            source->GetRect(), Rect(0, 0, 5, 5), 1, 4);
        EXPECT_TRUE(tiles.empty());
    }
}

TEST(ScaleParallel, OtherChannelSizesFailWithoutWriting) {
    // These values lie on both sides of the supported 1 and 2 bytes. The buffers really hold 8-bit
    // channels; just the size argument is varied.
    for (int bytes : {0, 3, 4}) {
        const auto source =
            test::MakeNoise<unsigned char>(PixelFormat::RGB(), Rect(0, 0, 20, 20), 3);
        Image<unsigned char> dest(PixelFormat::RGB(), Rect(0, 0, 10, 10));
        dest.Fill(7);
        const auto untouched = test::MakeImage<unsigned char>(PixelFormat::RGB(), dest.GetRect(),
                                                              [](int, int, int) { return 7; });
        KVResult result = 5;
        // The code comes back both as the return value and in the result parameter, and both must
        // agree.
        EXPECT_EQ(
            ImageResize::ScaleParallel(result, dest.buffer, source->buffer, bytes,
                                       PixelFormat::RGB(), source->GetRect(), dest.GetRect(), 1, 4)
                .Code(),
            -1);
        EXPECT_EQ(result.Code(), -1) << bytes << " bytes";
        EXPECT_TRUE(test::SamePixels(dest, *untouched)) << bytes << " bytes";
    }
}

// Tiles may run at the same time without locks only if they never share a destination pixel, and
// the image is complete only if none is left out. Counting the writes each pixel would get checks
// both at once.
TEST(ImageResize, TilesAreViewsThatCoverTheDestinationOnce) {
    struct Case {
        Rect dest;
        int maxTiles;
    } cases[] = {
        {Rect(0, 0, 100, 60), 1},
        {Rect(0, 0, 100, 60), 2},
        {Rect(0, 0, 100, 60), 7},
        {Rect(0, 0, 100, 60), 16},
        {Rect(5, 7, 45, 19), 7},
        // Fewer pixel columns than cells: overlapping tiles would race on the same pixels.
        {Rect(0, 0, 3, 2), 16},
        {Rect(0, 0, 1, 9), 4},
    };
    const auto source = test::MakeNoise<unsigned char>(PixelFormat::RGBA(), Rect(0, 0, 8, 8), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dest.Width()) + "x" + std::to_string(c.dest.Height()) +
                     " into " + std::to_string(c.maxTiles));
        auto dest = std::make_shared<Image<unsigned char>>(PixelFormat::RGBA(), c.dest);
        ImageResize::ScaleTileList<unsigned char> tiles;
        ImageResize::BuildScaleTiles<unsigned char>(tiles, dest, source, Rect(0, 0, 8, 8),
                                                    Rect(0, 0, 30, 30), 2, c.maxTiles);
        ASSERT_FALSE(tiles.empty());
        // maxTiles is an upper limit, not a promise: a 3x2 destination has six pixels, so it can't
        // fill 16 non-empty, disjoint tiles.
        EXPECT_LE(int(tiles.size()), c.maxTiles);
        std::vector<int> covered(std::size_t(c.dest.Width() * c.dest.Height()), 0);
        for (const auto& tile : tiles) {
            const Rect& r = tile->dest->GetRect();
            ASSERT_FALSE(r.IsEmpty());
            // Must stop the test on failure, since the counter index below is valid just for
            // pixels inside the destination.
            ASSERT_TRUE(r.IsInside(c.dest));
            EXPECT_FALSE(tile->dest->buffer.ownsData);
            // Tile rectangles use the parent's coordinates, so the first tile pixel is the
            // parent's pixel at the same x and y. Keeping the parent's row step makes the next
            // tile row land on the next parent row.
            EXPECT_EQ(tile->dest->Data(), dest->PixelPointer(r.x0, r.y0));
            EXPECT_EQ(tile->dest->rowStep, dest->rowStep);
            EXPECT_EQ(tile->dest->format, dest->format);
            EXPECT_EQ(tile->source, source);
            EXPECT_EQ(tile->sourceRect, Rect(0, 0, 8, 8));
            EXPECT_EQ(tile->destRect, Rect(0, 0, 30, 30));
            EXPECT_EQ(tile->kernel, 2);
            for (int y = r.y0; y < r.y1; ++y) {
                for (int x = r.x0; x < r.x1; ++x) {
                    // Counters start at the destination's corner. For Rect(5, 7, 45, 19), 40
                    // pixels wide, pixel (6, 8) gives 1 * 40 + 1 = 41.
                    ++covered[std::size_t((y - c.dest.y0) * c.dest.Width() + x - c.dest.x0)];
                }
            }
        }
        for (std::size_t i = 0; i < covered.size(); ++i)
            ASSERT_EQ(covered[i], 1) << "pixel " << i;
    }
}

// The reducer folds one tile code at a time into the running result. A 1 is stored as -1, -1 and
// -108 are stored as they are, and other codes leave the result alone. So {-108, 1} ends at -1,
// and the 0 in {1, 0} does not clear the earlier failure.
TEST(ImageResize, ReductionKeepsTheLastFailureToFinish) {
    struct Case {
        std::vector<int> tiles;
        int reduced;
    } cases[] = {
        {{}, 0},
        {{0, 0, 0}, 0},
        {{0, -108, 0}, -108},
        {{-108, -1}, -1},
        {{-1, -108}, -108},
        {{-108, 1}, -1},
        {{1, 0}, -1},
        // Codes the tiles never produce are not failures.
        {{5, -12100, 0}, 0},
        {{-1, 7}, -1},
    };
    for (const Case& c : cases) {
        KVResult accumulated;
        for (int tile : c.tiles)
            ReduceScaleResult(accumulated, KVResult(tile));
        EXPECT_EQ(accumulated.Code(), c.reduced) << ::testing::PrintToString(c.tiles);
    }
}

}  // namespace
}  // namespace pigmora
