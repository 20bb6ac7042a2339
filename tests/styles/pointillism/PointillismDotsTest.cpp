#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <array>
#include <cmath>
#include <limits>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "imageops/ColorJitter.h"
#include "styles/pointillism/PointillismDots.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestProgress.h"

namespace pigmora {
namespace {

// An RGB image of grey a left of x = edge and a + step[c] from there on.
std::shared_ptr<Image<unsigned char>> TwoColours(int edge, int a, std::array<int, 3> step) {
    return test::MakeImage<unsigned char>(
        PixelFormat::RGB(), Rect(0, 0, 40, 20),
        [=](int x, int, int c) { return x < edge ? a : a + step[std::size_t(c)]; });
}

StrokeRecord DotAt(const Image<unsigned char>& color, float x, float y, float size) {
    StrokeRecord d;
    d.x = x;
    d.y = y;
    d.size = size;
    d.dx = 1.0f;
    d.dy = 0.0f;
    d.color.format = color.format;
    const unsigned char* c = color.PixelPointer(int(x), int(y));
    for (int i = 0; i < color.format.totalChannels; ++i)
        d.color[i] = c[i];
    return d;
}

TEST(TraceDotExtent, RunsUntilTheColourDiffersByMoreThan51) {
    // Steps of one pixel (length 16 over size 8) from x = 10 towards an edge at x = 20: the
    // step onto the edge ends the trace when the colour differs by more than 51 in RMS.
    const struct {
        std::array<int, 3> step;
        float dx;  // the reach
    } cases[] = {
        {{51, 51, 52}, 10.0f},     // RMS 51.3: stops on the edge
        {{51, 51, 50}, 16.0f},     // RMS 50.7 is close enough: the whole length
        {{-90, -90, -90}, 10.0f},  // darker counts alike
        {{0, 0, 155}, 10.0f},      // one channel alone: RMS 89.5
    };
    for (const auto& c : cases) {
        const auto image = TwoColours(20, 100, c.step);
        StrokeRecord dot = DotAt(*image, 10.0f, 5.0f, 8.0f);
        TraceDotExtent(dot, *image, 16.0f);
        EXPECT_FLOAT_EQ(dot.dx, c.dx) << c.step[2];
        EXPECT_FLOAT_EQ(dot.dy, 0.0f);
        EXPECT_FLOAT_EQ(dot.x, 9.0f) << "longer than the dot: one step back";
        EXPECT_FLOAT_EQ(dot.y, 5.0f);
    }
}

TEST(TraceDotExtent, AShortReachOrACentreOutsideKeepsTheCentre) {
    const auto image = TwoColours(14, 100, {150, 150, 150});
    StrokeRecord near = DotAt(*image, 10.0f, 5.0f, 8.0f);
    TraceDotExtent(near, *image, 16.0f);
    EXPECT_FLOAT_EQ(near.dx, 4.0f) << "stopped within the dot";
    EXPECT_FLOAT_EQ(near.x, 10.0f);

    // Beyond the right border the samples are mirrored back into the image; the centre stays.
    const auto plain = TwoColours(40, 100, {0, 0, 0});
    StrokeRecord outside = DotAt(*plain, 10.0f, 5.0f, 8.0f);
    outside.x = 45.5f;
    TraceDotExtent(outside, *plain, 16.0f);
    EXPECT_FLOAT_EQ(outside.dx, 16.0f);
    EXPECT_FLOAT_EQ(outside.x, 45.5f);
}

// 'PTma' -20 gives a length factor of 0: the step would be 0 and its count 0 / 0.
TEST(TraceDotExtent, NoLengthTracesNothing) {
    const auto image = TwoColours(40, 100, {0, 0, 0});
    for (float length : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()}) {
        StrokeRecord dot = DotAt(*image, 10.0f, 5.0f, 8.0f);
        dot.dx = 0.6f;
        dot.dy = 0.8f;
        TraceDotExtent(dot, *image, length);
        EXPECT_EQ(dot.dx, 0.6f) << length;
        EXPECT_EQ(dot.dy, 0.8f) << length;
        EXPECT_EQ(dot.x, 10.0f) << length;
        EXPECT_EQ(dot.y, 5.0f) << length;
    }
}

TEST(PointillismLengthFactor, FollowsTheStrokeLengthAndTheLayer) {
    EXPECT_FLOAT_EQ(PointillismLengthFactor(0), 0.5f);
    EXPECT_FLOAT_EQ(PointillismLengthFactor(100), 3.0f);
    EXPECT_EQ(PointillismLengthFactor(-20), 0.0f);
    const struct {
        int length, layer;
        float factor;
    } layers[] = {{50, -100, 0.5f},  {100, 100, 3.0f}, {0, 100, 3.0f}, {50, 100, 3.0f},
                  {50, -50, 1.125f}, {-20, 0, 0.5f},   {500, 0, 3.0f}, {50, -400, 0.5f}};
    for (const auto& c : layers)
        EXPECT_FLOAT_EQ(PointillismLayerLengthFactor(c.length, c.layer), c.factor)
            << c.length << " " << c.layer;
    // A layer without a length effect places the whole picture's dots.
    for (int length = 0; length <= 100; ++length)
        EXPECT_EQ(PointillismLayerLengthFactor(length, 0), PointillismLengthFactor(length))
            << length;
}

class PlaceDots : public ::testing::Test {
protected:
    // A working image with its direction field: the gradient along x everywhere, so the dots
    // run along y.
    void Make(const PixelFormat& format, const Rect& r, int alphaFrom) {
        images.color = test::MakeImage<unsigned char>(format, r, [=](int x, int, int c) {
            if (c == 3)
                return x < alphaFrom ? 0 : 255;
            return x < alphaFrom ? 0 : 120 + 20 * c;
        });
        images.directionX = std::make_shared<SingleChannelImage<float>>(r);
        images.directionY = std::make_shared<SingleChannelImage<float>>(r);
        images.directionX->Fill(0.7f);
        images.directionY->Fill(0.0f);
    }
    std::vector<StrokeRecord> Place(const DotPlacement& d) {
        std::vector<StrokeRecord> dots;
        PlacePointillismDots(dots, d, images, 3, abort, progress);
        return dots;
    }

    StrokeImageSet images;
    DummyAbortTester abort;
    test::NoProgress progress;
    DotPlacement placement{4.0f, 0.5f, 0.0f, 2.0f, 1.0f};
};

// A point on a transparent pixel makes no dot and takes no number: the dots' sizes and their
// colours' jitter are the two generators' draws in turn, in the points' blocks on one thread
// or many.
TEST_F(PlaceDots, TransparentPointsTakeNoNumber) {
    Make(PixelFormat::RGBA(), Rect(0, 0, 60, 40), 30);
    DotPlacement varied = placement;
    varied.colorVariation = 0.4f;
    for (const int threads : {1, std::max(QThread::idealThreadCount(), 4)}) {
        SCOPED_TRACE(threads);
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        const std::vector<StrokeRecord> dots = Place(varied);
        QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
        ASSERT_GT(dots.size(), 300u) << "dots in several blocks of points";
        RandomGenerator sizes(3), colors(3);
        for (const StrokeRecord& d : dots) {
            EXPECT_GE(std::floor(d.x + 0.5f), 30.0f) << "a dot on a transparent pixel";
            EXPECT_FLOAT_EQ(d.size, sizes.NextFloatInRange(1.0f, 1.3f) * 4.0f);
            Pixel<unsigned char> colour;
            colour.format = PixelFormat::RGBA();
            for (int c = 0; c < 4; ++c)
                colour.values[c] = images.color->PixelPointer(45, 20)[c];
            JitterColorLab(colour, varied.colorVariation, colors);
            ASSERT_EQ(std::vector<unsigned char>(d.color.values, d.color.values + 4),
                      std::vector<unsigned char>(colour.values, colour.values + 4));
        }
    }
}

TEST_F(PlaceDots, DotsRunAlongTheContoursHalfTheirReachEachWay) {
    Make(PixelFormat::RGB(), Rect(0, 0, 60, 40), 0);
    const std::vector<StrokeRecord> dots = Place(placement);
    ASSERT_GT(dots.size(), 20u);
    for (const StrokeRecord& d : dots) {
        EXPECT_EQ(d.dx, 0.0f);
        // One colour everywhere: every dot reaches the whole length of 2 x 4 pixels (rounded up
        // to whole steps of at most 1 pixel), centred.
        EXPECT_LE(d.dy, -4.0f + 1e-5f);
        EXPECT_GE(d.dy, -4.5f - 1e-5f);
    }
}

TEST_F(PlaceDots, AWorkingRectWithoutInnerPixelsPlacesNothing) {
    Make(PixelFormat::RGB(), Rect(0, 0, 60, 2), 0);
    EXPECT_TRUE(Place(placement).empty());
    Make(PixelFormat::RGB(), Rect(0, 0, 3, 3), 0);
    EXPECT_FALSE(Place(placement).empty()) << "one inner pixel is enough";
}

TEST_F(PlaceDots, ImagesOfAnotherRectAreAnError) {
    Make(PixelFormat::RGB(), Rect(0, 0, 60, 40), 0);
    images.directionY = std::make_shared<SingleChannelImage<float>>(Rect(0, 0, 50, 40));
    std::vector<StrokeRecord> dots;
    EXPECT_THROW(PlacePointillismDots(dots, placement, images, 3, abort, progress),
                 RenderException);
}

}  // namespace
}  // namespace pigmora
