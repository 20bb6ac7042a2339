/*
 * Checks that the image iterators visit pixels by row or by column, in image coordinates, and
 * report progress as each line is finished. Every walk has the same shape: Begin or BeginInRect,
 * then IsValid before each access, then Next. Rects exclude their right and bottom edges, which
 * fixes the expected counts and last positions. The walks cover whole images, tiles that share a
 * larger image's pixels, bare rects and empty rects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/ImageIterators.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

// Keeps the fractions in order of arrival, so a missing, repeated or extra report shows up in the
// list.
class RecordingSink : public ProgressUpdateSink {
public:
    void Update(double fraction) override { values.push_back(fraction); }
    std::vector<double> values;
};

TEST(ImageIterators, ReportProgressOncePerLine) {
    // Three pixels wide and two high, so a row walk reports twice and a column walk three times.
    Image<unsigned char> image(PixelFormat::RGB(), Rect(0, 0, 3, 2));
    {
        RecordingSink sink;
        Image<unsigned char>::LeftToRightTopToBottomIterator it(image);
        int visited = 0;
        for (it.Begin(&sink); it.IsValid(); it.Next())
            ++visited;
        EXPECT_EQ(visited, 6);
        EXPECT_EQ(sink.values, (std::vector<double>{0.5, 1.0}));
    }
    {
        RecordingSink sink;
        Image<unsigned char>::TopToBottomLeftToRightIterator it(image);
        for (it.Begin(&sink); it.IsValid(); it.Next()) {
        }
        ASSERT_EQ(sink.values.size(), 3u);
        EXPECT_DOUBLE_EQ(sink.values[0], 1.0 / 3);
        EXPECT_DOUBLE_EQ(sink.values[1], 2.0 / 3);
        // Compared exactly, unlike the thirds before it: the last report must be 1.0 with no
        // rounding error.
        EXPECT_EQ(sink.values[2], 1.0);
    }
    {
        RecordingSink sink;
        Image<unsigned char> square(PixelFormat::RGB(), Rect(0, 0, 4, 4));
        Image<unsigned char>::LeftToRightTopToBottomConstIterator it(square);
        // The range 0.2 to 0.4 over four rows gives steps of 0.05. The first report follows the
        // first finished row, so it is 0.25 and not 0.2.
        for (it.Begin(&sink, 0.2, 0.4); it.IsValid(); it.Next()) {
        }
        ASSERT_EQ(sink.values.size(), 4u);
        const double expected[] = {0.25, 0.3, 0.35, 0.4};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(sink.values[i], expected[i], 1e-12);
    }
}

// Covers zero width, zero height, a default rect and one with its edges reversed. Each walk must
// be invalid straight after it begins, since a caller's loop would otherwise touch a pixel, and
// not even a final 1.0 may be reported.
TEST(ImageIterators, EmptyRectWalksNothing) {
    Image<unsigned char> image(PixelFormat::RGB(), Rect(0, 0, 3, 3));
    RecordingSink sink;
    Image<unsigned char>::LeftToRightTopToBottomIterator a(image);
    a.BeginInRect(Rect(1, 1, 1, 3), &sink);
    EXPECT_FALSE(a.IsValid());
    Image<unsigned char>::TopToBottomLeftToRightIterator b(image);
    b.BeginInRect(Rect(1, 1, 2, 1), &sink);
    EXPECT_FALSE(b.IsValid());
    Image<unsigned char>::LeftToRightTopToBottomConstIterator c(image);
    c.BeginInRect(Rect(), &sink);
    EXPECT_FALSE(c.IsValid());
    RectIteratorLeftToRightTopToBottom d;
    d.BeginInRect(Rect(4, 4, 2, 2), &sink);
    EXPECT_FALSE(d.IsValid());
    EXPECT_TRUE(sink.values.empty());
}

// Walks a tile of a larger image (rows longer than the tile) that does not start at (0, 0)
// and checks the order, the positions and the pixels visited.
template <typename T>
void CheckTileWalk() {
    const Rect whole(-2, 3, 9, 10);
    auto image = test::MakeImage<T>(PixelFormat::RGBA(), whole, [](int x, int y, int c) {
        // Gives each position its own value: the first two terms stay within 0..166. The channel
        // term can exceed a byte, so the check below casts as well: channel 2 at (1, 5) is 48 + 2
        // + 400 = 450, which is 194 as unsigned char.
        return (x + 2) * 16 + (y - 3) + c * 200;
    });
    Image<T> tile = image->View(Rect(1, 5, 4, 8));
    std::vector<std::pair<int, int>> rowOrder, columnOrder;
    typename Image<T>::LeftToRightTopToBottomIterator lr(tile);
    for (lr.Begin(nullptr); lr.IsValid(); lr.Next()) {
        EXPECT_EQ(lr.IsAtRowStart(), lr.X() == 1);
        EXPECT_EQ(lr.Current()[2], T((lr.X() + 2) * 16 + (lr.Y() - 3) + 400));
        rowOrder.push_back({lr.X(), lr.Y()});
        // Marks the visited pixel in channel 3 only, so the column walk below still finds channel
        // 0 as it was filled.
        lr.Current()[3] = T(1);
    }
    typename Image<T>::TopToBottomLeftToRightIterator tb(tile);
    for (tb.Begin(nullptr); tb.IsValid(); tb.Next()) {
        // For a column walk the start of a line is the top of a column, so the test is on Y.
        EXPECT_EQ(tb.IsAtRowStart(), tb.Y() == 5);
        EXPECT_EQ(tb.Current()[0], T((tb.X() + 2) * 16 + (tb.Y() - 3)));
        columnOrder.push_back({tb.X(), tb.Y()});
    }
    ASSERT_EQ(rowOrder.size(), 9u);
    ASSERT_EQ(columnOrder.size(), 9u);
    EXPECT_EQ(rowOrder.front(), std::make_pair(1, 5));
    EXPECT_EQ(rowOrder[1], std::make_pair(2, 5));
    EXPECT_EQ(columnOrder[1], std::make_pair(1, 6));
    EXPECT_EQ(rowOrder.back(), std::make_pair(3, 7));
    // Only the tile's pixels were written.
    int written = 0;
    for (int y = whole.y0; y < whole.y1; ++y) {
        // The fill never produces a 1 in channel 3: its values run from 600 to 766, or 88 to 254
        // as bytes. The count therefore finds only pixels marked through the tile.
        for (int x = whole.x0; x < whole.x1; ++x)
            written += image->PixelPointer(x, y)[3] == T(1);
    }
    EXPECT_EQ(written, 9);
}

TEST(ImageIterators, WalkTilesInImageCoordinates) {
    CheckTileWalk<unsigned char>();
    CheckTileWalk<unsigned short>();
    CheckTileWalk<float>();
}

TEST(ImageIterators, SingleChannelAndRectWalks) {
    SingleChannelImage<float> weights(Rect(2, 2, 5, 4));
    SingleChannelImage<float>::LeftToRightTopToBottomIterator it(weights);
    int n = 0;
    for (it.Begin(nullptr); it.IsValid(); it.Next())
        *it.Current() = float(n++);
    EXPECT_EQ(n, 6);
    // The six pixels are numbered 0 to 5 by row, so the last one, (4, 3), holds 5. X = 5 is
    // already outside.
    EXPECT_EQ(weights.ValueAt(4, 3), 5.0f);
    EXPECT_EQ(weights.ValueAt(5, 3), 0.0f) << "outside value";

    RecordingSink sink;
    SingleChannelImage<float>::LeftToRightTopToBottomConstIterator cit(weights);
    float sum = 0;
    for (cit.Begin(&sink); cit.IsValid(); cit.Next())
        sum += *cit.Current();
    EXPECT_EQ(sum, 15.0f);
    EXPECT_EQ(sink.values.back(), 1.0);

    RectIteratorLeftToRightTopToBottom points;
    std::vector<std::pair<int, int>> seen;
    // This iterator has no image behind it and yields coordinates only. The rect starts at a
    // negative X to show that positions are not shifted to zero.
    for (points.BeginInRect(Rect(-1, 0, 1, 2), nullptr); points.IsValid(); points.Next()) {
        seen.push_back({points.X(), points.Y()});
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{-1, 0}, {0, 0}, {-1, 1}, {0, 1}}));
}

TEST(ImageIterators, InterfaceServesEitherOrder) {
    Image<unsigned char> image(PixelFormat::SingleChannel(), Rect(0, 0, 2, 2));
    Image<unsigned char>::LeftToRightTopToBottomIterator lr(image);
    Image<unsigned char>::TopToBottomLeftToRightIterator tb(image);
    // Takes the common interface, so the same loop numbers pixels in whichever order the iterator
    // walks. At (0, 1) the row walk has already passed two pixels and writes 2; the column walk
    // has passed one and overwrites it with 1.
    auto number = [](Image<unsigned char>::IteratorInterface& it) {
        unsigned char n = 0;
        for (it.Begin(nullptr); it.IsValid(); it.Next())
            it.Current()[0] = n++;
    };
    number(lr);
    EXPECT_EQ(image.PixelPointer(0, 1)[0], 2);
    number(tb);
    EXPECT_EQ(image.PixelPointer(0, 1)[0], 1);
}

}  // namespace
}  // namespace pigmora
