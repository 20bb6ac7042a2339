#include "strokes/HatchStrokes.h"

#include <gtest/gtest.h>

#include <algorithm>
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

StrokeImageSet MakeImages(const Rect& r, unsigned short lum, float strength) {
    StrokeImageSet set;
    set.color = std::make_shared<Image<unsigned char>>(PixelFormat::RGB(), r);
    set.color->Fill(90);
    set.strength = std::make_shared<SingleChannelImage<float>>(r);
    set.strength->Fill(strength);
    set.smoothStrength = std::make_shared<SingleChannelImage<float>>(r);
    set.smoothStrength->Fill(strength);
    set.luminance = std::make_shared<SingleChannelImage<unsigned short>>(r);
    set.luminance->Fill(lum);
    return set;
}

int DrawsTaken(const RandomGenerator& used, int seed) {
    RandomGenerator g(seed);
    for (int n = 0; n < 1000; ++n) {
        if (g.State() == used.State())
            return n;
        g.NextInt(2);
    }
    return -1;
}

struct Args {
    float minimumWidth = 4.0f;
    int seed = 3;
    double toneLevel = 1.0;
    double strengthThreshold = 0.0;
    double spacingFactor = 0.5;
    DoublePoint direction{1.0, 0.0};
    float curvature = 0.0f;
    float width = 5.0f;
    float steps = 1.2f;
};

std::vector<StrokePath> Hatch(const StrokeImageSet& images, const Args& a = {}) {
    std::vector<StrokePath> out;
    DummyAbortTester abort;
    NoProgress progress;
    GenerateHatchStrokes(out, a.minimumWidth, abort, images, a.seed, a.toneLevel,
                         a.strengthThreshold, a.direction, a.curvature, a.width, a.steps, progress);
    return out;
}

std::vector<StrokePath> CrossHatch(const StrokeImageSet& images, const Args& a = {}) {
    std::vector<StrokePath> out;
    DummyAbortTester abort;
    NoProgress progress;
    GenerateCrossHatchStrokes(out, a.minimumWidth, abort, images, a.seed, a.spacingFactor,
                              a.toneLevel, a.direction, a.curvature, a.width, a.steps, progress);
    return out;
}

TEST(HatchStrokesTest, ThresholdAndSpacing) {
    EXPECT_EQ(SketchFieldThreshold(0.0f), 0.3f);
    EXPECT_NEAR(SketchFieldThreshold(1.0f), 0.01f, 1e-6f);
    EXPECT_TRUE(std::isfinite(SketchFieldThreshold(-0.52040815f)));
    EXPECT_FLOAT_EQ(HatchStrokeSpacing(10.0f, 0.0f), 6.0f);
    EXPECT_FLOAT_EQ(HatchStrokeSpacing(10.0f, 1.0f), 9.0f);
    EXPECT_EQ(HatchStrokeSpacing(0.5f, 0.0f), 0.5f);

    SingleChannelImage<float> field(Rect(0, 0, 4, 4));
    field.Fill(1.0f);
    field.outsideValue = 0.0f;
    *field.ValuePointer(2, 1) = 3.0f;
    const FloatPoint inner = GuideGradientAt(field, {1, 1});
    EXPECT_EQ(inner.x, 1.0f);  // (3 - 1) / 2
    EXPECT_EQ(inner.y, 0.0f);
    const FloatPoint corner = GuideGradientAt(field, {0, 0});
    EXPECT_EQ(corner.x, 0.5f);  // (1 - outside 0) / 2
    EXPECT_EQ(corner.y, 0.5f);
}

TEST(HatchStrokesTest, BuildSketchPathStepsAndDraws) {
    const Rect r(0, 0, 60, 60);
    struct Case {
        const char* name;
        float field;    // uniform, threshold 0.3
        int lumStepAt;  // rows from here on are 8193 darker; -1: uniform
        int status, draws;
        std::size_t points;
    };
    // Start (30, 20); direction (1, 0) makes the path run down (+y) in steps of w = 4.
    const Case cases[] = {
        // steps 1.2: ceil(2.2) = 3 steps, four polyline points, ten control points; two draws
        // at the start and two per point.
        {"weak field", 0.0f, -1, 0, 8, 10},
        // A uniform strong field has no gradient: unit(0, 0) = (1, 0), so d = (0, 1); no draws.
        {"strong field", 1.0f, -1, 0, 0, 10},
        // Exactly at the threshold: the start draws, the steps do not.
        {"field at threshold", 0.3f, -1, 0, 2, 10},
        {"tone change at the first step", 0.0f, 21, -1, 2, 1},
        {"tone change at the third step", 0.0f, 29, 0, 6, 7},
    };
    for (const Case& c : cases) {
        StrokeImageSet images = MakeImages(r, 10000, c.field);
        if (c.lumStepAt >= 0)
            for (int y = c.lumStepAt; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x)
                    *images.luminance->ValuePointer(x, y) = 10000 + 8193;
        StrokePath path;
        path.points.assign(1, DoublePoint{-7.0, -7.0});
        RandomGenerator g(4);
        const KVResult status =
            BuildSketchPath(path, *images.color, *images.luminance, *images.strength, 4.0f, 30.0f,
                            20.0f, double(SketchFieldThreshold(0.0f)), {1.0, 0.0}, 1.2f, g);
        EXPECT_EQ(status.Code(), c.status) << c.name;
        EXPECT_EQ(DrawsTaken(g, 4), c.draws) << c.name;
        EXPECT_EQ(path.width, 4.0) << c.name;
        ASSERT_EQ(path.points.size(), c.points) << c.name;
        if (c.status != 0) {
            EXPECT_EQ(path.points[0].x, -7.0) << c.name;  // left as it was
            continue;
        }
        EXPECT_GT(path.points.back().y, path.points.front().y + 3.0) << c.name;
        if (c.field > 0.3f) {
            // The first step goes along (0, 1); the steps after it find no gradient either, and
            // unit(0, 0) = (1, 0) is not against d: (30, 20), (30, 24), (34, 24), (38, 24).
            EXPECT_NEAR(path.points.back().y, 24.0, 1e-9) << c.name;
            EXPECT_GT(path.points.back().x, 38.0) << c.name;
        }
    }
}

TEST(HatchStrokesTest, FieldIsolinesGuideThePath) {
    // A field rising along x: strong everywhere, gradient (0.05, 0): isolines run along y.
    const Rect r(0, 0, 40, 40);
    StrokeImageSet images = MakeImages(r, 10000, 0.0f);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            *images.strength->ValuePointer(x, y) = 0.5f + 0.1f * float(x);
    StrokePath path;
    RandomGenerator g(4);
    // Direction (0, 1) would send a weak-field path along -x.
    ASSERT_EQ(BuildSketchPath(path, *images.color, *images.luminance, *images.strength, 3.0f, 10.0f,
                              10.0f, 0.3, {0.0, 1.0}, 3.0f, g)
                  .Code(),
              0);
    EXPECT_EQ(DrawsTaken(g, 4), 0);
    for (const DoublePoint& p : path.points)
        EXPECT_EQ(p.x, 10.0);
}

TEST(HatchStrokesTest, ToneLimitAndStrengthTest) {
    const Rect r(0, 0, 40, 40);
    struct Case {
        unsigned short lum;
        double toneLevel;
        bool hatched;
    };
    const Case cases[] = {{27852, 0.85, true},
                          {27853, 0.85, false},
                          {32768, 1.5, true},
                          {0, -0.5, true},
                          {1, 0.0, false}};
    for (const Case& c : cases) {
        Args a;
        a.toneLevel = c.toneLevel;
        const StrokeImageSet images = MakeImages(r, c.lum, 0.0f);
        EXPECT_EQ(!Hatch(images, a).empty(), c.hatched) << c.lum << " " << c.toneLevel;
        EXPECT_EQ(!CrossHatch(images, a).empty(), c.hatched) << c.lum << " " << c.toneLevel;
    }
    // The strength test reads the smoothed strength and only in the first layer.
    Args a;
    a.strengthThreshold = 0.2;
    StrokeImageSet images = MakeImages(r, 0, 0.19f);
    EXPECT_TRUE(Hatch(images, a).empty());
    images.smoothStrength->Fill(0.2f);
    EXPECT_FALSE(Hatch(images, a).empty());
    images.smoothStrength->Fill(0.0f);
    EXPECT_FALSE(CrossHatch(images, a).empty());
}

TEST(HatchStrokesTest, WidthsCountsAndOrder) {
    const Rect r(0, 0, 48, 40);
    const StrokeImageSet images = MakeImages(r, 5000, 0.0f);
    struct Case {
        float width, minimumWidth;
        double stored;
    };
    // Traced with max(0.8 × width, minimum), drawn at least width wide.
    const Case cases[] = {{10, 4, 10}, {10, 12, 12}, {5, 4, 5}};
    for (const Case& c : cases) {
        Args a;
        a.width = c.width;
        a.minimumWidth = c.minimumWidth;
        for (const std::vector<StrokePath>& out : {Hatch(images, a), CrossHatch(images, a)}) {
            ASSERT_FALSE(out.empty());
            for (const StrokePath& p : out) {
                EXPECT_EQ(p.width, c.stored);
                EXPECT_EQ(p.points.capacity(), p.points.size());
                EXPECT_EQ(p.color[0], 90);
            }
        }
    }
    // Uniform tone: every seed point of the grown area hatches; the cross layer is denser with
    // a spacing factor 0 (0.6 w against 0.6 w, same area) only in its own pattern.
    Args a;
    const std::vector<StrokePath> hatch = Hatch(images, a);
    a.spacingFactor = 1.0;  // 1.0 w: sparser than the hatch's 0.6 w
    EXPECT_LT(CrossHatch(images, a).size(), hatch.size());
}

// A uniform tone never stops a path: one path per seed point of the grown area, in the order
// the seed points come (not shuffled), each starting at its seed point.
TEST(HatchStrokesTest, OnePathPerSeedPointInSeedOrder) {
    const Rect r(0, 0, 50, 44);
    const StrokeImageSet images = MakeImages(r, 5000, 0.0f);
    Args a;  // w = max(4, 4) = 4
    a.curvature = 1.0f;
    struct Layer {
        bool cross;
        double spacing;
    };
    for (const Layer& layer : {Layer{false, 0.9 * 4.0}, Layer{true, 0.8 * 4.0}}) {
        std::vector<DoublePoint> seeds;
        DummyAbortTester abort;
        NoProgress progress;
        GenerateSeedPoints(seeds, r.Inflated(4), float(layer.spacing), a.seed, abort, progress);
        const std::vector<StrokePath> out = layer.cross ? CrossHatch(images, a) : Hatch(images, a);
        ASSERT_EQ(out.size(), seeds.size()) << layer.cross;
        int checked = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const DoublePoint c = r.Inflated(-2).ClampPointDouble(seeds[i]);
            if (c.x != seeds[i].x || c.y != seeds[i].y)
                continue;
            const DoublePoint f = out[i].points.front();
            // The first point, moved a quarter width out along the end chord.
            EXPECT_LE(std::hypot(f.x - double(float(seeds[i].x)), f.y - double(float(seeds[i].y))),
                      1.0 + 1e-9)
                << i;
            ++checked;
        }
        EXPECT_GT(checked, 50);
    }
}

// One layer aborted once its progress passes `after`: it must throw, leaving out filled.
void ExpectAbortAfter(bool cross, double after, const StrokeImageSet& images, const Args& a,
                      RecordingProgress& progress, std::vector<StrokePath>& out) {
    AbortAfterProgress abort(progress, after);
    if (cross)
        EXPECT_THROW(GenerateCrossHatchStrokes(out, a.minimumWidth, abort, images, a.seed,
                                               a.spacingFactor, a.toneLevel, a.direction,
                                               a.curvature, a.width, a.steps, progress),
                     RenderAbortException);
    else
        EXPECT_THROW(GenerateHatchStrokes(out, a.minimumWidth, abort, images, a.seed, a.toneLevel,
                                          a.strengthThreshold, a.direction, a.curvature, a.width,
                                          a.steps, progress),
                     RenderAbortException);
}

void ExpectSamePaths(const std::vector<StrokePath>& got, const std::vector<StrokePath>& want,
                     bool cross) {
    ASSERT_EQ(got.size(), want.size()) << cross;
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].width, want[i].width) << cross << " " << i;
        ASSERT_EQ(got[i].points.size(), want[i].points.size()) << cross << " " << i;
        ASSERT_EQ(got[i].points.capacity(), got[i].points.size()) << cross << " " << i;
        ASSERT_EQ(std::memcmp(got[i].points.data(), want[i].points.data(),
                              want[i].points.size() * sizeof(DoublePoint)),
                  0)
            << cross << " " << i;
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(got[i].color[c], want[i].color[c]) << cross << " " << i;
    }
}

// Both layers the plain way: every seed point in turn, its path traced and finished through
// BuildSketchPath with the one generator, so the curves made over the pool must give these.
TEST(HatchStrokesTest, PathsAreThoseBuiltOneByOneInSeedOrder) {
    const Rect r(0, 0, 330, 250);
    StrokeImageSet images = MakeImages(r, 0, 0.0f);
    // Tones that stop some paths early, fields strong in bands (isolines) and weak between
    // them (wobbles that draw from the generator), colours that tell the paths apart.
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            *images.luminance->ValuePointer(x, y) = (unsigned short)((x * 97 + y * 211) % 30000);
            const float f = (x / 20 + y / 30) % 2 ? 0.2f + 0.01f * float(x % 20) : 0.1f;
            *images.strength->ValuePointer(x, y) = f;
            *images.smoothStrength->ValuePointer(x, y) = 0.9f * f;
            images.color->PixelPointer(x, y)[0] = (unsigned char)(x + y);
            images.color->PixelPointer(x, y)[1] = (unsigned char)(3 * x);
        }
    const Args a{.minimumWidth = 1.5f,
                 .toneLevel = 0.8,
                 .strengthThreshold = 0.15,
                 .direction = {0.6, 0.8},
                 .width = 2.0f,
                 .steps = 6.0f};
    for (const bool cross : {false, true}) {
        const float w = std::max(0.8f * a.width, a.minimumWidth);
        const float spacing = cross ? std::max(0.5f, float((0.6 + 0.4 * a.spacingFactor) * w))
                                    : HatchStrokeSpacing(w, a.curvature);
        const SingleChannelImage<float>& field = cross ? *images.strength : *images.smoothStrength;
        std::vector<DoublePoint> seeds;
        DummyAbortTester abort;
        NoProgress progress;
        GenerateSeedPoints(seeds, r.Inflated(CeilToInt(w)), spacing, a.seed, abort, progress);
        RandomGenerator random(a.seed);
        std::vector<StrokePath> want;
        StrokePath working;
        std::vector<std::size_t> seedOf;  // the seed index of each path of want
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            const DoublePoint& p = seeds[i];
            const IntPoint q =
                r.ClampPoint({int(std::floor(p.x + 0.5)), int(std::floor(p.y + 0.5))});
            if (!cross && double(*field.ValuePointer(q.x, q.y)) < a.strengthThreshold)
                continue;
            if (*images.luminance->ValuePointer(q.x, q.y) > (unsigned short)(a.toneLevel * 32768))
                continue;
            working.color.format = images.color->format;
            std::copy(images.color->PixelPointer(q.x, q.y),
                      images.color->PixelPointer(q.x, q.y) + 3, working.color.values);
            if (BuildSketchPath(working, *images.color, *images.luminance, field, w, float(p.x),
                                float(p.y), SketchFieldThreshold(a.curvature), a.direction, a.steps,
                                random)
                    .Code() != 0)
                continue;
            working.width = std::max(working.width, double(a.width));
            AppendStrokePath(want, working);
            seedOf.push_back(i);
        }
        const std::vector<StrokePath> got = cross ? CrossHatch(images, a) : Hatch(images, a);
        // Several rounds of tracing, each of several blocks of curves.
        ASSERT_GT(want.size(), 9000u) << cross;
        ASSERT_EQ(got.size(), want.size()) << cross;
        ExpectSamePaths(got, want, cross);
        // Aborted in a later round, while the blocks of the round before are being made: the
        // paths of the seeds before the abort, the same ones.
        RecordingProgress recorded;
        std::vector<StrokePath> cut;
        ExpectAbortAfter(cross, 0.85, images, a, recorded, cut);
        // The first report past 0.85 comes at a seed index divisible by 100, the abort at the
        // next such index.
        const double split = cross ? 0.2 : 0.4;
        std::size_t abortAt = 0;
        while (split + (1.0 - split) * double(abortAt) / double(seeds.size()) <= 0.85)
            abortAt += 100;
        abortAt += 100;
        const std::size_t kept =
            std::size_t(std::lower_bound(seedOf.begin(), seedOf.end(), abortAt) - seedOf.begin());
        ASSERT_GT(kept, want.size() / 2) << cross;
        ASSERT_EQ(cut.size(), kept) << cross;
        ExpectSamePaths(cut, std::vector<StrokePath>(want.begin(), want.begin() + cut.size()),
                        cross);
    }
}

TEST(HatchStrokesTest, SameSeedSameBytes) {
    const Rect r(1, 2, 45, 39);
    StrokeImageSet images = MakeImages(r, 0, 0.0f);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            *images.luminance->ValuePointer(x, y) = (unsigned short)((x * 311 + y * 97) % 30000);
            *images.strength->ValuePointer(x, y) = float((x * y) % 7) * 0.1f;
            *images.smoothStrength->ValuePointer(x, y) = float((x + 2 * y) % 5) * 0.1f;
        }
    Args a;
    a.curvature = 0.4f;
    a.strengthThreshold = 0.05;
    for (bool cross : {false, true}) {
        const auto run = [&](const Args& args) {
            return cross ? CrossHatch(images, args) : Hatch(images, args);
        };
        const std::vector<StrokePath> first = run(a), second = run(a);
        ASSERT_EQ(first.size(), second.size());
        ASSERT_FALSE(first.empty());
        for (std::size_t i = 0; i < first.size(); ++i) {
            ASSERT_EQ(first[i].points.size(), second[i].points.size());
            EXPECT_EQ(0, std::memcmp(first[i].points.data(), second[i].points.data(),
                                     first[i].points.size() * sizeof(DoublePoint)));
            EXPECT_EQ(first[i].width, second[i].width);
        }
        Args other = a;
        other.seed = 4;
        const std::vector<StrokePath> third = run(other);
        bool differs = third.size() != first.size();
        for (std::size_t i = 0; !differs && i < first.size(); ++i)
            differs = third[i].points != first[i].points;
        EXPECT_TRUE(differs) << cross;
    }
}

TEST(HatchStrokesTest, ProgressAbortAndErrors) {
    const Rect r(0, 0, 64, 64);
    const StrokeImageSet images = MakeImages(r, 0, 0.0f);
    Args a;
    a.width = a.minimumWidth = 1.0f;
    for (bool cross : {false, true}) {
        RecordingProgress progress;
        std::vector<StrokePath> out;
        ExpectAbortAfter(cross, 0.75, images, a, progress, out);
        EXPECT_FALSE(out.empty());
        EXPECT_LT(out.size(), (cross ? CrossHatch(images, a) : Hatch(images, a)).size());
        // The loop's first report is the split between seed points and paths.
        const double split = cross ? 0.2 : 0.4;
        EXPECT_NE(std::find(progress.values.begin(), progress.values.end(), split),
                  progress.values.end());
        for (std::size_t i = 1; i < progress.values.size(); ++i)
            EXPECT_GE(progress.values[i], progress.values[i - 1]);
    }
    std::vector<StrokePath> out(3);
    NoProgress progress;
    AlwaysAbort abort;
    EXPECT_THROW(GenerateHatchStrokes(out, a.minimumWidth, abort, images, a.seed, a.toneLevel,
                                      a.strengthThreshold, a.direction, a.curvature, a.width,
                                      a.steps, progress),
                 RenderAbortException);
    EXPECT_EQ(out.size(), 3u);
    DummyAbortTester never;
    StrokeImageSet noSmooth = images;
    noSmooth.smoothStrength.reset();
    EXPECT_THROW(GenerateHatchStrokes(out, a.minimumWidth, never, noSmooth, a.seed, a.toneLevel,
                                      a.strengthThreshold, a.direction, a.curvature, a.width,
                                      a.steps, progress),
                 RenderException);
    EXPECT_EQ(out.size(), 3u);
    GenerateCrossHatchStrokes(out, a.minimumWidth, never, noSmooth, a.seed, a.spacingFactor,
                              a.toneLevel, a.direction, a.curvature, a.width, a.steps, progress);
    EXPECT_GT(out.size(), 3u);
}

}  // namespace
}  // namespace pigmora
