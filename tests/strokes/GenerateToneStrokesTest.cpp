/*
 * Checks the tone stroke generator against results worked out separately from the same inputs.
 * Small uniform or ramped images go through a helper that returns the appended records, and these
 * are compared with the seed points recomputed from the same spacing, seed and shuffle. Because
 * points are visited in a fixed order and random numbers are drawn in a fixed sequence, the tests
 * can predict positions and lengths exactly instead of just statistically. Others cover the tone
 * limit, the choice between contour and given direction, repeatability, progress, and what the
 * output holds after an abort or an error.
 */
#include "strokes/GenerateToneStrokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "strokes/SeedPoints.h"

#include "support/TestProgress.h"

namespace pigmora {
namespace {

using test::AbortAfterProgress;
using test::AlwaysAbort;
using test::NoProgress;
using test::RecordingProgress;

// The three images share the rectangle r, which the generator insists on: the last test shows that
// a differing rectangle throws. Tests that need a pattern overwrite pixels afterwards.
StrokeImageSet MakeImages(const Rect& r, const PixelFormat& format, unsigned short lum,
                          float strength) {
    StrokeImageSet set;
    set.color = std::make_shared<Image<unsigned char>>(format, r);
    set.color->Fill(77);
    set.strength = std::make_shared<SingleChannelImage<float>>(r);
    set.strength->Fill(strength);
    set.luminance = std::make_shared<SingleChannelImage<unsigned short>>(r);
    set.luminance->Fill(lum);
    return set;
}

// The defaults give a spacing of 3.2 and a tone limit of 32768, so the limit turns away no
// luminance used here and a test changes just the fields it is about.
struct Args {
    float size = 6.0f;
    int seed = 7;
    float coverage = 1.0f;
    double toneLevel = 1.0;
    float width = 10.0f;
    double lengthFactor = 1.2;
    DoublePoint direction{1.0, 0.0};
    float curvature = 0.0f;
};

// Starts from an empty vector and never aborts, so the returned size is the number of strokes made
// by this one call.
std::vector<StrokeRecord> Generate(const StrokeImageSet& images, const Args& a = {}) {
    std::vector<StrokeRecord> out;
    DummyAbortTester abort;
    NoProgress progress;
    GenerateToneStrokes(out, a.size, abort, images, a.seed, a.coverage, a.toneLevel, a.width,
                        a.lengthFactor, a.direction, a.curvature, progress);
    return out;
}

// The seed points in the order the generator visits them.
std::vector<DoublePoint> ShuffledPoints(const Rect& r, const Args& a) {
    std::vector<DoublePoint> points;
    DummyAbortTester abort;
    NoProgress progress;
    // Spacing and seed must match what the generator uses, or the list would differ in length and
    // position from the records it is compared with.
    GenerateSeedPoints(points, r, ToneStrokeSpacing(a.size, a.coverage, a.width), a.seed, abort,
                       progress);
    ShuffleSeedPoints(points.begin(), points.end(), a.seed);
    return points;
}

bool OnOuterPixels(const StrokeRecord& s, const Rect& r) {
    const int x = int(std::floor(double(s.x) + 0.5)), y = int(std::floor(double(s.y) + 0.5));
    return !(r.x0 + 1 <= x && x < r.x1 - 1 && r.y0 + 1 <= y && y < r.y1 - 1);
}

float Length(const StrokeRecord& s) {
    return std::sqrt(s.dx * s.dx + s.dy * s.dy);
}

TEST(GenerateToneStrokesTest, SpacingAndToneLimit) {
    struct SpacingCase {
        float size, coverage, width;
        double expected;
    };
    // The last case expects 0.25 from a size and width of 0.1, so the spacing has a floor and does
    // not shrink with tiny strokes.
    const SpacingCase spacings[] = {
        {6, 1, 10, 3.2}, {6, 0, 10, 5.6}, {12, 1, 10, 4.8}, {0.1f, 1, 0.1f, 0.25}};
    for (const SpacingCase& c : spacings)
        EXPECT_NEAR(ToneStrokeSpacing(c.size, c.coverage, c.width), c.expected, 1e-6)
            << c.size << " " << c.coverage << " " << c.width;

    struct LimitCase {
        double toneLevel;
        unsigned short expected;
    };
    // The limit is the level times 32768, cut down to a whole number: about 0.7 gives 22937.6 and
    // so 22937, not 22938. Levels outside 0..1 are clamped first, which keeps the unsigned short
    // from wrapping.
    const LimitCase limits[] = {{double(0.6f + 0.19999999f * 0.5f), 22937},
                                {0.0, 0},
                                {-1.0, 0},
                                {1.0, 32768},
                                {2.0, 32768}};
    for (const LimitCase& c : limits)
        EXPECT_EQ(ToneStrokeLimit(c.toneLevel), c.expected) << c.toneLevel;
}

TEST(GenerateToneStrokesTest, BlackTakesEverySeedPointInShuffledOrder) {
    const Rect r(0, 0, 40, 30);
    const Args a;
    const StrokeImageSet images = MakeImages(r, PixelFormat::RGB(), 0, 0.0f);
    const std::vector<StrokeRecord> out = Generate(images, a);
    const std::vector<DoublePoint> points = ShuffledPoints(r, a);
    // The loop below indexes both vectors with one counter, so a size mismatch has to end the test
    // here.
    ASSERT_EQ(out.size(), points.size());
    ASSERT_GT(out.size(), 20u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].x, float(points[i].x));
        EXPECT_EQ(out[i].y, float(points[i].y));
        EXPECT_EQ(out[i].size, 6.0f);
        EXPECT_EQ(out[i].color[0], 77);
        // Length factor 1.2 × size 6 = 7.2, times 0.5..1.5.
        EXPECT_GE(Length(out[i]), 3.6f - 1e-4f);
        EXPECT_LE(Length(out[i]), 10.8f + 1e-4f);
    }
}

TEST(GenerateToneStrokesTest, ToneLimitAndAcceptance) {
    const Rect r(0, 0, 48, 48);
    // The tone level does not enter the spacing, so this one count is the denominator for all the
    // cases.
    const std::size_t all = ShuffledPoints(r, Args{}).size();
    struct Case {
        unsigned short lum;
        double toneLevel;
        double minFraction, maxFraction;
    };
    // The chance of acceptance is 1 - lum / 32768: 22937 gives about 0.30 and 16384 gives 0.5. The
    // bands are wide because one seed gives one random sample, while the 0 and 1 cases must hold
    // exactly.
    const Case cases[] = {
        {32768, 1.0, 0.0, 0.0},     // white: almost never, here never
        {22938, 0.7f, 0.0, 0.0},    // lighter than the limit 22937: no draw at all
        {22937, 0.7f, 0.15, 0.45},  // at the limit: about 30 %
        {16384, 1.0, 0.35, 0.65},   // mid grey: about half
        {0, 0.0, 1.0, 1.0},         // black passes even the lowest limit
    };
    for (const Case& c : cases) {
        Args a;
        a.toneLevel = c.toneLevel;
        const std::vector<StrokeRecord> out =
            Generate(MakeImages(r, PixelFormat::RGB(), c.lum, 0), a);
        const double fraction = double(out.size()) / double(all);
        EXPECT_GE(fraction, c.minFraction) << c.lum;
        EXPECT_LE(fraction, c.maxFraction) << c.lum;
    }
}

TEST(GenerateToneStrokesTest, DirectionFromContourOrJitteredDirection) {
    const Rect r(0, 0, 32, 32);
    struct Case {
        const char* name;
        int lumSlopeX;  // luminance = 1000 + slope × x
        float strength, curvature;
        bool contour;  // expected: inner points follow the luminance
    };
    const Case cases[] = {
        {"flat, strong: horizontal", 0, 1.0f, 0.0f, true},
        {"ramp along x, strong: vertical", 50, 1.0f, 0.0f, true},
        {"ramp, strength below 0.4", 50, 0.39f, 0.0f, false},
        {"ramp, strength above 0.01 at curvature 1", 50, 0.02f, 1.0f, true},
        {"ramp, weak", 50, 0.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        StrokeImageSet images = MakeImages(r, PixelFormat::RGB(), 0, c.strength);
        // The steepest ramp reaches 50 × 31 = 1550, under 5 % of 32768, so nearly every point is
        // still accepted.
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                *images.luminance->ValuePointer(x, y) = (unsigned short)(c.lumSlopeX * x);
        Args a;
        a.curvature = c.curvature;
        a.direction = {0.0, 1.0};  // fallback strokes run along -x: u = (-1, 0) jittered
        const std::vector<StrokeRecord> out = Generate(images, a);
        ASSERT_FALSE(out.empty());
        int outer = 0;
        for (const StrokeRecord& s : out) {
            const bool fromContour = c.contour && !OnOuterPixels(s, r);
            // Counts border strokes so the check after the loop proves that the fallback was
            // exercised even in the contour cases.
            outer += OnOuterPixels(s, r);
            if (fromContour && c.lumSlopeX == 0) {
                // Contour strokes take no jitter, so the component across them is compared with
                // exactly zero.
                EXPECT_GT(s.dx, 0.0f) << c.name;  // g = 0: u = (1, 0)
                EXPECT_EQ(s.dy, 0.0f) << c.name;
            } else if (fromContour) {
                EXPECT_EQ(s.dx, 0.0f) << c.name;  // g = (100, 0): u = (0, 1)
                EXPECT_GT(s.dy, 0.0f) << c.name;
            } else {
                // Jitter at most 0.5 × 0.5 per axis: mostly along -x, never exactly.
                EXPECT_LT(s.dx, 0.0f) << c.name;
                // The worst jitter turns (-1, 0) into (-0.75, ±0.25), so the sideways part stays
                // smaller than the backward part.
                EXPECT_LT(std::fabs(s.dy), -s.dx) << c.name;
                EXPECT_NE(s.dy, 0.0f) << c.name;
            }
        }
        EXPECT_GT(outer, 0) << c.name;
    }
}

// The draws per point: acceptance, then (opaque only) two jitter draws and the length draw.
TEST(GenerateToneStrokesTest, RandomDrawsPerPoint) {
    const Rect r(0, 0, 40, 40);
    const Args a;
    StrokeImageSet images = MakeImages(r, PixelFormat::RGBA(), 0, 0.0f);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < 20; ++x)
            images.color->PixelPointer(x, y)[images.color->format.AlphaIndex()] = 0;
    const std::vector<StrokeRecord> out = Generate(images, a);

    // Replays the generator's draws from the same seed. One draw too many or too few at any point
    // would shift the lengths of the points after it.
    RandomGenerator g(a.seed);
    std::vector<float> lengths;
    for (const DoublePoint& p : ShuffledPoints(r, a)) {
        g.NextFloat(1.0f);
        // A transparent point has used up its acceptance draw but takes no others, so the skip
        // must come after that draw and before the next three.
        if (std::floor(p.x + 0.5) < 20)
            continue;
        g.NextFloat(1.0f);
        g.NextFloat(1.0f);
        lengths.push_back(g.NextFloatInRange(0.5f, 1.5f) * 7.2f);
    }
    ASSERT_EQ(out.size(), lengths.size());
    ASSERT_GT(out.size(), 10u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // 19.5 is the smallest x that rounds to column 20, the first one left opaque.
        EXPECT_GE(out[i].x, 19.5f);
        EXPECT_NEAR(Length(out[i]), lengths[i], 1e-4f) << i;
    }
}

TEST(GenerateToneStrokesTest, SameSeedSameBytes) {
    // The origin is off zero and partly negative, so pixel access must go through the rectangle.
    // The luminance formula still starts at 3 × 997 - 2 × 463 = 2065, which keeps the remainder
    // from going negative.
    const Rect r(3, -2, 45, 37);
    StrokeImageSet images = MakeImages(r, PixelFormat::RGB(), 0, 0.5f);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            *images.luminance->ValuePointer(x, y) = (unsigned short)((x * 997 + y * 463) % 32769);
            *images.strength->ValuePointer(x, y) = float((x + y) % 3) * 0.3f;
        }
    Args a;
    a.curvature = 0.3f;
    const std::vector<StrokeRecord> first = Generate(images, a);
    const std::vector<StrokeRecord> second = Generate(images, a);
    ASSERT_EQ(first.size(), second.size());
    ASSERT_FALSE(first.empty());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Compares bits, not values, and relies on five floats lying back to back in the record
        // from x on.
        EXPECT_EQ(0, std::memcmp(&first[i].x, &second[i].x, 5 * sizeof(float))) << i;
        EXPECT_EQ(0, std::memcmp(first[i].color.values, second[i].color.values, 3)) << i;
    }
    a.seed = 8;
    const std::vector<StrokeRecord> other = Generate(images, a);
    // The size test comes first, so element 0 of the other run is read only when its size equals
    // that of the first run, known not to be empty.
    EXPECT_TRUE(other.size() != first.size() ||
                std::memcmp(&other[0].x, &first[0].x, 5 * sizeof(float)) != 0);
}

TEST(GenerateToneStrokesTest, ProgressAbortAndErrors) {
    const Rect r(0, 0, 40, 40);
    const StrokeImageSet images = MakeImages(r, PixelFormat::RGB(), 0, 0.0f);
    const Args a;
    {
        RecordingProgress progress;
        DummyAbortTester abort;
        std::vector<StrokeRecord> out;
        GenerateToneStrokes(out, a.size, abort, images, a.seed, a.coverage, a.toneLevel, a.width,
                            a.lengthFactor, a.direction, a.curvature, progress);
        ASSERT_FALSE(progress.values.empty());
        int loopReports = 0;
        for (std::size_t i = 0; i < progress.values.size(); ++i) {
            EXPECT_GE(progress.values[i], 0.0);
            EXPECT_LT(progress.values[i], 1.0);
            if (i > 0) {
                EXPECT_GE(progress.values[i], progress.values[i - 1]);
            }
            // Seed points report below 0.5 and the stroke loop from 0.5 up, so this counts the
            // loop's reports alone.
            loopReports += progress.values[i] >= 0.5;
        }
        EXPECT_GE(loopReports, 10);
        EXPECT_LE(loopReports, 11);
    }
    {
        // An abort in the loop keeps the records appended so far.
        RecordingProgress progress;
        // 0.7 lies in the loop's half of the progress, so some strokes exist by the time the abort
        // is seen.
        AbortAfterProgress abort(progress, 0.7);
        std::vector<StrokeRecord> out;
        EXPECT_THROW(
            GenerateToneStrokes(out, a.size, abort, images, a.seed, a.coverage, a.toneLevel,
                                a.width, a.lengthFactor, a.direction, a.curvature, progress),
            RenderAbortException);
        EXPECT_FALSE(out.empty());
        EXPECT_LT(out.size(), Generate(images, a).size());
    }
    {
        // An abort in the seed points and missing or mismatched images leave out unchanged.
        std::vector<StrokeRecord> out(3);
        NoProgress progress;
        AlwaysAbort abort;
        EXPECT_THROW(
            GenerateToneStrokes(out, a.size, abort, images, a.seed, a.coverage, a.toneLevel,
                                a.width, a.lengthFactor, a.direction, a.curvature, progress),
            RenderAbortException);
        EXPECT_EQ(out.size(), 3u);
        // With a tester that never aborts, the exceptions below can come only from the image
        // checks.
        DummyAbortTester never;
        StrokeImageSet missing = images;
        missing.luminance.reset();
        EXPECT_THROW(
            GenerateToneStrokes(out, a.size, never, missing, a.seed, a.coverage, a.toneLevel,
                                a.width, a.lengthFactor, a.direction, a.curvature, progress),
            RenderException);
        StrokeImageSet mismatched = images;
        // One column wider than the others is enough to be refused; the pixels are left unfilled
        // because the rectangle is what counts.
        mismatched.strength = std::make_shared<SingleChannelImage<float>>(Rect(0, 0, 41, 40));
        EXPECT_THROW(
            GenerateToneStrokes(out, a.size, never, mismatched, a.seed, a.coverage, a.toneLevel,
                                a.width, a.lengthFactor, a.direction, a.curvature, progress),
            RenderException);
        EXPECT_EQ(out.size(), 3u);
    }
}

}  // namespace
}  // namespace pigmora
