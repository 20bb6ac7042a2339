/*
 * Tests the stroke renderer, which paints strokes as quads textured with a dab image into a colour
 * layer and a height layer. Small builders make dabs and strokes, and Canvas owns both targets and
 * creates the brushes for them. DrawBoth repeats a drawing by sending each quad's two triangles
 * through PolygonRasterizer and PaintOperation, which gives a byte-exact expectation. Other tests
 * compare runs with each other (whole against tiles, indexed against plain) or check hand-worked
 * pixels, brush choice, progress and abort points. The typed tests run for 8-bit and 16-bit
 * layers, while the height layer is 16-bit in both.
 */
#include "strokes/RenderStrokeQuads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "strokes/PaintOperation.h"
#include "strokes/PolygonRasterizer.h"

namespace pigmora {
namespace {

// Pixels hold one value more than the channel count given here: three in a dab, two in the height
// image, four in the layer. The dab builders and Canvas::Values index by those totals.
const PixelFormat kDabFormat(kColorSpaceGray, 2, true, 0, 1);
const PixelFormat kHeightFormat(kColorSpaceGray, 1, true, 0, 1);
const PixelFormat kLayerFormat(kColorSpaceRGB, 3, true, 0, 1);

// The seed fixes the content, so a failing comparison can be repeated.
std::shared_ptr<Image<unsigned short>> PatternDab(int w, int h, int seed) {
    auto dab = std::make_shared<Image<unsigned short>>(kDabFormat, Rect(0, 0, w, h));
    RandomGenerator g(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned short* p = dab->PixelPointer(x, y);
            p[0] = (unsigned short)g.NextInt(32769);
            p[1] = (unsigned short)g.NextInt(32769);
            // Some zero-coverage texels so that skipped pixels are exercised.
            p[2] = (unsigned short)(g.NextInt(4) == 0 ? 0 : g.NextInt(32769));
        }
    return dab;
}

// With all texels equal, the sampled value does not depend on how the quad maps onto the dab, so
// tests can predict pixels by hand. k is the coverage.
std::shared_ptr<Image<unsigned short>> UniformDab(int side, int i, int h, int k) {
    auto dab = std::make_shared<Image<unsigned short>>(kDabFormat, Rect(0, 0, side, side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            unsigned short* p = dab->PixelPointer(x, y);
            p[0] = (unsigned short)i;
            p[1] = (unsigned short)h;
            p[2] = (unsigned short)k;
        }
    return dab;
}

template <typename T>
struct Canvas {
    // fill goes into every channel, alpha included, and is cast to T, so it has to fit the layer's
    // type: 1234 is used only with 16-bit layers.
    explicit Canvas(const Rect& r, int fill = 0)
        : layer(kLayerFormat, r), height(kHeightFormat, r) {
        layer.Fill(T(fill));
        height.Fill((unsigned short)fill);
    }
    // Brushes drawing into this canvas, one dab each.
    std::vector<std::shared_ptr<ColorOperation<T>>> Brushes(
        const std::vector<std::shared_ptr<Image<unsigned short>>>& dabs) {
        std::vector<std::shared_ptr<ColorOperation<T>>> out;
        for (const auto& d : dabs) {
            auto op = std::make_shared<PaintOperation<T>>(layer, height);
            op->SetDabImage(d);
            // The same operation goes into both lists: out feeds the renderer through the base
            // type, paint keeps the concrete type. paint grows with each call, so its indices
            // match dabs only after the first call on a canvas.
            paint.push_back(op);
            out.push_back(op);
        }
        return out;
    }
    // Puts six numbers per pixel into one vector, so a single comparison covers both targets. r
    // has to lie inside the canvas.
    std::vector<int> Values(const Rect& r) const {
        std::vector<int> out;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                for (int c = 0; c < 4; ++c)
                    out.push_back(layer.PixelPointer(x, y)[c]);
                for (int c = 0; c < 2; ++c)
                    out.push_back(height.PixelPointer(x, y)[c]);
            }
        return out;
    }
    Image<T> layer;
    Image<unsigned short> height;
    std::vector<std::shared_ptr<PaintOperation<T>>> paint;
};

// rgba needs at least four entries. Position, size and vector are given before any scale is
// applied.
StrokeRecord Stroke(float x, float y, float size, float dx, float dy,
                    std::vector<int> rgba = {200, 100, 50, 255}) {
    StrokeRecord s;
    s.x = x;
    s.y = y;
    s.size = size;
    s.dx = dx;
    s.dy = dy;
    s.color = Pixel<unsigned char>(PixelFormat::RGBA());
    for (int i = 0; i < 4; ++i)
        s.color[i] = (unsigned char)rgba[i];
    return s;
}

std::vector<StrokeRecord> RandomStrokes(int count, int seed, float extent) {
    RandomGenerator g(seed);
    std::vector<StrokeRecord> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Stroke(float(g.NextDouble(extent)), float(g.NextDouble(extent)),
                             float(1 + g.NextDouble(12)), float(g.NextDouble(24) - 12),
                             float(g.NextDouble(24) - 12),
                             {g.NextInt(256), g.NextInt(256), g.NextInt(256), g.NextInt(256)}));
    return out;
}

// Four dabs make two brush pairs. They are built on the first call and shared afterwards, so a
// test must not write to them.
const std::vector<std::shared_ptr<Image<unsigned short>>>& Dabs() {
    static const std::vector<std::shared_ptr<Image<unsigned short>>> dabs = {
        PatternDab(9, 7, 1), PatternDab(13, 6, 2), PatternDab(5, 5, 3), PatternDab(11, 9, 4)};
    return dabs;
}

class RecordingProgress final : public ProgressUpdateSink {
public:
    void Update(double f) override { values.push_back(f); }
    std::vector<double> values;
};

// Lets n calls of ThrowIfAborted pass and throws on the next: with n = 1 the first returns and the
// second throws. IsAborted only looks at the count and uses up none of it.
class AbortAfter final : public AbortTester {
public:
    explicit AbortAfter(int n) : left(n) {}
    bool IsAborted() override { return left <= 0; }
    void ThrowIfAborted() override {
        if (left-- <= 0)
            throw RenderAbortException();
    }
    int left;
};

template <typename T>
class RenderStrokeQuadsTyped : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(RenderStrokeQuadsTyped, ChannelTypes);

// The inline blend against the paint operation driven through the plain rasteriser: with
// texture points kept a texel inside the dab, the clamp never acts.
template <typename T>
void DrawBoth(const std::vector<StrokeRecord>& strokes, float scale, Canvas<T>& fast,
              Canvas<T>& ref, const std::vector<std::shared_ptr<Image<unsigned short>>>& dabs) {
    // The rect of fast serves as bounds for both drawings, so ref needs the same rect and the same
    // starting content.
    const Rect r = fast.layer.GetRect();
    DummyAbortTester abort;
    RecordingProgress progress;
    RenderStrokeQuads<T>(strokes, fast.layer, fast.height, r, fast.Brushes(dabs), scale, abort,
                         progress);
    // Called only to fill ref.paint; the returned list is not needed.
    ref.Brushes(dabs);
    const int pairs = int(dabs.size() / 2);
    PolygonRasterizer rasterizer(r);
    Pixel<T> colour;
    for (size_t i = 0; i < strokes.size(); ++i) {
        const StrokeRecord& s = strokes[i];
        const float x = s.x * scale, y = s.y * scale;
        // Negating the whole test also skips NaN coordinates, for which every comparison is false.
        // A skipped stroke still advances i, on which the brush choice depends.
        if (!(x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1))
            continue;
        IntPoint c[4];
        float h, length;
        // The size is scaled first and then raised to at least 2, so a small scale cannot shrink a
        // quad to nothing.
        StrokeQuadCorners(x, y, std::max(2.0f, s.size * scale), s.dx * scale, s.dy * scale, c, h,
                          length);
        // The list position picks the pair, and a length of at least 1.5 h picks its second brush.
        // With four dabs, stroke 3 with length / h = 2 takes (3 % 2) * 2 + 1 = 3.
        PaintOperation<T>& op = *ref.paint[(i % pairs) * 2 + (double(length) / h >= 1.5 ? 1 : 0)];
        StrokeColorFor(s.color, colour);
        op.SetColor(colour);
        const int W = op.dabImage->Width(), H = op.dabImage->Height();
        // Texture points end at W - 2 and H - 2 because bilinear sampling also reads the next
        // texel, which must still lie in the dab.
        const IntPoint t[4] = {{0, H - 2}, {0, 0}, {W - 2, H - 2}, {W - 2, 0}};
        // Corners 0-1-2 and 1-2-3 form two triangles sharing the edge 1-2, as in a triangle strip.
        // They turn in opposite directions, hence one backward and one forward fill.
        rasterizer.FillBackward(op, {3, c}, t);
        rasterizer.FillForward(op, {3, c + 1}, t + 1);
    }
}

// The inline fill samples and blends exactly as the paint operation does: the same bytes, on
// whole texel rows and between them.
TYPED_TEST(RenderStrokeQuadsTyped, InlineFillEqualsPaintOperation) {
    using T = TypeParam;
    const Rect r(0, 0, 40, 30);
    const std::vector<std::shared_ptr<Image<unsigned short>>> dabs = {PatternDab(9, 8, 5),
                                                                      PatternDab(14, 8, 6)};
    // Horizontal vectors with size 6 give quads 6 pixels high. The dabs are 8 high, so texture
    // points span H - 2 = 6 texels and each pixel row advances one whole texel row.
    const std::vector<StrokeRecord> strokes = {
        Stroke(10, 10, 6, 7, 0, {250, 30, 90, 255}), Stroke(14, 12, 6, -9, 0, {20, 230, 190, 200}),
        Stroke(30, 25, 6, 2, 0, {120, 130, 140, 255}), Stroke(1, 2, 6, 15, 0, {90, 10, 200, 128})};
    Canvas<T> fast(r, 5), ref(r, 5);
    DrawBoth(strokes, 1.0f, fast, ref, dabs);
    EXPECT_EQ(fast.Values(r), ref.Values(r)) << "whole texel rows";
    // Two canvases left blank would be equal as well, so this makes sure that something was drawn.
    EXPECT_NE(fast.Values(r), Canvas<T>(r, 5).Values(r));

    // Starts up to 40, scaled by 0.9, reach 36, which still fits the height of this rect.
    const Rect r2(0, 0, 40, 36);
    Canvas<T> fast2(r2, 3), ref2(r2, 3);
    DrawBoth(RandomStrokes(60, 7, 40.0f), 0.9f, fast2, ref2, Dabs());
    EXPECT_EQ(fast2.Values(r2), ref2.Values(r2)) << "anywhere in the dab";
    EXPECT_NE(fast2.Values(r2), Canvas<T>(r2, 3).Values(r2));
}

TYPED_TEST(RenderStrokeQuadsTyped, TilesDrawnAloneEqualTheWholeAndRunsRepeat) {
    using T = TypeParam;
    const Rect whole(0, 0, 48, 40);
    const auto strokes = RandomStrokes(80, 11, 48.0f);
    DummyAbortTester abort;
    RecordingProgress progress;
    Canvas<T> a(whole), b(whole);
    RenderStrokeQuads<T>(strokes, a.layer, a.height, whole, a.Brushes(Dabs()), 1.0f, abort,
                         progress);
    RenderStrokeQuads<T>(strokes, b.layer, b.height, whole, b.Brushes(Dabs()), 1.0f, abort,
                         progress);
    EXPECT_EQ(a.Values(whole), b.Values(whole));

    std::vector<Rect> tiles = whole.SplitIntoCells(5);
    // Adds a tile a single row high to the regular cells.
    tiles.push_back(Rect(5, 21, 9, 22));
    for (const Rect& tile : tiles) {
        Canvas<T> t(tile);
        // The bounds stay the whole picture while the canvas is one tile. Strokes are chosen by
        // testing their start against the bounds, so one that starts in another tile still paints
        // its part here; passing the tile as bounds would drop it.
        RenderStrokeQuads<T>(strokes, t.layer, t.height, whole, t.Brushes(Dabs()), 1.0f, abort,
                             progress);
        EXPECT_EQ(t.Values(tile), a.Values(tile));
    }
}

// A band of a larger picture, and a piece of one, drawn with the anchor index of the list: the
// same strokes, the same bytes, and the same progress and abort points.
TYPED_TEST(RenderStrokeQuadsTyped, TheAnchorIndexDrawsWhatTheWholeListDraws) {
    using T = TypeParam;
    std::vector<StrokeRecord> strokes = RandomStrokes(3000, 13, 400.0f);
    // A NaN start lies in no bounds and has no place in a sorted order, yet both runs must treat
    // it alike. It is set before the index is built, since the index has to describe the list that
    // is drawn.
    strokes[5].y = std::numeric_limits<float>::quiet_NaN();
    const StrokeAnchorIndex index(strokes);
    for (const float scale : {1.0f, 0.45f, 2.0f})
        for (const Rect band : {Rect(0, 70, 400, 95), Rect(130, 40, 190, 120)}) {
            // Bounds 8 pixels wider than the canvas bring in strokes that start outside the band
            // and reach into it.
            const Rect bounds = band.Inflated(8);
            DummyAbortTester abort;
            RecordingProgress plainProgress, indexedProgress;
            Canvas<T> plain(band), indexed(band);
            RenderStrokeQuads<T>(strokes, plain.layer, plain.height, bounds, plain.Brushes(Dabs()),
                                 scale, abort, plainProgress);
            RenderStrokeQuads<T>(strokes, indexed.layer, indexed.height, bounds,
                                 indexed.Brushes(Dabs()), scale, abort, indexedProgress, &index);
            EXPECT_EQ(indexed.Values(band), plain.Values(band)) << scale;
            EXPECT_NE(plain.Values(band), Canvas<T>(band).Values(band)) << scale;
            // Reports carry the position in the full list, so drawing through the index must not
            // renumber the strokes.
            EXPECT_EQ(indexedProgress.values, plainProgress.values) << scale;
        }
    // An index of another list is not used.
    const StrokeAnchorIndex other(RandomStrokes(10, 1, 400.0f));
    const Rect band(0, 200, 400, 230);
    DummyAbortTester abort;
    RecordingProgress progress;
    Canvas<T> plain(band), indexed(band);
    RenderStrokeQuads<T>(strokes, plain.layer, plain.height, band, plain.Brushes(Dabs()), 1.0f,
                         abort, progress);
    RenderStrokeQuads<T>(strokes, indexed.layer, indexed.height, band, indexed.Brushes(Dabs()),
                         1.0f, abort, progress, &other);
    EXPECT_EQ(indexed.Values(band), plain.Values(band));
}

// Counts what a fill hands it.
class CountingOperation final : public IRasterizerOperation {
public:
    void Apply(IntPoint, IntPoint) override { ++pixels; }
    int pixels = 0;
};

// A quad said to miss a clip paints nothing there, and slanted quads beside small clips are
// said to miss them (which a box test alone cannot tell).
TEST(RenderStrokeQuads, AQuadSaidToMissAClipPaintsNothingThere) {
    RandomGenerator g(21);
    int slantedMisses = 0;
    for (int n = 0; n < 4000; ++n) {
        IntPoint c[4];
        float h, length;
        StrokeQuadCorners(float(g.NextDouble(60.0)), float(g.NextDouble(60.0)),
                          float(2.0 + g.NextDouble(14.0)), float(g.NextDouble(50.0) - 25.0),
                          float(g.NextDouble(50.0) - 25.0), c, h, length);
        const int x = g.NextInt(60), y = g.NextInt(60);
        // Clips of one to three pixels each way are small enough to lie beside a slanted quad and
        // still inside its bounding box.
        const Rect clip(x, y, x + 1 + g.NextInt(3), y + 1 + g.NextInt(3));
        // The claim goes one way only: a quad that is not said to miss may still paint nothing in
        // the clip.
        if (!QuadMissesRect(c, clip))
            continue;
        CountingOperation op;
        PolygonRasterizer rasterizer(clip);
        // Any texture points will do, since the operation only counts pixels.
        const IntPoint t[4] = {{0, 6}, {0, 0}, {6, 6}, {6, 0}};
        rasterizer.FillBackward(op, {3, c}, t);
        rasterizer.FillForward(op, {3, c + 1}, t + 1);
        ASSERT_EQ(op.pixels, 0) << n;
        int bx0 = c[0].x, bx1 = c[0].x, by0 = c[0].y, by1 = c[0].y;
        for (const IntPoint& v : c) {
            bx0 = std::min(bx0, v.x);
            bx1 = std::max(bx1, v.x);
            by0 = std::min(by0, v.y);
            by1 = std::max(by1, v.y);
        }
        // The corners' bounding box overlaps the clip although the quad misses it, the case where
        // a box test would give the wrong answer.
        if (bx0 < clip.x1 && clip.x0 < bx1 && by0 < clip.y1 && clip.y0 < by1)
            ++slantedMisses;
    }
    // Guards the loop itself: a QuadMissesRect that hardly ever answered true would pass the
    // checks above without testing anything.
    EXPECT_GT(slantedMisses, 100);
}

TYPED_TEST(RenderStrokeQuadsTyped, OpaqueFullCoverageGivesColourAndDabHeight) {
    using T = TypeParam;
    const Rect r(0, 0, 30, 30);
    Canvas<T> c(r, 0);
    DummyAbortTester abort;
    RecordingProgress progress;
    const auto dab = UniformDab(6, 32768, 20000, 32768);
    // Both brushes of the pair hold the same dab, so the choice between them does not affect the
    // result.
    RenderStrokeQuads<T>({Stroke(15, 15, 8, 0, 0, {255, 128, 0, 255})}, c.layer, c.height, r,
                         c.Brushes({dab, dab}), 1.0f, abort, progress);
    const T* p = c.layer.PixelPointer(15, 15);
    const int full = std::is_same_v<T, unsigned char> ? 255 : 32768;
    const int half = std::is_same_v<T, unsigned char> ? 128 : 16448;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{full, half, 0, full}));
    // The height image is 16-bit for either layer type, so these two expectations do not depend on
    // T.
    EXPECT_EQ(c.height.PixelPointer(15, 15)[0], 20000);
    EXPECT_EQ(c.height.PixelPointer(15, 15)[1], 32768);
}

// Covered pixels of one stroke: the bounding box of the pixels whose alpha changed.
Rect CoveredBox(const Canvas<unsigned char>& c) {
    const Rect& r = c.layer.GetRect();
    // Starts inside out so that the first painted pixel sets all four sides. The canvas must have
    // been filled with 0, because any other alpha counts as painted.
    Rect box(1 << 20, 1 << 20, -(1 << 20), -(1 << 20));
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if (c.layer.PixelPointer(x, y)[3] != 0)
                box = Rect(std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1),
                           std::max(box.y1, y + 1));
    return box;
}

TEST(RenderStrokeQuads, QuadShapeFromSizeAndVector) {
    struct Case {
        StrokeRecord stroke;
        Rect covered;
    };
    const Rect r(0, 0, 40, 40);
    const auto dab = UniformDab(6, 32768, 0, 32768);
    // With size 4 and vector (10, 0), h is 2: the quad runs from 20 - 2 = 18 to 20 + 10 = 30 in x
    // and from 18 to 22 across. The last case turns the same shape upwards, from y = 10 to 22.
    for (const Case& k :
         {Case{Stroke(20, 20, 6, 0, 0), Rect(17, 17, 23, 23)},   // square 2h centred on start
          Case{Stroke(20, 20, 1, 0, 0), Rect(19, 19, 21, 21)},   // below 2: 2 wide
          Case{Stroke(20, 20, 4, 10, 0), Rect(18, 18, 30, 22)},  // h behind, L ahead
          Case{Stroke(20, 20, 4, 0, -10), Rect(18, 10, 22, 22)}}) {
        Canvas<unsigned char> c(r);
        DummyAbortTester abort;
        RecordingProgress progress;
        RenderStrokeQuads<unsigned char>({k.stroke}, c.layer, c.height, r, c.Brushes({dab, dab}),
                                         1.0f, abort, progress);
        EXPECT_EQ(CoveredBox(c), k.covered);
    }
}

TEST(RenderStrokeQuads, StrokesOutsideBoundsAreSkippedEvenWhenTheirQuadReachesIn) {
    const Rect r(0, 0, 30, 30);
    Canvas<unsigned char> c(r);
    DummyAbortTester abort;
    RecordingProgress progress;
    const auto dab = UniformDab(6, 32768, 0, 32768);
    // The first start is beyond the right side and the second exactly on the bottom edge, y = 30,
    // which is exclusive. Both vectors point inwards, so the quads would cover pixels if they were
    // drawn.
    RenderStrokeQuads<unsigned char>({Stroke(31, 10, 10, -20, 0), Stroke(10, 30, 10, 0, -20)},
                                     c.layer, c.height, r, c.Brushes({dab, dab}), 1.0f, abort,
                                     progress);
    EXPECT_EQ(c.Values(r), Canvas<unsigned char>(r).Values(r));
    // Skipped strokes trigger no progress report, not even the first one at 0.
    EXPECT_TRUE(progress.values.empty());
}

TEST(RenderStrokeQuads, BrushChoiceByPairPositionAndElongation) {
    const Rect r(0, 0, 40, 40);
    Canvas<unsigned char> c(r);
    DummyAbortTester abort;
    RecordingProgress progress;
    const auto dab = UniformDab(6, 32768, 0, 32768);
    auto brushes = c.Brushes({dab, dab, dab, dab});
    // h = 2: length 3 is exactly 1.5 h (elongated), 2.9 is not.
    const std::vector<StrokeRecord> strokes = {
        Stroke(5, 5, 4, 2.9f, 0, {1, 1, 1, 255}),
        Stroke(-5, 5, 4, 3, 0, {2, 2, 2, 255}),  // skipped, still counts
        Stroke(5, 9, 4, 3, 0, {3, 3, 3, 255}), Stroke(9, 9, 4, 0, 0, {4, 4, 4, 255}),
        Stroke(9, 5, 4, 0, 3, {5, 5, 5, 255})};
    RenderStrokeQuads<unsigned char>(strokes, c.layer, c.height, r, brushes, 1.0f, abort, progress);
    // Stroke i uses pair i mod 2: strokes 0, 2 pair 0 (compact, elongated), 3 pair 1 compact,
    // 4 pair 0 elongated.
    EXPECT_EQ(brushes[0]->color[0], 1);
    EXPECT_EQ(brushes[1]->color[0], 5);
    EXPECT_EQ(brushes[2]->color[0], 4);
    // Stroke 1 would have used this brush (pair 1, elongated) but starts at x = -5, so its colour
    // was never set.
    EXPECT_EQ(brushes[3]->color.format.totalChannels, 0);
}

TEST(RenderStrokeQuads, ZeroCoverageLeavesTargetsUntouched) {
    const Rect r(0, 0, 20, 20);
    Canvas<unsigned short> c(r, 1234);
    DummyAbortTester abort;
    RecordingProgress progress;
    // Colour and height are at full value, so any share that got past the zero coverage would
    // change the 1234 in the targets.
    const auto dab = UniformDab(6, 32768, 32768, 0);
    RenderStrokeQuads<unsigned short>({Stroke(10, 10, 8, 4, 4)}, c.layer, c.height, r,
                                      c.Brushes({dab, dab}), 1.0f, abort, progress);
    EXPECT_EQ(c.Values(r), Canvas<unsigned short>(r, 1234).Values(r));
}

TEST(RenderStrokeQuads, ProgressAndAbortBeforeEveryFiftiethDrawnStroke) {
    const Rect r(0, 0, 20, 20);
    std::vector<StrokeRecord> strokes;
    // Two of every three positions are drawn (0, 1, 3, 4, 6, ...), so drawn stroke 50, counted
    // from 0, sits at position 50 / 2 * 3 = 75.
    for (int i = 0; i < 130; ++i)
        strokes.push_back(
            Stroke(i % 3 == 2 ? -4.0f : 10.0f, 10, 3, 1, 0));  // every third is skipped
    const auto dab = UniformDab(4, 32768, 0, 32768);
    {
        Canvas<unsigned char> c(r);
        DummyAbortTester abort;
        RecordingProgress progress;
        RenderStrokeQuads<unsigned char>(strokes, c.layer, c.height, r, c.Brushes({dab, dab}), 1.0f,
                                         abort, progress);
        // Drawn strokes 0, 50 are list positions 0 and 75 (87 drawn in all, so no third report).
        EXPECT_EQ(progress.values, (std::vector<double>{0.0, 75.0 / 130.0}));
    }
    {
        Canvas<unsigned char> c(r);
        // The check before drawn stroke 0 passes and the one before drawn stroke 50 throws.
        AbortAfter abort(1);
        RecordingProgress progress;
        EXPECT_THROW(RenderStrokeQuads<unsigned char>(strokes, c.layer, c.height, r,
                                                      c.Brushes({dab, dab}), 1.0f, abort, progress),
                     RenderAbortException);
        // The second report is there although the second check threw, so progress has to be
        // reported before the abort check.
        EXPECT_EQ(progress.values.size(), 2u);
        EXPECT_NE(c.layer.PixelPointer(10, 10)[3], 0);  // strokes drawn before the abort stay
    }
}

TEST(RenderStrokeQuads, StrokeColourConversion) {
    Pixel<unsigned char> c(PixelFormat::RGBA());
    const int in[4] = {255, 128, 0, 1};
    for (int i = 0; i < 4; ++i)
        c[i] = (unsigned char)in[i];
    Pixel<unsigned short> wide;
    // Scaling from 255 to 32768 rounds to the nearest value: 128 gives 16448.25 and becomes 16448,
    // 1 gives 128.5 and a little more and becomes 129.
    StrokeColorFor(c, wide);
    EXPECT_EQ((std::vector<int>{wide[0], wide[1], wide[2], wide[3]}),
              (std::vector<int>{32768, 16448, 0, 129}));
    Pixel<unsigned char> narrow;
    StrokeColorFor(c, narrow);
    EXPECT_EQ(narrow[1], 128);
}

}  // namespace
}  // namespace pigmora

namespace pigmora {
namespace {

// A single brush has no pair and a 1 x 1 dab has no bilinear neighbours: both draw nothing
// instead of dividing by zero or reading past the dab.
TEST(RenderStrokeQuads, MissingPairOrTinyDabDrawsNothing) {
    const Rect r(0, 0, 20, 20);
    DummyAbortTester abort;
    RecordingProgress progress;
    const std::vector<StrokeRecord> strokes = {Stroke(10, 10, 8, 4, 1)};
    // One brush makes 1 / 2 = 0 pairs, which leaves nothing to take the stroke position modulo of.
    Canvas<unsigned char> one(r);
    RenderStrokeQuads<unsigned char>(strokes, one.layer, one.height, r,
                                     one.Brushes({UniformDab(6, 32768, 0, 32768)}), 1.0f, abort,
                                     progress);
    EXPECT_EQ(one.Values(r), Canvas<unsigned char>(r).Values(r));
    Canvas<unsigned char> tiny(r);
    // This time the pair is complete, so the dab size alone must stop the drawing.
    const auto dab = UniformDab(1, 32768, 0, 32768);
    RenderStrokeQuads<unsigned char>(strokes, tiny.layer, tiny.height, r, tiny.Brushes({dab, dab}),
                                     1.0f, abort, progress);
    EXPECT_EQ(tiny.Values(r), Canvas<unsigned char>(r).Values(r));
}

}  // namespace
}  // namespace pigmora
