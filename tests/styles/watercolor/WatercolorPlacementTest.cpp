/*
 * Checks how watercolour strokes come about: seed points are spread over a work rect, thinned by
 * luminance and alpha, traced through the analysis images and given a colour. Small synthetic
 * images make the outcomes predictable, and random parts are reproduced by seeding another
 * RandomGenerator alike and drawing in the same order. PlainPlacement is the sequential reference
 * for the real placement. It calls TraceWatercolorStroke itself, so the trace has a test of its
 * own on flat images.
 */
#include "styles/watercolor/WatercolorStrokePlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "imageops/ColorJitter.h"
#include "strokes/SeedPoints.h"
#include "tests/support/StageDriver.h"
#include "tests/support/TestProgress.h"

namespace pigmora {
namespace {

// Flat analysis images over rect: one colour, one luminance, no structure (strength 0).
AnalysisImages FlatAnalysis(const Rect& rect, bool alpha, int alphaValue, int luminance) {
    // Luminance counts 32768 as 1.0, so 16384 is a middle tone. The images are held by shared
    // pointers, which lets a test repaint them through a const AnalysisImages.
    AnalysisImages a;
    a.working = std::make_shared<Image<unsigned char>>(
        alpha ? PixelFormat(kColorSpaceRGB, 3, true, 0, 1) : PixelFormat::RGB(), rect);
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            unsigned char* p = a.working->PixelPointer(x, y);
            p[0] = 60, p[1] = 120, p[2] = 40;
            if (alpha)
                p[3] = (unsigned char)alphaValue;
        }
    a.luminance = std::make_shared<SingleChannelImage<unsigned short>>(rect);
    a.luminance->Fill((unsigned short)luminance);
    a.edges = std::make_shared<SingleChannelImage<unsigned char>>(rect);
    a.edges->Fill(0);
    // With zero strength the images give the tracer no direction, which leaves the one it draws at
    // random.
    for (auto* image : {&a.strength, &a.directionX, &a.directionY}) {
        *image = std::make_shared<SingleChannelImage<float>>(rect);
        (*image)->Fill(0.0f);
    }
    return a;
}

double Distance(DoublePoint a, DoublePoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Without structure the stroke runs along (1, -r) normalised, r the direction draw.
DoublePoint Along(IntPoint from, int seed, double distance) {
    // This must be the first draw from a generator with the tracer's seed. Dividing by n makes the
    // direction a unit vector, so distance is the true length from the start.
    RandomGenerator g(seed);
    const double r = g.NextDoubleInRange(-0.1, 0.1);
    const double n = std::sqrt(1.0 + r * r);
    return {from.x + distance / n, from.y - distance * r / n};
}

// Candidates are Y = last + step j, tested only when j + 1 is a multiple of floor(width): at
// width 10 the one test is at j = 9 (0.9 of the length); at width 2.5 at j = 1 and j = 3, the
// second 1 + 3 = 4 steps from the seed.
TEST(WatercolorTrace, TestsTheCandidatesAsWritten) {
    const Rect rect(0, 0, 120, 60);
    const IntPoint seed{20, 30};
    // The step is length over width in both rows: 50 / 10 = 5, tested at 9 * 5 = 45, and 25 / 2.5
    // = 10, tested at 10 and then 30 further on at 40, beyond the nominal length. One accepted
    // candidate gives 4 path points and two give 7.
    const struct {
        float width;
        double length;
        double reach;  // from the seed to the last candidate
        std::size_t points;
    } cases[] = {{10.0f, 50.0, 45.0, 4}, {2.5f, 25.0, 40.0, 7}};
    for (const auto& c : cases) {
        const AnalysisImages a = FlatAnalysis(rect, false, 0, 16384);
        // The colour under the seed is what the candidates are compared with, at a tolerance of
        // 0.05.
        Pixel<unsigned char> start(a.working->format);
        for (int i = 0; i < 3; ++i)
            start[i] = a.working->PixelPointer(seed.x, seed.y)[i];
        StrokePath path;
        RandomGenerator direction(9);
        ASSERT_EQ(
            TraceWatercolorStroke(path, a, c.width, seed, c.length, 0.05f, start, 0.0f, direction),
            0);
        EXPECT_EQ(path.width, double(c.width));
        ASSERT_EQ(path.points.size(), c.points) << c.width;
        // Seed 9 matches the direction generator above, so the end can be predicted.
        const DoublePoint end = Along(seed, 9, c.reach);
        // The ends are stretched by half a width.
        EXPECT_LE(Distance(path.points.back(), end), c.width * 0.5 + 1e-6) << c.width;
        EXPECT_LE(Distance(path.points.front(), {20.0, 30.0}), c.width * 0.5 + 1e-6);
        // Together with the upper bound this says that the stretch goes outward: the path may end
        // up to half a width past the last candidate, not short of it.
        EXPECT_GE(Distance(path.points.back(), {20.0, 30.0}), c.reach - 1e-6);

        // Another colour where the only candidate of width 10 lands keeps the seed alone: a
        // short path across it.
        if (c.width == 10.0f) {
            // The candidate lands near x = 65, inside this band. The first channel goes from 60 to
            // 160, about 0.39 of the range and far beyond the tolerance.
            for (int y = 0; y < 60; ++y)
                for (int x = 55; x < 120; ++x)
                    a.working->PixelPointer(x, y)[0] = 160;
            // The first generator has already been drawn from, so a new one is needed to repeat
            // the direction. The path still holds the long trace, and points left over from it
            // would fail the distance check below.
            RandomGenerator again(9);
            ASSERT_EQ(
                TraceWatercolorStroke(path, a, c.width, seed, c.length, 0.05f, start, 0.0f, again),
                0);
            for (const DoublePoint& p : path.points)
                EXPECT_LE(Distance(p, {20.0, 30.0}), 10.0 + 1e-6);
        }
    }
    // Two columns leave none inside the border, so the trace is refused with -1 although there are
    // rows enough.
    const AnalysisImages tiny = FlatAnalysis(Rect(0, 0, 2, 9), false, 0, 0);
    StrokePath path;
    RandomGenerator direction(1);
    EXPECT_EQ(TraceWatercolorStroke(path, tiny, 3.0f, {0, 0}, 10.0, 0.05f,
                                    Pixel<unsigned char>(PixelFormat::RGB()), 0.0f, direction),
              -1);
}

StyleSettings Settings(const Rect& work, int seed) {
    StyleSettings s;
    s.workRect = work;
    s.seed = seed;
    return s;
}

// Spacing, length and colour variation are fixed here; the colour tolerance keeps its default,
// which PlainPlacement reads from the same object.
WatercolorPlacement Placement(float size, float minimum, float coverage) {
    WatercolorPlacement p;
    p.size = size;
    p.minimumSize = minimum;
    p.coverage = coverage;
    p.spacingFactor = 0.25;
    p.lengthFactor = 2.0f;
    p.colorVariation = 0.1f;
    return p;
}

// The seed points a placement of width w starts from.
std::size_t SeedPointCount(const Rect& work, float size, float w, int seed) {
    std::vector<DoublePoint> points;
    test::CountingAbortTester abort;
    test::NoProgress progress;
    // Must repeat the area and spacing of the placement, including the 0.25 set in Placement. For
    // size and width 6 the rect grows by 3 on each side and the spacing is 1.5.
    GenerateSeedPoints(points, work.Inflated(CeilToInt(double(size) * 0.5)),
                       std::max(0.5, 0.25 * double(w)), seed, abort, progress);
    return points.size();
}

// On flat images every point meets the same fate, apart from the density draw, so each case keeps
// either all points or none. The cut-off for alpha lies between 62 and 63. At coverage 0 white
// maps to 1, above every draw from [0.5, 1), while luminance 0.5 maps to 0.4, below them all.
TEST(WatercolorPlacement, KeepsPointsByAlphaAndCoverage) {
    const Rect work(0, 0, 90, 50);
    const StyleSettings s = Settings(work, 3);
    test::CountingAbortTester abort;
    test::NoProgress progress;
    const std::size_t all = SeedPointCount(work, 6.0f, 6.0f, 3);
    // Guards against a point set so small that the counts below would prove little.
    ASSERT_GT(all, 100u);
    const struct {
        const char* name;
        int alpha;
        int luminance;
        float coverage;
        bool some;
        bool every;
    } cases[] = {
        {"alpha 62", 62, 1000, 1.0f, false, false},
        {"alpha 63", 63, 1000, 1.0f, true, true},
        {"white at coverage 0", 255, 32768, 0.0f, false, false},
        {"white at coverage 1", 255, 32768, 1.0f, true, true},
        {"dark at coverage 0", 255, 16384, 0.0f, true, true},
    };
    for (const auto& c : cases) {
        const AnalysisImages a = FlatAnalysis(work, true, c.alpha, c.luminance);
        std::vector<StrokePath> out;
        PlaceWatercolorStrokePaths(out, Placement(6.0f, 2.0f, c.coverage), a, s, progress, abort);
        EXPECT_EQ(!out.empty(), c.some) << c.name;
        if (c.every) {
            EXPECT_EQ(out.size(), all) << c.name;
        }
    }
}

TEST(WatercolorPlacement, SameArgumentsSameStrokesEveryOneAtLeastTheMinimumWidth) {
    const Rect work(0, 0, 80, 60);
    const AnalysisImages a = FlatAnalysis(work, false, 0, 20000);
    test::CountingAbortTester abort;
    test::NoProgress progress;
    std::vector<StrokePath> first, second;
    PlaceWatercolorStrokePaths(first, Placement(2.0f, 4.0f, 0.5f), a, Settings(work, 8), progress,
                               abort);
    PlaceWatercolorStrokePaths(second, Placement(2.0f, 4.0f, 0.5f), a, Settings(work, 8), progress,
                               abort);
    ASSERT_GT(first.size(), 10u);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // The size of 2 is below the minimum of 4, so the minimum decides the width.
        EXPECT_EQ(first[i].width, 4.0);
        ASSERT_EQ(first[i].points, second[i].points) << i;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(first[i].color[c], second[i].color[c]);
    }
    // A working rect without inner pixels leaves the list as it was.
    std::vector<StrokePath> kept = first;
    PlaceWatercolorStrokePaths(kept, Placement(2.0f, 4.0f, 0.5f),
                               FlatAnalysis(Rect(0, 0, 2, 2), false, 0, 0),
                               Settings(Rect(0, 0, 2, 2), 8), progress, abort);
    EXPECT_EQ(kept.size(), first.size());
}

// The placement as one loop over the points in order, each generator drawn where it is due.
std::vector<StrokePath> PlainPlacement(const WatercolorPlacement& p, const AnalysisImages& a,
                                       const StyleSettings& s) {
    const Rect& R = s.workRect;
    test::CountingAbortTester abort;
    test::NoProgress progress;
    std::vector<DoublePoint> points;
    GenerateSeedPoints(points, R.Inflated(CeilToInt(double(p.size) * 0.5)),
                       std::max(0.5, p.spacingFactor * double(std::max(p.minimumSize, p.size))),
                       s.seed, abort, progress);
    ShuffleSeedPoints(points.begin(), points.end(), s.seed);
    const WatercolorDensityCurve curve(p.coverage);
    const float w = std::max(p.minimumSize, p.size);
    const PixelFormat& format = a.working->format;
    // Four generators with one seed, each advancing on its own. A draw moved across one of the
    // continues below would shift the values of all later strokes.
    RandomGenerator jitter(s.seed), lengths(s.seed), directions(s.seed), density(s.seed);
    std::vector<StrokePath> out;
    for (const DoublePoint& point : points) {
        const IntPoint P{int(point.x), int(point.y)};
        // Points in the inflated margin lie outside the images, so luminance and colour are read
        // at the mirrored point, while the trace starts from P itself.
        const IntPoint A = R.ReflectPoint(P);
        // The factor is 1 / 32768, so 16384 becomes 0.5.
        const float l = float(*a.luminance->ValuePointer(A.x, A.y)) * 3.0517578125e-05f;
        // The coverage test comes first, so at coverage 1 no density value is drawn. Below 1 a
        // value is spent on each point, also on those that the alpha test then drops.
        if (p.coverage < 1.0f && curve(l) > density.NextFloatInRange(0.5f, 1.0f))
            continue;
        const unsigned char* c = a.working->PixelPointer(A.x, A.y);
        if (format.hasAlpha && c[format.AlphaIndex()] < 63)
            continue;
        Pixel<unsigned char> color(format);
        for (int k = 0; k < format.totalChannels; ++k)
            color[k] = c[k];
        StrokePath path;
        // Drawn only for points that passed both tests. At factor 2 and width 5 the length lies
        // between 5 and 10; the product is formed in float and widened afterwards, which fixes its
        // rounding.
        const double length = double(p.lengthFactor * lengths.NextFloatInRange(0.5f, 1.0f) * w);
        if (TraceWatercolorStroke(path, a, w, P, length, p.colorTolerance, color, 0.0f,
                                  directions) != 0)
            continue;
        // Jitter follows a successful trace, so the trace compares against the unchanged image
        // colour and a refused point spends no jitter values.
        JitterColor(color, p.colorVariation, jitter);
        path.width = double(std::max(p.minimumSize, float(path.width)));
        path.color = color;
        out.push_back(path);
    }
    return out;
}

// Analysis images whose every point differs: a luminance ramp, colour bands that end the
// traces at different lengths, an alpha that drops below the cut-off in a corner, structure
// in the right half.
AnalysisImages VariedAnalysis(const Rect& rect, bool alpha) {
    // The flat luminance of 0 is overwritten below, and so is alpha where there is one.
    AnalysisImages a = FlatAnalysis(rect, alpha, 255, 0);
    // The luminance ramp uses x itself, not its distance from the left edge, so rect has to start
    // at x = 0 for the values to stay within 0..32768.
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            unsigned char* p = a.working->PixelPointer(x, y);
            p[0] = (unsigned char)((x / 7) * 37 % 256);
            p[1] = (unsigned char)((y / 5) * 53 % 256);
            p[2] = (unsigned char)((x + y) % 256);
            if (alpha)
                p[3] = (unsigned char)(x < 30 && y < 30 ? 40 : 255);
            *a.luminance->ValuePointer(x, y) = (unsigned short)(x * 32768 / rect.Width());
            if (x > rect.Width() / 2) {
                *a.strength->ValuePointer(x, y) = 1.0f;
                *a.directionX->ValuePointer(x, y) = 0.6f;
                *a.directionY->ValuePointer(x, y) = float(y % 9) * 0.1f;
            }
        }
    return a;
}

// The points are placed in blocks side by side, each block's generators skipped ahead: the
// same strokes in the same order as one loop over the points, thinned or not, with or without
// alpha.
TEST(WatercolorPlacement, BlocksGiveTheStrokesOfOneLoop) {
    const Rect work(0, 0, 230, 170);
    // At coverage 0.4 the density generator is in use, at 1 it is not; with alpha, points in the
    // corner drop out after the density draw but before the length draw, so the generators advance
    // by different amounts.
    const struct {
        float coverage;
        bool alpha;
    } cases[] = {{0.4f, true}, {0.4f, false}, {1.0f, true}};
    for (const auto& c : cases) {
        const AnalysisImages a = VariedAnalysis(work, c.alpha);
        const WatercolorPlacement p = Placement(5.0f, 2.0f, c.coverage);
        const StyleSettings s = Settings(work, 11);
        const std::vector<StrokePath> plain = PlainPlacement(p, a, s);
        test::CountingAbortTester abort;
        test::NoProgress progress;
        std::vector<StrokePath> out;
        PlaceWatercolorStrokePaths(out, p, a, s, progress, abort);
        // A long list is needed for the comparison to cover more than the first few points.
        ASSERT_GT(plain.size(), 1000u) << c.coverage;
        // The sizes must agree before the loop indexes both lists; a stroke too many or too few
        // ends the test here.
        ASSERT_EQ(out.size(), plain.size()) << c.coverage << " " << c.alpha;
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i].width, plain[i].width) << i;
            ASSERT_EQ(out[i].points, plain[i].points) << i;
            for (int k = 0; k < out[i].color.format.totalChannels; ++k)
                ASSERT_EQ(out[i].color[k], plain[i].color[k]) << i;
        }
    }
}

TEST(WatercolorDensityCurve, MapsLuminanceThroughTheCoverage) {
    // Coverage 1 is left out because the placement then skips the curve. F grows with coverage and
    // pulls the middle down: luminance 0.5 maps to 0.4 at coverage 0 but to about 0.117 at 0.9, so
    // more middle tones survive the draw.
    for (float c : {0.0f, 0.3f, 0.9f}) {
        const WatercolorDensityCurve curve(c);
        const float F = 0.6f + 0.34999996f * c * c;
        EXPECT_NEAR(curve(0.0f), 0.0f, 1e-6) << c;
        EXPECT_NEAR(curve(0.5f), 1.0f - F, 1e-6) << c;
        EXPECT_NEAR(curve(1.0f), 1.0f, 1e-6) << c;
    }
    // At coverage 0 a luminance of 0.6 is kept by every draw of [0.5, 1).
    EXPECT_NEAR(WatercolorDensityCurve(0.0f)(0.6f), 0.5f, 1e-6);
}

}  // namespace
}  // namespace pigmora
