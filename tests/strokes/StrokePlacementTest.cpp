/*
 * Checks stroke tracing and placement against hand-worked figures and a slow, plain rewrite of the
 * same loop. Small uniform image sets make the results predictable: single records go through
 * TraceStrokeDirection, and whole lists come from PlaceStrokes and are compared record by record.
 * The reference repeats the random draws in the same order, so changing the order or number of
 * draws in the placement breaks the match. The remaining tests cover repeatability for a seed,
 * independence from the thread count, progress values, what an abort leaves in the output list,
 * and refusal of incomplete image sets.
 */
#include "strokes/StrokePlacement.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "imageops/ColorJitter.h"
#include "strokes/SeedPoints.h"

namespace pigmora {
namespace {

static_assert(sizeof(StrokeRecord) == 64, "a stroke record carries no more than it needs");

class NoProgress : public ProgressUpdateSink {
public:
    void Update(double) override {}
};

class RecordingProgress : public ProgressUpdateSink {
public:
    std::vector<double> values;
    void Update(double v) override { values.push_back(v); }
};

// Lets `calls` abort tests pass, from any thread, and aborts every later one.
class AbortAfterCalls : public AbortTester {
public:
    explicit AbortAfterCalls(int calls) : left_(calls) {}
    // fetch_sub returns the count before the decrement. With calls = 2 the tests see 2, 1 and 0,
    // so two pass and the third aborts; the count then goes on falling below zero, which keeps
    // every later test aborting.
    bool IsAborted() override { return left_.fetch_sub(1) <= 0; }
    // The starting count minus this value is the number of abort tests made so far, which the
    // abort test uses to measure a full run.
    int Left() const { return left_.load(); }
    // Goes through IsAborted, so a throwing test uses up one call just as a plain one does.
    void ThrowIfAborted() override {
        if (IsAborted())
            throw RenderAbortException();
    }

private:
    std::atomic<int> left_;
};

class AlwaysAbort : public AbortTester {
public:
    bool IsAborted() override { return true; }
};

// A uniform set: colour rgb (and alpha), one strength, one direction vector everywhere.
StrokeImageSet MakeImages(const Rect& r, const PixelFormat& format, unsigned char value,
                          float strength, float gx, float gy) {
    // All five planes share the rectangle r. Fill writes the same value to every channel, so an
    // RGBA set made with 255 is opaque white.
    StrokeImageSet set;
    set.color = std::make_shared<Image<unsigned char>>(format, r);
    set.color->Fill(value);
    set.strength = std::make_shared<SingleChannelImage<float>>(r);
    set.strength->Fill(strength);
    set.edges = std::make_shared<SingleChannelImage<unsigned char>>(r);
    set.edges->Fill(0);
    set.directionX = std::make_shared<SingleChannelImage<float>>(r);
    set.directionX->Fill(gx);
    set.directionY = std::make_shared<SingleChannelImage<float>>(r);
    set.directionY->Fill(gy);
    return set;
}

// Builds a record whose colour is that of the pixel under its anchor. The coordinates are cut to
// integers and the pixel is read, so the anchor must lie inside the image.
StrokeRecord Stroke(float x, float y, float size, const StrokeImageSet& images) {
    StrokeRecord s;
    s.x = x;
    s.y = y;
    s.size = size;
    s.color.format = images.color->format;
    const unsigned char* c = images.color->PixelPointer(int(x), int(y));
    std::copy(c, c + s.color.format.totalChannels, s.color.values);
    return s;
}

// Changes one channel in rows y0 up to but not including y1, over the full width.
void FillRows(Image<unsigned char>& image, int y0, int y1, int channel, unsigned char v) {
    for (int y = y0; y < y1; ++y)
        for (int x = image.GetRect().x0; x < image.GetRect().x1; ++x)
            image.PixelPointer(x, y)[channel] = v;
}

TEST(TraceStrokeDirectionTest, StrengthModulatesTheSize) {
    struct Case {
        float strength, expectedSize;
    };
    // 1.1 - s clamped to 0.5..1.4.
    const Case cases[] = {{0.0f, 11.0f}, {0.1f, 10.0f}, {1.0f, 5.0f}, {-1.0f, 14.0f}};
    // With size 10, strength 0.1 gives a factor of 1.0 and keeps 10. Strength 1 gives 0.1, raised
    // to 0.5 for a size of 5, and strength -1 gives 2.1, lowered to 1.4 for 14.
    for (const Case& c : cases) {
        const StrokeImageSet images =
            MakeImages(Rect(0, 0, 64, 64), PixelFormat::RGB(), 100, c.strength, 1, 0);
        StrokeRecord s = Stroke(30, 30, 10, images);
        TraceStrokeDirection(s, images, 1.0f);
        EXPECT_FLOAT_EQ(s.size, c.expectedSize) << c.strength;
    }
}

TEST(TraceStrokeDirectionTest, TracesAcrossTheFieldAndStopsAtColourEdges) {
    // The stroke runs across the field: a unit field (gx, gy) gives the direction (gy, -gx), so
    // (1, 0) leads upward and (0, 1) to the right. Half a step is added and the anchor moved back
    // only when the traced distance exceeds the size, which is why the 8 long stroke ends at
    // exactly -8.
    struct Case {
        const char* name;
        float gx, gy;
        int edgeChannelDifference;  // in rows above y = 30; 0: uniform
        float length;
        float x, y, dx, dy;  // expected
    };
    // size 10 (strength 0.1), anchor (30, 30), step = L / 10.
    const Case cases[] = {
        // Uniform: 10 steps of 2 = 20 > size: anchor back by trunc(v) = (0, -2), half a step more.
        {"uniform", 1, 0, 0, 20, 30, 32, 0, -21},
        // A zero field is (1, 0): the same upward stroke.
        {"zero field", 0, 0, 0, 20, 30, 32, 0, -21},
        // Field along y: strokes run along +x.
        {"field down", 0, 5, 0, 20, 28, 30, 21, 0},
        // Length within the size: no move.
        {"short", 1, 0, 0, 8, 30, 30, 0, -8},
        // Colour differs from the first sample on (row 28 and above): one step.
        {"edge at first sample", 1, 0, 44, 20, 30, 30, 0, -2},
        // 43 / sqrt(3) stays below 25: no stop.
        {"edge below threshold", 1, 0, 43, 20, 30, 32, 0, -21},
        // Zero length: no sample, the unit vector stays.
        {"zero length", 1, 0, 0, 0, 30, 30, 0, -1},
    };
    for (const Case& c : cases) {
        StrokeImageSet images =
            MakeImages(Rect(0, 0, 64, 64), PixelFormat::RGB(), 100, 0.1f, c.gx, c.gy);
        // Rows 0 to 28 change, so the first sample, at y = 30 - 2 = 28, already meets the other
        // colour. A difference of 44 in one channel gives 44 / sqrt(3) = 25.4, just over the
        // threshold of 25.
        if (c.edgeChannelDifference)
            FillRows(*images.color, 0, 29, 1,
                     static_cast<unsigned char>(100 + c.edgeChannelDifference));
        StrokeRecord s = Stroke(30, 30, 10, images);
        TraceStrokeDirection(s, images, c.length);
        EXPECT_FLOAT_EQ(s.size, 10) << c.name;
        EXPECT_FLOAT_EQ(s.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(s.y, c.y) << c.name;
        // The component expected to be 0 may hold a tiny rounding remainder, for which a
        // comparison relative to the value would be too strict.
        EXPECT_NEAR(s.dx, c.dx, 1e-5) << c.name;
        EXPECT_NEAR(s.dy, c.dy, 1e-5) << c.name;
    }
}

TEST(TraceStrokeDirectionTest, DiagonalFieldMatchesPlainReference) {
    // The field (3, 4) has length 5, so its unit vector is (0.6, 0.8) and the stroke direction
    // (0.8, -0.6). This also shows that the length of the field does not scale the stroke.
    StrokeImageSet images = MakeImages(Rect(0, 0, 64, 64), PixelFormat::RGB(), 100, 0.1f, 3, 4);
    // Colour changes right of x = 40: the trace along (0.8, -0.6) stops there.
    for (int y = 0; y < 64; ++y)
        for (int x = 40; x < 64; ++x)
            images.color->PixelPointer(x, y)[0] = 200;
    StrokeRecord s = Stroke(30.25f, 30.5f, 10, images);
    TraceStrokeDirection(s, images, 30.0f);
    // step 3, v = (2.4, -1.8); samples x = trunc(30.25 + 2.4 i): 32, 35, 37, 39, 42 (stops, i=5).
    const float vx = 0.8f * 3.0f, vy = -0.6f * 3.0f;
    // The stop still counts the fifth step. Five steps of 3 cover 15, more than the size of 10, so
    // half a step is added, dx = 12 + 1.2 = 13.2, and the anchor moves back by trunc(2.4, -1.8) =
    // (2, -1).
    EXPECT_FLOAT_EQ(s.dx, vx * 5 + 0.5f * vx);
    EXPECT_FLOAT_EQ(s.dy, vy * 5 + 0.5f * vy);
    EXPECT_FLOAT_EQ(s.x, 30.25f - 2.0f);
    EXPECT_FLOAT_EQ(s.y, 30.5f + 1.0f);
}

TEST(TraceStrokeDirectionTest, BorderAnchorsTakeHalfTheLengthAndKeepTheirSize) {
    struct Case {
        float x, y;
    };
    // The image covers 0 to 63, so the first four anchors lie on its outermost columns and rows
    // and the last two outside it. Both kinds take the same short path without a trace.
    const Case cases[] = {{0, 10}, {63, 10}, {10, 0}, {10, 63}, {-3, 10}, {70, -5}};
    for (const Case& c : cases) {
        // Strength 1 would halve the size to 3.5 if it were applied, so an unchanged 7 proves that
        // border anchors skip the modulation. The field (0, 2) leads to the right, hence half of
        // 12 in dx.
        StrokeImageSet images = MakeImages(Rect(0, 0, 64, 64), PixelFormat::RGB(), 100, 1, 0, 2);
        // Filled in by hand because Stroke reads the pixel under the anchor, and some of these
        // anchors have none.
        StrokeRecord s;
        s.x = c.x;
        s.y = c.y;
        s.size = 7;
        s.color.format = PixelFormat::RGB();
        TraceStrokeDirection(s, images, 12);
        EXPECT_EQ(s.x, c.x);
        EXPECT_EQ(s.y, c.y);
        EXPECT_EQ(s.size, 7);
        EXPECT_FLOAT_EQ(s.dx, 6);
        EXPECT_FLOAT_EQ(s.dy, 0);
    }
}

bool SameRecords(const std::vector<StrokeRecord>& a, const std::vector<StrokeRecord>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const StrokeRecord &p = a[i], &q = b[i];
        // Compares x, y, size, dx and dy as bytes, which relies on these five floats standing
        // first in the record. Of the colour only the channels in use count, since the values
        // behind them carry no meaning.
        if (std::memcmp(&p, &q, 5 * sizeof(float)) != 0 || !(p.color.format == q.color.format) ||
            std::memcmp(p.color.values, q.color.values, std::size_t(p.color.format.totalChannels)))
            return false;
    }
    return true;
}

// Plain reference of the loop for a uniform field (1, 0) and strokes shorter than their size,
// so that no anchor moves: checks the seed area and spacing, the order of the draws of both
// generators and the dropping of transparent seeds.
struct ReferenceRecord {
    // There is no dx here: in a field of (1, 0) strokes run straight up, and the test expects 0
    // for it.
    float x, y, size, dy;
    unsigned char color[4];
};

std::vector<ReferenceRecord> Reference(const StrokeImageSet& images, float size, int seed,
                                       double density, float minimumSize, double lengthFactor,
                                       float variation, float strength) {
    const float radius = std::max(minimumSize, size);
    const Rect r = images.color->GetRect();
    // Seeds are also spread outside the image, by the radius rounded up on each side, so that
    // strokes anchored beyond the border can reach in. Radius 4 turns (-3, 5, 29, 26) into (-7, 1,
    // 33, 30).
    const Rect area(r.x0 - int(std::ceil(radius)), r.y0 - int(std::ceil(radius)),
                    r.x1 + int(std::ceil(radius)), r.y1 + int(std::ceil(radius)));
    // Density 0.5 with radius 4 gives 4 * (0.3 + 0.2) = 2. A density above about 1.33 makes the
    // factor negative, so the lower limit of 0.1 is needed to keep the spacing positive.
    const double spacing = std::max(0.1, radius * ((1 - density) * 0.6000000000000001 + 0.2));
    std::vector<DoublePoint> points;
    DummyAbortTester abort;
    NoProgress progress;
    GenerateSeedPoints(points, area, spacing, seed, abort, progress);
    ShuffleSeedPoints(points.begin(), points.end(), seed);
    // Both generators start from the same seed but advance separately: one serves sizes and
    // lengths, the other only the colour jitter, so jitter draws never shift the sizes that
    // follow.
    RandomGenerator random(seed), jitter(seed);
    const float baseLength = float(radius * (lengthFactor + 0.5));
    std::vector<ReferenceRecord> out;
    for (const DoublePoint& p : points) {
        ReferenceRecord rec{
            float(p.x), float(p.y), random.NextFloatInRange(0.9f, 1.1f) * radius, 0, {}};
        // A seed outside the image takes the colour of the nearest edge pixel. Only this lookup is
        // clamped; the record keeps its own position, and the border test below uses that.
        const int px = std::clamp(int(std::floor(p.x + 0.5)), r.x0, r.x1 - 1);
        const int py = std::clamp(int(std::floor(p.y + 0.5)), r.y0, r.y1 - 1);
        const unsigned char* c = images.color->PixelPointer(px, py);
        // The size has been drawn by now, but not the length or the jitter. A transparent seed
        // therefore uses up exactly one draw, and moving this check would shift every later
        // record.
        if (c[3] == 0)
            continue;
        const float length = baseLength * random.NextFloatInRange(0.8f, 1.2f);
        const int ix = int(std::floor(rec.x + 0.5f)), iy = int(std::floor(rec.y + 0.5f));
        // Only anchors at least one pixel inside every edge are traced. For the rectangle (-3, 5,
        // 29, 26) that means columns -2 to 27 and rows 6 to 24.
        if (ix >= r.x0 + 1 && ix < r.x1 - 1 && iy >= r.y0 + 1 && iy < r.y1 - 1) {
            rec.size *= std::clamp(1.1f - strength, 0.5f, 1.4f);
            // The trace takes whole steps, so it can run past the length. Size 3.6 and length 0.9
            // give a step of 0.25 and 3.6 steps, rounded up to 4, hence dy = -1.0.
            const float step = length / rec.size;
            rec.dy = -step * std::ceil(length / step);
        } else {
            rec.dy = -(0.5f * length);
        }
        Pixel<unsigned char> color(images.color->format);
        std::copy(c, c + 4, color.values);
        JitterColor(color, variation, jitter);
        std::copy(color.values, color.values + 4, rec.color);
        // The minimum comes last because the step above depends on the modulated size. Raising it
        // earlier would change dy.
        rec.size = std::max(minimumSize, rec.size);
        out.push_back(rec);
    }
    return out;
}

TEST(PlaceStrokesTest, MatchesPlainReference) {
    struct Case {
        float size, minimumSize;
        double density, lengthFactor;
        float variation, strength;
        int seed;
        bool halfTransparent;
    };
    // The length factors are all negative, so the base length is only 0.1 to 0.2 of the radius.
    // Traces stay shorter than the size and no anchor moves, as the reference requires.
    const Case cases[] = {
        {4, 1, 0.5, -0.3, 0.3f, 0.1f, 7, false},
        {4, 1, 0.5, -0.3, 0.3f, 0.1f, 7, true},
        // size 2, minimum 5: radius 5, sizes fall to about 2.5 and are stored as 5.
        {2, 5, 0.2, -0.3, 0.0f, 1.0f, 12345, true},
        // density 0.9, radius 10: spacing 2.6.
        {10, 0, 0.9, -0.35, 1.0f, 0.5f, -4, false},
        // density 1.5, radius 1: spacing raised to 0.1.
        {1, 0, 1.5, -0.4, 0.5f, 0.3f, 3, false},
    };
    for (const Case& c : cases) {
        // The rectangle starts at (-3, 5) rather than the origin, so code that takes image
        // coordinates for offsets from 0 fails here.
        StrokeImageSet images =
            MakeImages(Rect(-3, 5, 29, 26), PixelFormat::RGBA(), 255, c.strength, 1, 0);
        for (int y = 5; y < 26; ++y)
            for (int x = -3; x < 29; ++x) {
                unsigned char* p = images.color->PixelPointer(x, y);
                p[0] = static_cast<unsigned char>(x * 7 + 40);
                // Green rises by 5 a row, little over the few rows such short strokes cross,
                // compared with the difference of 44 that ends a trace in the direction tests.
                p[1] = static_cast<unsigned char>(y * 5);
                p[2] = 90;
                p[3] = (c.halfTransparent && x < 10) ? 0 : 255;
            }
        // A uniform colour per column keeps upward traces from stopping.
        std::vector<StrokeRecord> out(3);
        NoProgress progress;
        DummyAbortTester abort;
        PlaceStrokes(out, c.size, abort, images, c.seed, c.density, c.minimumSize, c.lengthFactor,
                     c.variation, progress);
        const std::vector<ReferenceRecord> expected =
            Reference(images, c.size, c.seed, c.density, c.minimumSize, c.lengthFactor, c.variation,
                      c.strength);
        // The list went in with three records, so equal sizes also show that the old contents are
        // replaced and not added to.
        ASSERT_EQ(out.size(), expected.size()) << c.seed;
        ASSERT_FALSE(out.empty());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const StrokeRecord& s = out[i];
            const ReferenceRecord& e = expected[i];
            // These comparisons are exact, without tolerance, so the reference has to do its float
            // arithmetic with the same types and in the same order as the placement.
            ASSERT_EQ(s.x, e.x) << i;
            ASSERT_EQ(s.y, e.y) << i;
            ASSERT_EQ(s.size, e.size) << i;
            ASSERT_EQ(s.dx, 0.0f) << i;
            ASSERT_EQ(s.dy, e.dy) << i;
            ASSERT_EQ(s.color.format, PixelFormat::RGBA());
            ASSERT_FALSE(s.color.IsView());
            ASSERT_EQ(0, std::memcmp(s.color.values, e.color, 4)) << i;
            if (c.minimumSize == 5) {
                ASSERT_GE(s.size, 5.0f);
            }
        }
    }
}

TEST(PlaceStrokesTest, SameSeedGivesSameBytesAndSeedsDiffer) {
    // The loop below replaces the uniform fill with blocks of 8 by 6 pixels, a field pointing away
    // from (20, 15) and strengths from 0 to 1, so traces differ in direction and some can meet
    // colour edges.
    StrokeImageSet images = MakeImages(Rect(0, 0, 40, 30), PixelFormat::RGB(), 0, 0.4f, 0, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            unsigned char* p = images.color->PixelPointer(x, y);
            p[0] = static_cast<unsigned char>((x / 8) * 60);
            p[1] = static_cast<unsigned char>((y / 6) * 50);
            p[2] = static_cast<unsigned char>(x * y);
            *images.directionX->ValuePointer(x, y) = float(x - 20);
            *images.directionY->ValuePointer(x, y) = float(y - 15);
            *images.strength->ValuePointer(x, y) = float(x % 5) * 0.25f;
        }
    auto place = [&](int seed) {
        std::vector<StrokeRecord> out;
        NoProgress progress;
        DummyAbortTester abort;
        PlaceStrokes(out, 3, abort, images, seed, 0.7, 1, 1.5, 0.4f, progress);
        return out;
    };
    const std::vector<StrokeRecord> a = place(99), b = place(99), c = place(100);
    ASSERT_GT(a.size(), 50u);
    EXPECT_TRUE(SameRecords(a, b));
    EXPECT_FALSE(SameRecords(a, c));
    // Growing the list by copies keeps every colour in its own record.
    std::vector<StrokeRecord> grown;
    // Appending again and again makes the vector reallocate and copy its records. A colour that
    // pointed into its old record would be left dangling by that.
    for (int k = 0; k < 50; ++k)
        grown.insert(grown.end(), a.begin(), a.end());
    for (std::size_t i = 0; i < grown.size(); ++i)
        ASSERT_FALSE(grown[i].color.IsView());
    // Looks at the last of the 50 copies, the final a.size() records.
    EXPECT_TRUE(SameRecords(
        std::vector<StrokeRecord>(grown.end() - std::ptrdiff_t(a.size()), grown.end()), a));
}

TEST(PlaceStrokesTest, ProgressAndAborts) {
    StrokeImageSet images = MakeImages(Rect(0, 0, 48, 48), PixelFormat::RGB(), 80, 0.5f, 1, 1);
    {
        RecordingProgress progress;
        DummyAbortTester abort;
        std::vector<StrokeRecord> out;
        PlaceStrokes(out, 2, abort, images, 1, 0.5, 1, 1, 0.2f, progress);
        ASSERT_GT(out.size(), 300u);
        ASSERT_FALSE(progress.values.empty());
        // Since the values are sorted, checking the first against 0 and the last against 1 bounds
        // all of them.
        EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
        EXPECT_GE(progress.values.front(), 0.0);
        EXPECT_LE(progress.values.back(), 1.0);
        EXPECT_NE(std::find(progress.values.begin(), progress.values.end(), 0.4),
                  progress.values.end());
    }
    {
        // Abort inside the seed points: out unchanged.
        std::vector<StrokeRecord> out(2);
        // A marker value: together with the size of 2 it shows that the caller's list was not
        // touched.
        out[0].size = 42;
        NoProgress progress;
        AlwaysAbort abort;
        EXPECT_THROW(PlaceStrokes(out, 2, abort, images, 1, 0.5, 1, 1, 0.2f, progress),
                     RenderAbortException);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].size, 42);
    }
    {
        // Abort in the placement, after three blocks of 100 points were let through (on any
        // threads): what stays is a whole-block beginning of the full list, records complete.
        NoProgress progress;
        // The allowance is too large to run out, so this tester only counts the calls of a
        // complete run.
        AbortAfterCalls counting(1 << 30);
        std::vector<StrokeRecord> full;
        PlaceStrokes(full, 2, counting, images, 1, 0.5, 1, 1, 0.2f, progress);
        ASSERT_GT(full.size(), 400u);
        // Every point is visible here: one test per block, the rest are the seed points'.
        const int seedTests = (1 << 30) - counting.Left() - int((full.size() + 99) / 100);
        // A list of 450 records would take (450 + 99) / 100 = 5 block tests. Allowing the seed
        // point tests plus three lets three blocks through and aborts at the next. This needs the
        // same arguments as the full run, so that the seed points make the same number of tests.
        AbortAfterCalls abort(seedTests + 3);
        std::vector<StrokeRecord> out;
        EXPECT_THROW(PlaceStrokes(out, 2, abort, images, 1, 0.5, 1, 1, 0.2f, progress),
                     RenderAbortException);
        // Only an upper bound, because with several threads the three tests let through need not
        // belong to the first three blocks; the unbroken beginning that is kept can then be
        // shorter.
        EXPECT_LE(out.size(), 300u);
        EXPECT_EQ(out.size() % 100, 0u);
        EXPECT_TRUE(SameRecords(out, std::vector<StrokeRecord>(
                                         full.begin(), full.begin() + std::ptrdiff_t(out.size()))));
    }
}

// The traces run in parallel chunks: any number of threads gives the records of one.
TEST(PlaceStrokesTest, OneThreadAndManyPlaceTheSameRecords) {
    const Rect r(0, 0, 240, 160);
    StrokeImageSet images = MakeImages(r, PixelFormat::RGB(), 0, 0.4f, 0, 0);
    for (int y = 0; y < r.y1; ++y)
        for (int x = 0; x < r.x1; ++x) {
            unsigned char* p = images.color->PixelPointer(x, y);
            p[0] = static_cast<unsigned char>((x / 9) * 23);
            p[1] = static_cast<unsigned char>((y / 7) * 31);
            p[2] = static_cast<unsigned char>(x * y);
            *images.directionX->ValuePointer(x, y) = float(x - 120);
            *images.directionY->ValuePointer(x, y) = float(y - 80);
        }
    auto place = [&](int threads) {
        // The limit applies to the whole process, so it is set back after the run to keep later
        // tests from inheriting it.
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        std::vector<StrokeRecord> out;
        NoProgress progress;
        DummyAbortTester abort;
        PlaceStrokes(out, 3, abort, images, 7, 0.7, 1, 1.5, 0.4f, progress);
        QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
        return out;
    };
    const std::vector<StrokeRecord> one = place(1);
    ASSERT_GT(one.size(), 2000u);
    // Asks for at least four threads even on a machine with fewer cores, so the work is really
    // shared out.
    EXPECT_TRUE(SameRecords(one, place(std::max(QThread::idealThreadCount(), 4))));
}

TEST(PlaceStrokesTest, IncompleteImageSetsAreRefused) {
    const Rect r(0, 0, 16, 16);
    auto drop = [](StrokeImageSet& s) { s.strength.reset(); };
    auto mismatch = [](StrokeImageSet& s) {
        s.directionY = std::make_shared<SingleChannelImage<float>>(Rect(0, 0, 8, 16));
    };
    auto noEdges = [](StrokeImageSet& s) { s.edges.reset(); };
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not stand in one list.
    for (auto change : {+drop, +mismatch, +noEdges}) {
        StrokeImageSet images = MakeImages(r, PixelFormat::RGB(), 1, 0, 1, 0);
        change(images);
        std::vector<StrokeRecord> out(1);
        NoProgress progress;
        DummyAbortTester abort;
        EXPECT_THROW(PlaceStrokes(out, 2, abort, images, 1, 0.5, 1, 1, 0, progress),
                     RenderException);
        // The check comes before any change to the output: the one record passed in is still there
        // after the exception.
        EXPECT_EQ(out.size(), 1u);
    }
}

}  // namespace
}  // namespace pigmora
