/*
 * Checks how colour pencil strokes get their colour, position, direction and size. The first tests
 * quantise single colours; the fixture then analyses a small synthetic picture once per test and
 * places strokes from the analysis with a fixed seed. Expected results are rebuilt independently,
 * by generating the same seed points or replaying the same random draws, so these tests depend on
 * the spacing formula and on the order in which the placement draws its numbers.
 */
#include "styles/colorpencil/ColorPencilStrokePlacement.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

#include "image/ImageImpl.h"
#include "image/RandomGenerator.h"
#include "strokes/SeedPoints.h"
#include "tests/support/StageDriver.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestProgress.h"

namespace pigmora {
namespace {

// Takes three or four values; a fourth makes the format carry alpha, stored last. The values are
// stored as given, so a premultiplied colour must be passed already multiplied.
Pixel<unsigned char> Colour(std::initializer_list<int> values, bool premultiplied = false) {
    const bool alpha = values.size() == 4;
    Pixel<unsigned char> p(PixelFormat(kColorSpaceRGB, 3, alpha, premultiplied ? 0 : 1, 1));
    int i = 0;
    for (int v : values)
        p[i++] = (unsigned char)v;
    return p;
}

TEST(QuantizeStrokeColor, MovesColoursOntoThePalette) {
    // The rows with 200 follow the same value rule as grey: ceil(200 * 20 / 256) = 16 of 20 is
    // 0.8, byte 204. With one saturation level the saturation becomes 1, so the other channels
    // drop to 204 * (1 - 1) = 0.
    const struct {
        const char* what;
        Pixel<unsigned char> in;
        float amount;
        std::vector<int> out;
    } cases[] = {
        // Value byte 100 lies in level ceil(100 * 20 / 256) = 8 of 20: 0.4, byte 102.
        {"grey", Colour({100, 100, 100}), 0.0f, {102, 102, 102}},
        {"pure red stays", Colour({255, 0, 0}), 0.5f, {255, 0, 0}},
        // Straight 100 under alpha 128, quantised to 102, premultiplied again: 51.
        {"premultiplied", Colour({50, 50, 50, 128}, true), 0.0f, {51, 51, 51, 128}},
        {"transparent", Colour({0, 0, 0, 0}, true), 1.0f, {0, 0, 0, 0}},
        // 7 (-1.2) + 8 < 0 would leave no saturation level: one level, full saturation.
        {"one saturation level", Colour({200, 100, 100}), -1.2f, {204, 0, 0}},
        {"far beyond the range", Colour({200, 100, 100}), 1e9f, {204, 103, 103}},
    };
    for (const auto& c : cases) {
        Pixel<unsigned char> p = c.in;
        QuantizeStrokeColor(p, c.amount);
        for (int i = 0; i < p.format.totalChannels; ++i)
            EXPECT_EQ(p[i], c.out[std::size_t(i)]) << c.what << " channel " << i;
        // A premultiplied colour is made straight for the quantising and multiplied again
        // afterwards, so the pixel must still be marked as it was on entry.
        EXPECT_EQ(p.format.straightAlpha, c.in.format.straightAlpha) << c.what;
    }
}

TEST(QuantizeStrokeColor, ThresholdRunsFromAlmostNeverToAlways) {
    // This is the largest float below 1, so hardly any draw from 0 to 1 can lie above it.
    EXPECT_EQ(QuantizeThreshold(0.0f), 0.99999994f);
    EXPECT_LE(QuantizeThreshold(1.0f), 0.0f) << "every draw lies above it";
}

// A 120 x 80 working image: dark on the left, light on the right, with a soft horizontal edge
// across the middle, analysed as the setup analyses it.
class PencilPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = test::MakeImage<unsigned char>(PixelFormat::RGB(), Rect(0, 0, 120, 80),
                                                [](int x, int y, int c) {
                                                    // Tones stay within a byte, from 40 - 20 = 20 at the
                                                    // top left to 220 + 20 = 240 at the bottom right, so
                                                    // nothing wraps. The tests rely on the dark half
                                                    // ending at x = 60.
                                                    const int tone = x < 60 ? 40 : 220;
                                                    return tone + (y > 40 ? 20 : 0) - 10 * c;
                                                });
        AnalysisOptions options;
        options.sigma = 1.0f;
        options.structureTensor = false;
        test::NoProgress progress;
        AnalyseWorkingSource(*source, options, images, abort, progress);
        // Width jitter of 0.75 to 1.25 gives brushes of 3 to 5 here, so the minimum of 2 does not
        // come into play. Tests copy this placement and change single fields.
        placement.size = 4.0f;
        placement.minimumSize = 2.0f;
        placement.coverage = 0.5f;
        placement.curvature = 0.0f;
        placement.colorVariation = 0.25f;
        placement.seed = 17;
    }
    std::vector<StrokeRecord> Place(const PencilPlacement& p) {
        std::vector<StrokeRecord> out;
        test::NoProgress progress;
        PlaceColorPencilStrokes(out, images, p, abort, progress);
        return out;
    }
    // Repeats the placement's own spacing: size times 0.6 at no coverage, falling to 0.4 at full.
    // Size 4 gives 2.0 at coverage 0.5 and 1.6 at 1. The area, the seed and this formula must
    // match the placement's, or the counts no longer compare.
    int SeedCount(const PencilPlacement& p) {
        std::vector<DoublePoint> points;
        test::NoProgress progress;
        const double spacing = double(p.size) * (0.6 + double(p.coverage) * (0.4 - 0.6));
        return GenerateSeedPoints(points, images.working->GetRect().Inflated(4), spacing, p.seed,
                                  abort, progress);
    }

    test::CountingAbortTester abort;
    std::shared_ptr<Image<unsigned char>> source;
    AnalysisImages images;
    PencilPlacement placement;
};

TEST_F(PencilPlacementTest, FullCoverageKeepsEverySeedAndLessThinsTheLightAreas) {
    PencilPlacement full = placement;
    full.coverage = 1.0f;
    // At full coverage no seed point may be dropped, so the counts must be equal, not merely
    // close.
    EXPECT_EQ(int(Place(full).size()), SeedCount(full));
    const auto thinned = Place(placement);
    int dark = 0, light = 0;
    for (const StrokeRecord& s : thinned)
        (s.x < 60 ? dark : light) += 1;
    EXPECT_LT(int(thinned.size()), SeedCount(placement));
    EXPECT_GT(dark, 2 * light) << dark << " strokes on the dark half, " << light << " on the light";
}

// With no curvature every stroke runs across the base direction, within the jitter.
TEST_F(PencilPlacementTest, StrokesRunAcrossTheDirectionWithoutCurvature) {
    for (const int degrees : {0, 90}) {
        PencilPlacement p = placement;
        p.direction = degrees;
        const auto strokes = Place(p);
        ASSERT_GT(strokes.size(), 50u);
        for (const StrokeRecord& s : strokes) {
            // At 0 degrees the stroke vector lies mainly along x, at 90 along y. The ratio 0.15
            // allows a tilt of about 8.5 degrees.
            const float along = degrees == 0 ? std::fabs(s.dx) : std::fabs(s.dy);
            const float across = degrees == 0 ? std::fabs(s.dy) : std::fabs(s.dx);
            ASSERT_LE(across, 0.15f * along) << degrees << " at " << s.x << "," << s.y;
        }
    }
}

// Skipped points draw nothing from the length and width generators: the k-th stroke takes the
// k-th draw of each, however many points were skipped before it, and the strokes placed in
// blocks on many threads are those of one thread.
TEST_F(PencilPlacementTest, EachGeneratorServesItsOwnPurpose) {
    // The global pool belongs to the whole process, so the limit is raised again straight after
    // the single-thread run, before any assertion could leave the test early.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const auto alone = Place(placement);
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
    const auto strokes = Place(placement);
    ASSERT_LT(int(strokes.size()), SeedCount(placement)) << "some points are skipped";
    ASSERT_GT(strokes.size(), 300u) << "strokes in several blocks of points";
    // Both generators start from the same seed but advance separately. The loop takes one draw
    // from each per placed stroke; an extra draw for a skipped point would shift every later
    // value.
    RandomGenerator lengths(placement.seed), widths(placement.seed);
    const float lengthBase = float(double(placement.size) * placement.lengthFactor);
    for (const StrokeRecord& s : strokes) {
        const float length = lengths.NextFloatInRange(0.5f, 1.5f) * lengthBase;
        const float width =
            std::max(placement.minimumSize, placement.size * widths.NextFloatInRange(0.75f, 1.25f));
        // The length is recovered through a square root of rounded components and needs a
        // tolerance. The width is stored as computed and must match exactly.
        ASSERT_NEAR(std::sqrt(s.dx * s.dx + s.dy * s.dy), length, 1e-4f);
        ASSERT_EQ(s.size, width);
    }
    ASSERT_EQ(alone.size(), strokes.size());
    for (std::size_t i = 0; i < strokes.size(); ++i)
        ASSERT_TRUE(
            alone[i].x == strokes[i].x && alone[i].y == strokes[i].y &&
            alone[i].dx == strokes[i].dx && alone[i].dy == strokes[i].dy &&
            alone[i].size == strokes[i].size &&
            std::equal(alone[i].color.values, alone[i].color.values + 3, strokes[i].color.values))
            << i;
}

TEST_F(PencilPlacementTest, TransparentPixelsAndDegenerateImagesGetNoStrokes) {
    // The left half transparent: no stroke is anchored there.
    const auto clear = test::MakeImage<unsigned char>(
        PixelFormat::RGBA(), Rect(0, 0, 120, 80),
        [](int x, int, int c) { return c == 3 ? (x < 60 ? 0 : 255) : 120; });
    AnalysisOptions options;
    options.structureTensor = false;
    test::NoProgress progress;
    // Overwrites the analysis made in SetUp, so Place now works on the half-clear picture.
    AnalyseWorkingSource(*clear, options, images, abort, progress);
    // A stroke belongs to the pixel nearest its position: x = 59.5 rounds to 60 and passes, 59.4
    // rounds to 59 and fails.
    for (const StrokeRecord& s : Place(placement))
        ASSERT_GE(std::floor(s.x + 0.5), 60.0) << s.x;

    // Nothing inside a 2 x 2 rect: the list stays as it was.
    const auto tiny = test::MakeImage<unsigned char>(PixelFormat::RGB(), Rect(0, 0, 2, 2),
                                                     [](int, int, int) { return 9; });
    AnalyseWorkingSource(*tiny, options, images, abort, progress);
    // Starting with three records lets the count reveal a cleared list as well as an added stroke;
    // an empty list would hide the first.
    std::vector<StrokeRecord> kept(3);
    PlaceColorPencilStrokes(kept, images, placement, abort, progress);
    EXPECT_EQ(kept.size(), 3u);
}

}  // namespace
}  // namespace pigmora
