/*
 * Decides where ink strokes go and how long and in which direction they run. Both placements
 * scatter shuffled seed points over a rect somewhat larger than the analysis, look up the pixel
 * belonging to each point, drop the points whose tone or gradient does not qualify, and lay a
 * stroke at right angles to a local slope. Hatching picks by tone and runs in sequence; contours
 * pick by gradient and are filled in blocks. All random draws start from the given seed, so the
 * order and number of draws are part of the result. InkLengthFactor and InkLayerValuesOf turn user
 * parameters into the values the placements take.
 */
#include "styles/ink/InkStrokePlacement.h"

#include <algorithm>
#include <cmath>

#include "image/RandomGenerator.h"
#include "imageops/Lighting.h"
#include "render/Media.h"
#include "strokes/SeedPoints.h"
#include "strokes/StrokeListStore.h"
#include "strokes/StrokePlacement.h"
#include "styles/common/MediumLayers.h"

namespace pigmora {

namespace {

// max(a, b) as the placement takes it: a when a > b, else b.
float Larger(float a, float b) {
    return a > b ? a : b;
}

// The seed points over the analysis' rect grown by `grow`, shuffled; the points' progress
// reaches the first half of the sink.
std::vector<DoublePoint> ShuffledSeeds(const Rect& rect, int grow, float spacing, int seed,
                                       AbortTester& abort, ProgressUpdateSink& progress) {
    std::vector<DoublePoint> points;
    ProgressRange seedRange(&progress, 0.0, 0.5);
    // The spacing does not go below 0.5 working units, which bounds the number of points for tiny
    // brushes. The grown rect also gives anchors outside the picture, whose strokes can reach into
    // it.
    GenerateSeedPoints(points, rect.Inflated(grow), double(Larger(0.5f, spacing)), seed, abort,
                       seedRange);
    ShuffleSeedPoints(points.begin(), points.end(), seed);
    return points;
}

// The unit vector across (ux, uy), turned a quarter: (-uy, ux) / |(ux, uy)|, or (1, 0).
FloatPoint Across(float ux, float uy) {
    const float r = float(std::sqrt(double(uy) * double(uy) + double(ux) * double(ux)));
    // A slope of practically zero has no direction; the fixed answer avoids dividing by zero.
    if (r < 1e-10f)
        return {1.0f, 0.0f};
    // For example (3, 4) has length 5 and gives (-0.8, 0.6).
    return {-uy / r, ux / r};
}

// Calls place(j, point) for every point, testing for abort and reporting every tenth.
template <typename Place>
void VisitPoints(const std::vector<DoublePoint>& points, AbortTester& abort,
                 ProgressUpdateSink& progress, Place place) {
    ProgressRange loop(&progress, 0.5, 1.0);
    const std::size_t n = points.size();
    // At least 1, so that the modulo below works with fewer than ten points; 95 points give a step
    // of 9.
    const std::size_t step = std::max<std::size_t>(n / 10, 1);
    for (std::size_t j = 0; j < n; ++j) {
        if (j % step == 0) {
            abort.ThrowIfAborted();
            loop.Update(std::clamp(double(j) / double(n), 0.0, 1.0));
        }
        place(points[j]);
    }
    loop.Update(1.0);
}

StrokeRecord InkStroke(const DoublePoint& p, float size, float dx, float dy) {
    StrokeRecord s;
    s.x = float(p.x);
    s.y = float(p.y);
    s.size = size;
    s.dx = dx;
    s.dy = dy;
    return s;
}

}  // namespace

// Places at most one stroke per seed point, where the tone lies between toneLow and toneHigh, both
// included. directionWeight decides how readily the given direction replaces the tone's own
// gradient.
void PlaceInkHatchStrokes(std::vector<StrokeRecord>& strokes, float size,
                          const ToneAnalysis& analysis, int seed, double toneLow, double toneHigh,
                          float minimumSize, double lengthFactor, DoublePoint direction,
                          float directionWeight, AbortTester& abort, ProgressUpdateSink& progress) {
    const Image<unsigned char>& grey = *analysis.blurred;
    const SingleChannelImage<unsigned short>& tone = *analysis.tone;
    const SingleChannelImage<float>& gradient = *analysis.gradient;
    // One pixel is taken off each side so that the reads at x ± 1 and y ± 1 below stay inside the
    // image. An analysis of 2 pixels or less in width or height returns before the list is
    // touched.
    const Rect Q = grey.GetRect().Inflated(-1);
    if (Q.IsEmpty())
        return;
    const int lo = int(std::clamp(toneLow, 0.0, 1.0) * 32768);
    const int hi = int(std::clamp(toneHigh, 0.0, 1.0) * 32768);
    const float z = Larger(minimumSize, size);
    const std::vector<DoublePoint> points =
        ShuffledSeeds(grey.GetRect(), int(std::ceil(z)), 0.5f * z, seed, abort, progress);
    GiveBackStrokeList(strokes);
    strokes = TakeStrokeList(points.size());

    // A draws twice for each stroke in a flat area, B once for every stroke. Kept apart, they let
    // a pixel change between flat and sloped without shifting the lengths of later strokes.
    RandomGenerator A(seed), B(seed);
    const float g = directionWeight;
    // Weight 0 gives a limit of 0.4 and weight 1 a limit of 0.01; the 0.95 used by the setup gives
    // 0.4 - 0.95 * 0.39 = 0.0295, so gentle gradients already steer the strokes.
    const float flat = 0.4f + g * (0.01f - 0.4f);
    const float amplitude = 0.25f + 0.25f * g;
    const float lengthScale = float(lengthFactor * double(z));
    const bool alpha = grey.format.hasAlpha;
    const int alphaIndex = grey.format.AlphaIndex();
    const auto T = [&](int x, int y) { return int(*tone.ValuePointer(x, y)); };
    VisitPoints(points, abort, progress, [&](const DoublePoint& p) {
        // A point outside the picture takes the tone of the nearest inner pixel, but its stroke
        // stays anchored at the point itself.
        const IntPoint c =
            Q.ClampPoint(IntPoint{int(std::floor(p.x + 0.5)), int(std::floor(p.y + 0.5))});
        const int t = T(c.x, c.y);
        if (t < lo || t > hi)
            return;
        if (alpha && grey.PixelPointer(c.x, c.y)[alphaIndex] == 0)
            return;
        float ux, uy;
        if (*gradient.ValuePointer(c.x, c.y) < flat) {
            ux = float(direction.x) + A.NextFloatInRange(-0.5f, 0.5f) * amplitude;
            uy = float(direction.y) + A.NextFloatInRange(-0.5f, 0.5f) * amplitude;
        } else {
            // Differences between the neighbours on either side; their size does not matter, since
            // Across scales the result to length 1.
            ux = float(T(c.x + 1, c.y) - T(c.x - 1, c.y));
            uy = float(T(c.x, c.y + 1) - T(c.x, c.y - 1));
        }
        const FloatPoint e = Across(ux, uy);
        // With a brush of 10 and a length factor of 1.2 the scale is 12, and the lengths lie
        // between 6 and 18.
        const float k = B.NextFloatInRange(0.5f, 1.5f) * lengthScale;
        strokes.push_back(InkStroke(p, z, e.x * k, e.y * k));
    });
}

// Places strokes where the gradient reaches the threshold. Their direction comes from the smoothed
// gradient map: they run at right angles to its slope, not to that of the tone.
void PlaceInkContourStrokes(std::vector<StrokeRecord>& strokes, float size,
                            const ToneAnalysis& analysis, int seed, float photorealism,
                            double gradientThreshold, float minimumSize, double lengthFactor,
                            AbortTester& abort, ProgressUpdateSink& progress) {
    const Rect rect = analysis.blurred->GetRect();
    const SingleChannelImage<float>& gradient = *analysis.gradient;
    const SingleChannelImage<float>& G = *analysis.smoothGradient;
    const Rect Q = rect.Inflated(-1);
    if (Q.IsEmpty())
        return;
    const float z = Larger(minimumSize, size);
    // The spacing shrinks from 0.35 of the brush size to 0.3 as photorealism goes from 0 to 1,
    // giving denser contours.
    const float factor = 0.35f + photorealism * (0.3f - 0.35f);
    const std::vector<DoublePoint> points =
        ShuffledSeeds(rect, int(std::ceil(size)), factor * z, seed, abort, progress);
    GiveBackStrokeList(strokes);

    const float lengthScale = float(lengthFactor * double(z));
    const auto pixelOf = [&](const DoublePoint& p) {
        return Q.ReflectPoint(IntPoint{int(std::floor(p.x + 0.5)), int(std::floor(p.y + 0.5))});
    };
    // Asked again for the same points while the blocks are filled, so it must depend on nothing
    // but the index and read-only data. A gradient equal to the threshold is kept.
    const auto kept = [&](std::size_t i) {
        const IntPoint c = pixelOf(points[i]);
        return !(double(*gradient.ValuePointer(c.x, c.y)) < gradientThreshold);
    };
    // A stroke draws its length factor and a skipped point nothing: the strokes before a block
    // tell where the generator stands at its start.
    ProgressRange loop(&progress, 0.5, 1.0);
    PlaceInBlocksWhere(
        strokes, points.size(), abort, loop, kept,
        [&](std::size_t first, std::size_t end, std::size_t before, StrokeRecord* r) {
            RandomGenerator R(seed);
            // If 40 strokes come before this block, 40 draws are skipped. This holds only while a
            // stroke takes exactly one draw; a second one would have to be counted here too.
            R.Discard(before);
            for (std::size_t i = first; i < end; ++i) {
                if (!kept(i))
                    continue;
                const DoublePoint& p = points[i];
                const IntPoint c = pixelOf(p);
                const FloatPoint e = Across(G.ValueAt(c.x + 1, c.y) - G.ValueAt(c.x - 1, c.y),
                                            G.ValueAt(c.x, c.y + 1) - G.ValueAt(c.x, c.y - 1));
                const float k = R.NextFloatInRange(0.75f, 1.25f);
                *r++ = InkStroke(p, z, (e.x * lengthScale) * k, (e.y * lengthScale) * k);
            }
        });
}

// Length 0 gives 0.4, 50 gives 1.2 and 100 gives 2.0 times the brush size.
float InkLengthFactor(int length) {
    return (float(length) * 0.008f + 0.2f) * 2.0f;
}

namespace {

// A layer value a in -1..1 moves base towards 1 when positive and towards 0 when negative.
float Towards(float base, float a) {
    // With base 0.6, a = 0.5 gives 0.6 + 0.5 * 0.4 = 0.8, and a = -0.5 gives 0.6 - 0.5 * 0.6 =
    // 0.3. A base in 0..1 therefore stays in 0..1.
    return base + a * (a >= 0.0f ? 1.0f - base : base);
}

float LayerFraction(const ParameterMap& layer, ParameterKey key) {
    // Percent to a fraction: 25 becomes 0.25, and 150 is held at 1.
    return std::clamp(GetFloatParameter(layer, key) * 0.01f, -1.0f, 1.0f);
}

}  // namespace

InkLayerValues InkLayerValuesOf(const StyleSettings& s, float size, const ParameterMap& layer) {
    const ParameterMap& p = s.parameters;
    InkLayerValues v;
    // A value of -100 makes the size 0; the placements then use the minimum size.
    v.size = size * (1.0f + LayerFraction(layer, "BEsi"_key));
    v.length = LayerStrokeLengthPercent(GetIntParameter(p, "PTma"_key), layer);
    v.coverage = Towards(s.GetCoverage(), LayerFraction(layer, "BEco"_key));
    v.photorealism = Towards(s.GetPhotorealism(), LayerFraction(layer, "BEpr"_key));
    const float angle =
        GetFloatParameter(layer, "BEsd"_key) + float(GetIntParameter(p, "PIsd"_key));
    // The layer's angle is added to the picture's and the sum cut to whole degrees towards zero:
    // 30.7 becomes 30 and is passed on as 60.
    v.direction = StrokeDirectionOf(90.0 - std::trunc(double(angle)));
    v.group = std::max(0, GetIntParameter(layer, "BEbs"_key));
    return v;
}

}  // namespace pigmora
