/*
 * Pins down the spacing, length, direction, width and colour of impasto strokes, and how a pass
 * repeats, aborts or fails. Path tests call BuildImpastoPath directly: MakeImages supplies the
 * layers, StartPath gives the path its colour, and DrawsTaken then measures how far the seeded
 * generator moved. Tests of a whole pass go through Generate, or call GenerateImpastoStrokes
 * themselves when they need their own output vector, progress or abort tester. The expected draw
 * counts are one for the start plus one per step taken, so they show where a path stopped.
 */
#include "strokes/ImpastoStrokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"

#include "support/TestProgress.h"

namespace pigmora {
namespace {

using test::AbortAfterProgress;
using test::AlwaysAbort;
using test::NoProgress;
using test::RecordingProgress;

// Uniform colour; the field (a, b) everywhere, so strokes run along (-b, a).
StrokeImageSet MakeImages(const Rect& r, const PixelFormat& format, unsigned char value, float a,
                          float b, unsigned char edge = 0) {
    StrokeImageSet set;
    set.color = std::make_shared<Image<unsigned char>>(format, r);
    set.color->Fill(value);
    set.edges = std::make_shared<SingleChannelImage<unsigned char>>(r);
    set.edges->Fill(edge);
    set.luminance = std::make_shared<SingleChannelImage<unsigned short>>(r);
    set.luminance->Fill(16384);
    set.directionX = std::make_shared<SingleChannelImage<float>>(r);
    set.directionX->Fill(a);
    set.directionY = std::make_shared<SingleChannelImage<float>>(r);
    set.directionY->Fill(b);
    return set;
}

// The path must carry the colour of its start pixel before BuildImpastoPath runs, as pixels along
// the way are measured against it. p has to lie inside the image.
StrokePath StartPath(const StrokeImageSet& images, IntPoint p) {
    StrokePath path;
    path.color.format = images.color->format;
    const unsigned char* c = images.color->PixelPointer(p.x, p.y);
    std::copy(c, c + path.color.format.totalChannels, path.color.values);
    return path;
}

// Replays a fresh generator with the same seed until its state equals the used one. States are
// compared before drawing, so an unused generator gives 0. The count relies on a draw moving the
// state equally whatever its range, because NextInt(2) is used for the replay.
int DrawsTaken(const RandomGenerator& used, int seed) {
    RandomGenerator g(seed);
    for (int n = 0; n < 1000; ++n) {
        if (g.State() == used.State())
            return n;
        g.NextInt(2);
    }
    // No match within 1000 draws, as with a wrong seed; -1 equals none of the expected counts.
    return -1;
}

struct Args {
    float minimumWidth = 5.0f;
    int seed = 11;
    float coverage = 1.0f;
    float curvature = 0.5f;
    float width = 5.0f;
    float lengthFactor = 0.6f;
    float colorVariation = 0.0f;
};

std::vector<StrokePath> Generate(const StrokeImageSet& images, const Args& a = {}) {
    std::vector<StrokePath> out;
    DummyAbortTester abort;
    NoProgress progress;
    GenerateImpastoStrokes(out, a.minimumWidth, abort, images, a.seed, a.coverage, a.curvature,
                           a.width, a.lengthFactor, a.colorVariation, progress);
    return out;
}

// Includes the small extension at both ends; for a bent path it is shorter than the path. The path
// must have points.
double Chord(const StrokePath& p) {
    const DoublePoint a = p.points.front(), b = p.points.back();
    return std::hypot(b.x - a.x, b.y - a.y);
}

TEST(ImpastoStrokesTest, Spacing) {
    // Full coverage spaces strokes one width apart, zero coverage one and a half: 4 × 1.5 = 6.
    // Width 0.1 hits the lower bound of 0.5.
    EXPECT_DOUBLE_EQ(ImpastoStrokeSpacing(4, 1), 4.0);
    EXPECT_DOUBLE_EQ(ImpastoStrokeSpacing(4, 0), 6.0);
    EXPECT_DOUBLE_EQ(ImpastoStrokeSpacing(0.1f, 1), 0.5);
}

// A case marks a single pixel, so the result tells whether that pixel belongs to the square of
// half side h. The upper bound is exclusive: 10 + 2 = 12 is outside, 11 inside.
TEST(ImpastoStrokesTest, NearEdgeSquare) {
    struct Case {
        double x, y, h;
        int edgeX, edgeY;
        bool near;
    };
    const Case cases[] = {
        // (10, 10), h 2: rows and columns 8..11.
        {10, 10, 2, 8, 8, true},
        {10, 10, 2, 11, 11, true},
        {10, 10, 2, 12, 10, false},
        {10, 10, 2, 7, 10, false},
        // (10.5, 10.5), h 0.5: the single pixel (10, 10).
        {10.5, 10.5, 0.5, 10, 10, true},
        {10.5, 10.5, 0.5, 11, 10, false},
        // Below 0.5: no pixel at all.
        {10.5, 10.5, 0.4, 10, 10, false},
        // Beyond the image: the nearest pixel.
        {-3, 5, 1, 0, 5, true},
    };
    for (const Case& c : cases) {
        SingleChannelImage<unsigned char> edges(Rect(0, 0, 20, 20));
        edges.Fill(0);
        *edges.ValuePointer(c.edgeX, c.edgeY) = 1;
        EXPECT_EQ(ImpastoNearEdge(edges, c.x, c.y, c.h), c.near)
            << c.x << " " << c.h << " " << c.edgeX << "," << c.edgeY;
    }
}

TEST(ImpastoStrokesTest, StraightPathWhenTheFirstStepStops) {
    // Field (0, 1): strokes run along -x. Columns left of 19 differ by d per channel.
    struct Case {
        PixelFormat format;
        int difference;
        bool stops;
    };
    const PixelFormat grey(kColorSpaceGray, 1, false);
    // The root of the summed squares is divided by sqrt 3 whatever the channel count, so a lone
    // grey channel must differ by more than 63 × sqrt 3 = 109.1 to stop the path.
    const Case cases[] = {
        {PixelFormat::RGB(), 64, true},  // distance 64 > 63
        {PixelFormat::RGB(), 62, false},
        {grey, 110, true},   // one channel: 110 / sqrt 3 = 63.5
        {grey, 109, false},  // 62.9
    };
    const Rect r(0, 0, 40, 40);
    for (const Case& c : cases) {
        StrokeImageSet images = MakeImages(r, c.format, 100, 0.0f, 1.0f);
        // The start pixel keeps 100, while a step of 3 along -x lands near column 17, inside the
        // changed area. The largest value, 210, still fits a byte.
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < 19; ++x)
                for (int k = 0; k < c.format.totalChannels; ++k)
                    images.color->PixelPointer(x, y)[k] = (unsigned char)(100 + c.difference);
        StrokePath path = StartPath(images, {20, 20});
        RandomGenerator g(5);
        // w = 6, L = 6: two steps of 3.
        EXPECT_EQ(BuildImpastoPath(path, images, 6.0f, {20, 20}, 0.5f, 6.0f, g).Code(), 0);
        EXPECT_EQ(path.width, 6.0);
        if (c.stops) {
            EXPECT_EQ(DrawsTaken(g, 5), 1) << c.difference;
            // One cubic piece: the ends 17 and 23 move out by 0.04 × 3 = 0.12, and the inner
            // points sit at thirds of the length.
            ASSERT_EQ(path.points.size(), 4u);
            // Length w centred on the start, across (-1, 0), each end 0.04 × step further.
            const double expectedX[] = {16.88, 19.0, 21.0, 23.12};
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(path.points[i].x, expectedX[i], 1e-9) << i;
                EXPECT_NEAR(path.points[i].y, 20.0, 1e-9) << i;
            }
        } else {
            // Two completed steps add two draws to the first one, and two cubics make 1 + 2 × 3 =
            // 7 points.
            EXPECT_EQ(DrawsTaken(g, 5), 3) << c.difference;
            EXPECT_EQ(path.points.size(), 7u) << c.difference;  // three polyline points
            EXPECT_LT(path.points.back().x, 15.0);
        }
    }
}

// From column 0 the first step would land at x = -3, so the path falls back to the straight piece
// centred on the start, whose left end is then clamped.
TEST(ImpastoStrokesTest, LeavingTheImageStopsThePath) {
    const Rect r(0, 0, 40, 40);
    const StrokeImageSet images = MakeImages(r, PixelFormat::RGB(), 100, 0.0f, 1.0f);
    StrokePath path = StartPath(images, {0, 20});
    RandomGenerator g(5);
    BuildImpastoPath(path, images, 6.0f, {0, 20}, 0.5f, 6.0f, g);
    EXPECT_EQ(DrawsTaken(g, 5), 1);
    ASSERT_EQ(path.points.size(), 4u);
    EXPECT_EQ(path.points[0].x, 0.0);  // -3.12 clamped into the image
    EXPECT_NEAR(path.points[3].x, 3.12, 1e-9);
}

// At (60, 40) the field is (3, 1), so the stroke sets out along (-1, 3). As x falls, the field's x
// part shrinks, which bends the path at curvature 1 and must not affect it at 0.
TEST(ImpastoStrokesTest, CurvatureZeroKeepsTheFirstDirection) {
    const Rect r(0, 0, 80, 80);
    StrokeImageSet images = MakeImages(r, PixelFormat::RGB(), 100, 0.0f, 1.0f);
    // A field that turns with x: only curvature follows it.
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            *images.directionX->ValuePointer(x, y) = float(x) * 0.05f;
            *images.directionY->ValuePointer(x, y) = 1.0f;
        }
    for (float curvature : {0.0f, 1.0f}) {
        StrokePath path = StartPath(images, {60, 40});
        RandomGenerator g(9);
        // w 4, L 40: floor(38 / 4 + 0.5) + 1 = 11 steps.
        BuildImpastoPath(path, images, 4.0f, {60, 40}, curvature, 40.0f, g);
        // One draw for the start and 11 for the steps; a path that stopped early would show fewer.
        EXPECT_EQ(DrawsTaken(g, 9), 12) << curvature;
        ASSERT_GE(path.points.size(), 7u);
        const DoublePoint a = path.points.front(), b = path.points.back();
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // The cross product with the chord over the chord length is a point's distance from the
        // line through both ends.
        double worst = 0.0;
        for (const DoublePoint& p : path.points)
            worst = std::max(
                worst, std::fabs((p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x)) / len);
        if (curvature == 0.0f)
            EXPECT_LT(worst, 1e-6);
        else
            EXPECT_GT(worst, 0.5);
    }
}

// Below 3 pixels in either direction the two empty paths in out survive. At 3 x 3 the pass
// replaces them; had it appended, out[0] would still have no points.
TEST(ImpastoStrokesTest, TooSmallImagesLeaveOutAsItWas) {
    for (const Rect& r : {Rect(0, 0, 2, 10), Rect(0, 0, 10, 2), Rect(0, 0, 3, 3)}) {
        std::vector<StrokePath> out(2);
        DummyAbortTester abort;
        NoProgress progress;
        Args a;
        a.width = a.minimumWidth = 1.0f;
        GenerateImpastoStrokes(out, a.minimumWidth, abort,
                               MakeImages(r, PixelFormat::RGB(), 100, 1, 0), a.seed, a.coverage,
                               a.curvature, a.width, a.lengthFactor, a.colorVariation, progress);
        if (r.Width() < 3 || r.Height() < 3) {
            EXPECT_EQ(out.size(), 2u);
            EXPECT_TRUE(out[0].points.empty());
        } else {
            ASSERT_FALSE(out.empty());
            EXPECT_FALSE(out[0].points.empty());
        }
    }
}

// The seed is shared, and edges change the length of strokes but not their number, so near[i] and
// away[i] can be paired by index.
TEST(ImpastoStrokesTest, EdgesShortenAndAlphaSkips) {
    const Rect r(0, 0, 64, 64);
    const Args a;  // w 5; away from edges L = 11, near them 5
    const std::vector<StrokePath> away = Generate(MakeImages(r, PixelFormat::RGB(), 100, 1, 0), a);
    const std::vector<StrokePath> near =
        Generate(MakeImages(r, PixelFormat::RGB(), 100, 1, 0, 255), a);
    ASSERT_EQ(away.size(), near.size());
    ASSERT_GT(away.size(), 50u);
    double awaySum = 0.0;
    for (std::size_t i = 0; i < away.size(); ++i) {
        // The extra tenth leaves room for the extension at both ends.
        EXPECT_LE(Chord(near[i]), 5.0 * 1.1) << i;
        EXPECT_LE(Chord(away[i]), 11.0 * 1.1) << i;
        EXPECT_EQ(away[i].width, 5.0);
        EXPECT_EQ(away[i].points.capacity(), away[i].points.size());
        EXPECT_EQ(away[i].color[0], 100);  // no variation asked
        awaySum += Chord(away[i]);
    }
    // Strokes cut short at the border may lower the mean, but above 8 it cannot come from the
    // near-edge length of 5.
    EXPECT_GT(awaySum / double(away.size()), 8.0);

    StrokeImageSet images = MakeImages(r, PixelFormat::RGBA(), 100, 1, 0);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = 0; x < 32; ++x)
            images.color->PixelPointer(x, y)[3] = 0;
    const std::vector<StrokePath> half = Generate(images, a);
    ASSERT_FALSE(half.empty());
    EXPECT_LT(half.size(), away.size());
    for (const StrokePath& p : half) {
        // The field (1, 0) makes strokes run along y, so half the sum of the end x values gives
        // the starting column. The first opaque column is 32; 31 leaves a margin.
        EXPECT_GE(std::floor(p.points.front().x + p.points.back().x) / 2.0, 31.0);
        EXPECT_EQ(p.color[3], 100);
    }
}

TEST(ImpastoStrokesTest, SameSeedSameBytes) {
    const Rect r(2, -3, 50, 41);
    StrokeImageSet images = MakeImages(r, PixelFormat::RGB(), 0, 1, 0);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            unsigned char* c = images.color->PixelPointer(x, y);
            c[0] = (unsigned char)(x * 5);
            // Negative products wrap modulo 256: y = -3 gives -21, stored as 235.
            c[1] = (unsigned char)(y * 7);
            c[2] = (unsigned char)((x * y) % 256);
            *images.directionX->ValuePointer(x, y) = float(y - 20);
            *images.directionY->ValuePointer(x, y) = float(x - 25);
            *images.edges->ValuePointer(x, y) = (x + y) % 17 == 0 ? 255 : 0;
        }
    Args a;
    a.colorVariation = 0.3f;
    const std::vector<StrokePath> first = Generate(images, a);
    const std::vector<StrokePath> second = Generate(images, a);
    ASSERT_EQ(first.size(), second.size());
    ASSERT_FALSE(first.empty());
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i].points.size(), second[i].points.size()) << i;
        EXPECT_EQ(0, std::memcmp(first[i].points.data(), second[i].points.data(),
                                 first[i].points.size() * sizeof(DoublePoint)))
            << i;
        EXPECT_EQ(0, std::memcmp(first[i].color.values, second[i].color.values, 3)) << i;
    }
    a.seed = 12;
    const std::vector<StrokePath> other = Generate(images, a);
    // Unequal counts settle the question at once, which also keeps other[i] in range in the loop.
    bool differs = other.size() != first.size();
    for (std::size_t i = 0; !differs && i < first.size(); ++i)
        differs = other[i].points != first[i].points ||
                  std::memcmp(other[i].color.values, first[i].color.values, 3) != 0;
    EXPECT_TRUE(differs);
}

TEST(ImpastoStrokesTest, ProgressAbortAndErrors) {
    const Rect r(0, 0, 48, 48);
    const StrokeImageSet images = MakeImages(r, PixelFormat::RGB(), 100, 1, 0);
    Args a;
    a.width = a.minimumWidth = 2.0f;
    {
        RecordingProgress progress;
        AbortAfterProgress abort(progress, 0.6);
        std::vector<StrokePath> out;
        EXPECT_THROW(GenerateImpastoStrokes(out, a.minimumWidth, abort, images, a.seed, a.coverage,
                                            a.curvature, a.width, a.lengthFactor, a.colorVariation,
                                            progress),
                     RenderAbortException);
        // An abort midway keeps the strokes finished so far.
        EXPECT_FALSE(out.empty());
        EXPECT_LT(out.size(), Generate(images, a).size());
        for (std::size_t i = 1; i < progress.values.size(); ++i)
            EXPECT_GE(progress.values[i], progress.values[i - 1]);
        // The last report must lie close to the limit, so a pass that polls the abort tester too
        // rarely fails here.
        EXPECT_NEAR(progress.values.back(), 0.6, 0.1);
    }
    {
        std::vector<StrokePath> out(3);
        NoProgress progress;
        // An abort already set at the start leaves the three old entries in place, and so does a
        // missing image below.
        AlwaysAbort abort;
        EXPECT_THROW(GenerateImpastoStrokes(out, a.minimumWidth, abort, images, a.seed, a.coverage,
                                            a.curvature, a.width, a.lengthFactor, a.colorVariation,
                                            progress),
                     RenderAbortException);
        EXPECT_EQ(out.size(), 3u);
        DummyAbortTester never;
        // The copy shares its images with the original, and reset drops just the copy's pointer.
        StrokeImageSet missing = images;
        missing.edges.reset();
        EXPECT_THROW(GenerateImpastoStrokes(out, a.minimumWidth, never, missing, a.seed, a.coverage,
                                            a.curvature, a.width, a.lengthFactor, a.colorVariation,
                                            progress),
                     RenderException);
        EXPECT_EQ(out.size(), 3u);
    }
}

// With width and length 0 the straight piece shrinks to the start. A division by either would show
// up as NaN or infinity in the points.
TEST(ImpastoStrokesTest, ZeroWidthTakesNoStep) {
    const Rect r(0, 0, 20, 20);
    const StrokeImageSet images = MakeImages(r, PixelFormat::RGB(), 100, 0.0f, 1.0f);
    StrokePath path = StartPath(images, {10, 10});
    RandomGenerator g(5);
    BuildImpastoPath(path, images, 0.0f, {10, 10}, 0.5f, 0.0f, g);
    EXPECT_EQ(DrawsTaken(g, 5), 1);
    ASSERT_EQ(path.points.size(), 4u);
    for (const DoublePoint& p : path.points)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

}  // namespace
}  // namespace pigmora
