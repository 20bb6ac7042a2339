/*
 * Checks the adapter that stands in for a host application: it keeps files under integer IDs, each
 * with its own parameters, and serves pixels, masks and colours. Adding a file only lists its
 * path; the file is read when it is made current or loaded, and one that cannot be read then
 * leaves the list. The pixel tests therefore call AddFiles and SetCurrentImage first, while
 * colours and masks need no image. Changes to the list are announced by signals, which the tests
 * record with spies.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <array>
#include <cstring>

#include "app/StandaloneHostAdapter.h"
#include "imageio/ImageIO.h"
#include "tests/app/AppTestSupport.h"
#include "tests/imageio/ImageFileFixtures.h"

namespace pigmora {
namespace {

using test::DialogCloser;

class StandaloneHostAdapterTest : public ::testing::Test {
protected:
    QString P(const QString& name) const { return dir_.path() + "/" + name; }
    // A 9 × 6 JPEG with distinct samples, a 16-bit TIFF and a file that is no image.
    void SetUp() override {
        test::JpegOptions jpeg;
        jpeg.width = 9;
        jpeg.height = 6;
        test::WriteJpegFile(P("small.jpg"), jpeg);
        test::TiffOptions tiff;
        tiff.width = 8;
        tiff.height = 6;
        tiff.bitsPerSample = 16;
        // x * 6 + y numbers the pixels from 0 to 47, so each sample is distinct and the largest,
        // 47 * 1000 + 2 = 47002, fits in 16 bits.
        tiff.sample = [](int x, int y, int c) { return std::uint32_t((x * 6 + y) * 1000 + c); };
        test::WriteTiffFile(P("deep.tif"), tiff);
        test::WriteBytes(P("broken.jpg"), "this is not a JPEG");
    }
    QTemporaryDir dir_;
};

TEST_F(StandaloneHostAdapterTest, IdsAreHandedOutInOrderAndNeverReused) {
    StandaloneHostAdapter adapter;
    QSignalSpy added(&adapter, &IHostAdapter::FilesAdded);
    QSignalSpy removed(&adapter, &IHostAdapter::FilesRemoved);
    // The fixture makes none of these files, which works because adding does not open them.
    adapter.AddFiles({"a.jpg", "c.jpg"});
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].value<QList<int>>(), (QList<int>{0, 1}));
    EXPECT_TRUE(adapter.HasMultipleImages());
    // The unknown ID 7 is passed over and left out of the announcement.
    adapter.RemoveImages({0, 7});
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][0].value<QList<int>>(), QList<int>{0});
    adapter.RemoveImages({7});
    EXPECT_EQ(removed.count(), 1) << "nothing removed, nothing announced";
    // The new file gets ID 2, although 0 is free again.
    adapter.AddFiles({"b.jpg"});
    EXPECT_EQ(adapter.GetImageIDs(), (QList<int>{1, 2}));
    // Unlike a removal without effect, adding nothing is announced, with an empty list.
    adapter.AddFiles({});
    EXPECT_EQ(added.count(), 3);
    EXPECT_EQ(added[2][0].value<QList<int>>(), QList<int>{});
    EXPECT_FALSE(adapter.HasMultipleImages() && adapter.GetImageCount() != 2);

    ParameterMap p;
    p.insert(1, 5);
    adapter.SetImageParameters(1, p);
    EXPECT_EQ(adapter.GetImageParameters(1), p);
    EXPECT_TRUE(adapter.GetImageParameters(2).isEmpty()) << "its own parameters";
    // An unknown ID gives neutral answers: an empty path and seed 0. A failed switch to it leaves
    // -1, which means no current image.
    EXPECT_EQ(adapter.GetImagePath(9), "");
    EXPECT_EQ(adapter.GetImageSeed(9), 0);
    EXPECT_GE(adapter.GetImageSeed(1), 0);
    EXPECT_FALSE(adapter.SetCurrentImage(9, true));
    EXPECT_EQ(adapter.GetCurrentImage(), -1);

    // A file already open, however spelt, is announced under its own ID and not added again.
    adapter.AddFiles({"b.jpg", "./c.jpg", "d.jpg", "d.jpg"});
    // Four paths give three IDs: "b.jpg" is 2, "./c.jpg" is the open "c.jpg" with 1, "d.jpg" is
    // new with 3, and its repeat is not announced twice.
    EXPECT_EQ(added.last()[0].value<QList<int>>(), (QList<int>{2, 1, 3}));
    EXPECT_EQ(adapter.GetImageIDs(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(adapter.GetImageParameters(1), p) << "the open one keeps its parameters";
}

TEST_F(StandaloneHostAdapterTest, ColoursAndMasks) {
    StandaloneHostAdapter adapter;
    struct Case {
        int from, to;
        std::array<short, 4> in, expected;
    } cases[] = {
        {0, 4, {10, 20, 31, 0}, {20, 20, 20, 20}},
        {2, 0, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {2, 0, {0, 255, 255, 255}, {0, 255, 255, 255}},
        {2, 0, {255, 255, 255, 0}, {0, 0, 0, 255}},
        {1, 0, {1, 2, 3, 4}, {-7, -7, -7, -7}},
        {3, 3, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // No conversion in the table yields -7, so finding it afterwards for the pair 1 to 0 shows
        // that an unsupported pair leaves the output alone. In the first case 20 is the mean of
        // 10, 20 and 31, cut to a whole number.
        std::array<short, 4> out{-7, -7, -7, -7};
        adapter.ConvertColor(c.from, c.in.data(), c.to, out.data());
        EXPECT_EQ(out, c.expected) << c.from << " to " << c.to;
    }
    int space = 3;
    short fg[4] = {0, 0, 0, 9};
    adapter.GetForegroundColor(space, fg);
    EXPECT_EQ(fg[0], 170);
    EXPECT_EQ(fg[2], 170);
    // The fourth channel is not written, so the caller's 9 stays.
    EXPECT_EQ(fg[3], 9);
    adapter.GetBackgroundColor(space, fg);
    EXPECT_EQ(fg[1], 85);

    // The buffer decides what is filled, not the rectangle asked for: that one is a single pixel
    // outside the buffer, yet all 5 × 3 samples are set. The full value is 32768 in 16 bits and
    // 255 in 8.
    KVImageBuffer mask16(Rect(2, 3, 7, 6), 2, 1);
    ASSERT_EQ(adapter.ReadMask(Rect(0, 0, 1, 1), mask16), KVResult::Success);
    for (int y = 3; y < 6; ++y)
        for (int x = 2; x < 7; ++x)
            EXPECT_EQ(*reinterpret_cast<unsigned short*>(mask16.PixelAddress(x, y)), 32768);
    KVImageBuffer mask8(Rect(0, 0, 3, 2), 1, 1);
    EXPECT_EQ(adapter.ReadMask(Rect(), mask8), KVResult::Success);
    EXPECT_EQ(*mask8.PixelAddress(2, 1), 255);
}

TEST_F(StandaloneHostAdapterTest, AFileThatCannotBeReadIsRemovedAndTheCurrentImageStays) {
    // Collects the texts of the messages that failed loads put up, so it has to exist before the
    // first such load.
    DialogCloser closer;
    StandaloneHostAdapter adapter;
    adapter.AddFiles({P("small.jpg"), P("broken.jpg")});
    ASSERT_TRUE(adapter.SetCurrentImage(0, true));
    EXPECT_EQ(adapter.GetCurrentImageName(), "small.jpg");
    EXPECT_EQ(adapter.GetImageRect(), Rect(0, 0, 9, 6));
    QSignalSpy removed(&adapter, &IHostAdapter::FilesRemoved);
    EXPECT_FALSE(adapter.SetCurrentImage(1, true));
    EXPECT_EQ(removed.count(), 1);
    // The old image and its ID must survive a failed switch, so neither may be given up before the
    // new file has been read.
    EXPECT_EQ(adapter.GetCurrentImage(), 0);
    EXPECT_EQ(adapter.GetImageRect(), Rect(0, 0, 9, 6));
    ASSERT_EQ(closer.texts.size(), 1);
    EXPECT_TRUE(closer.texts[0].startsWith("Unable to load '" + P("broken.jpg") + "': "));

    // A removed current image is still the current one.
    adapter.RemoveImages({0});
    EXPECT_EQ(adapter.GetCurrentImage(), 0);

    // The failed load above took this path off the list, so it counts as a new file and gets ID 2.
    adapter.AddFiles({P("broken.jpg")});
    // Gray differs from the RGB of a loaded photo, so a format written in spite of the failure
    // would show.
    PixelFormat format(kColorSpaceGray, 1, false);
    EXPECT_EQ(adapter.LoadImage(2, format), nullptr);
    EXPECT_EQ(format.colorSpace, kColorSpaceGray) << "format untouched on failure";
    EXPECT_TRUE(adapter.GetImageIDs().isEmpty());
}

TEST_F(StandaloneHostAdapterTest, PixelReadsOfAnEightBitFile) {
    StandaloneHostAdapter adapter;
    adapter.AddFiles({P("small.jpg")});
    ASSERT_TRUE(adapter.SetCurrentImage(0, true));
    // A reference to the reader's own pixels, good only while this image stays current.
    const KVImageBuffer& loaded = *adapter.CurrentReader()->image;
    EXPECT_EQ(adapter.GetBytesPerChannel(), 1);
    EXPECT_EQ(adapter.GetPixelFormat(nullptr), PixelFormat::RGB());

    KVImageBuffer window(Rect(5, 2, 12, 4), 1, 3);
    // The value 1 marks bytes that the read did not touch.
    std::memset(window.data, 1, std::size_t(window.rowBytes) * 2);
    ASSERT_EQ(adapter.ReadInputPixels(window), KVResult::Success);
    // The window spans x from 5 to 11 but the image ends at 8, so 4 pixels of 3 bytes are copied
    // in each row.
    EXPECT_EQ(std::memcmp(window.PixelAddress(5, 3), loaded.PixelAddress(5, 3), 4 * 3), 0);
    EXPECT_EQ(window.PixelAddress(10, 2)[0], 1) << "outside the image stays";

    KVImageBuffer same(Rect(0, 0, 9, 6), 1, 3);
    // At the image's own size nothing may be resampled: each row of 9 * 3 = 27 bytes must match
    // exactly. Rows are compared one by one because a row may be padded.
    ASSERT_EQ(adapter.ReadScaledInputPixels(same, IntPoint(9, 6)), KVResult::Success);
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(std::memcmp(same.PixelAddress(0, y), loaded.PixelAddress(0, y), 27), 0);

    KVImageBuffer deep(Rect(0, 0, 9, 6), 2, 3);
    // Samples of 8 bits are not widened: a 16-bit buffer is refused, scaled or not.
    EXPECT_EQ(adapter.ReadInputPixels(deep), KVResult::Error);
    EXPECT_EQ(adapter.ReadScaledInputPixels(deep, IntPoint(4, 3)), KVResult::Error);

    Image<unsigned char> half(PixelFormat::RGB(), Rect(0, 0, 4, 3));
    EXPECT_EQ(adapter.ReadPyramidPixels(half, IntPoint(4, 3), true), KVResult::Success);
    Image<unsigned char> empty(PixelFormat::RGB(), Rect(0, 0, 0, 0));
    // An empty target has nothing to fill and counts as success.
    EXPECT_EQ(adapter.ReadPyramidPixels(empty, IntPoint(4, 3), true), KVResult::Success);

    // The rendered pixels go into the reader's output image.
    KVImageBuffer rendered(Rect(0, 0, 9, 6), 1, 3);
    std::memset(rendered.data, 200, std::size_t(rendered.rowBytes) * 6);
    ASSERT_EQ(adapter.WriteOutputPixels(rendered), KVResult::Success);
    ASSERT_TRUE(adapter.CurrentReader()->outputImage);
    // The last channel of the last pixel shows that the copy reached the end of the buffer.
    EXPECT_EQ(adapter.CurrentReader()->outputImage->PixelAddress(8, 5)[2], 200);
}

TEST_F(StandaloneHostAdapterTest, ASixteenBitFileIsReducedForEightBitReads) {
    StandaloneHostAdapter adapter;
    adapter.AddFiles({P("deep.tif")});
    ASSERT_TRUE(adapter.SetCurrentImage(0, true));
    EXPECT_EQ(adapter.GetBytesPerChannel(), 2);
    const KVImageBuffer& loaded = *adapter.CurrentReader()->image;
    auto sample = [&](int x, int y, int c) {
        // PixelAddress gives bytes, so the cast is needed to index whole 16-bit samples by
        // channel.
        return reinterpret_cast<const unsigned short*>(loaded.PixelAddress(x, y))[c];
    };
    // Full scale is 32768 here, not 65535: (32768 * 255 + 16384) >> 15 is 255. The 16384 is half a
    // step and makes the shift round to nearest.
    KVImageBuffer eight(Rect(0, 0, 8, 6), 1, 3);
    ASSERT_EQ(adapter.ReadInputPixels(eight), KVResult::Success);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(eight.PixelAddress(7, 5)[c], (sample(7, 5, c) * 255 + 16384) >> 15);

    // Half size: the 8-bit conversion, then the scale, equals scaling the converted image.
    KVImageBuffer half(Rect(0, 0, 4, 3), 1, 3);
    ASSERT_EQ(adapter.ReadScaledInputPixels(half, IntPoint(4, 3)), KVResult::Success);
    // The expected result starts from the pixels already reduced to 8 bits. Scaling the 16-bit
    // samples first would round at another point and could differ in single bytes.
    Image<unsigned char> full(PixelFormat::RGB(), eight);
    Image<unsigned char> expected(PixelFormat::RGB(), Rect(0, 0, 4, 3));
    expected.ResampleFrom(full, Rect(0, 0, 8, 6), Rect(0, 0, 4, 3), 1);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(half.PixelAddress(0, y), expected.PixelPointer(0, y), 12), 0) << y;
}

}  // namespace
}  // namespace pigmora
