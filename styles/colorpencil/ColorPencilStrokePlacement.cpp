/*
 * Turns the analysed working image into pencil stroke records. Seed points are generated and
 * shuffled, then handled in blocks twice: a counting pass finds how many points a block keeps, and
 * a writing pass uses the count before its block to advance the random generators to where a
 * single loop would have them. Both passes share one keep test, so they agree point for point. A
 * kept point takes its direction from the set angle and the luminance gradient, and its colour
 * from the pixel beneath.
 */
#include "styles/colorpencil/ColorPencilStrokePlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image/ColorConversion.h"
#include "image/RandomGenerator.h"
#include "imageops/ColorJitter.h"
#include "strokes/SeedPoints.h"
#include "strokes/StrokeListStore.h"
#include "strokes/StrokePlacement.h"

namespace pigmora {

namespace {

// Density of the kept points over the luminance l (0..1): a curve through (0, 0),
// (0.5, 1 - M) and (1, 1); a point is skipped when curve(l) exceeds its draw, so light areas
// keep fewer.
struct DensityCurve {
    explicit DensityCurve(float coverage) {
        // Coverage 0 gives M = 0.7, so p = -0.75, q = 1.3125 and a luminance of 0.5 maps to 0.3;
        // coverage 1 gives M = 0.99 and maps it to 0.01. At M = 0.5 the division for p has no
        // value, and the curve is the straight line.
        const float m = 0.29000002f * coverage + 0.7f;
        identity = std::fabs(0.5f - m) < 1e-5f;
        if (!identity) {
            p = (1.0f - m) * 0.5f / (0.5f - m);
            q = (p - 1.0f) * p;
        }
    }
    float operator()(float l) const {
        return identity ? l : std::clamp(p + q / (1.0f - l - p), 0.0f, 1.0f);
    }
    bool identity = true;
    float p = 0.0f, q = 0.0f;
};

IntPoint ClampInto(IntPoint p, const Rect& r) {
    return {std::clamp(p.x, r.x0, r.x1 - 1), std::clamp(p.y, r.y0, r.y1 - 1)};
}

unsigned char ToByte(double v) {
    return (unsigned char)(std::clamp(v, 0.0, 1.0) * 255.0);
}

// ceil(byte levels / 256) / levels, as a byte.
unsigned char Level(unsigned char byte, int levels) {
    // Byte 128 with 20 levels gives 10 / 20 and so 127, and 255 reaches the last level. Only 0
    // stays at 0, which is why n levels give n + 1 values.
    const double v = std::ceil(double(byte) * double(levels) / 256.0) / double(levels);
    return ToByte(v);
}

}  // namespace

float QuantizeThreshold(float colorVariation) {
    return 0.14062504f / (colorVariation + 0.12500004f) - 0.12500004f;
}

void QuantizeStrokeColor(Pixel<unsigned char>& color, float amount) {
    const PixelFormat& f = color.format;
    if (f.colorChannels < 3)
        return;
    const bool premultiplied = f.hasAlpha && !f.straightAlpha;
    const unsigned a = f.hasAlpha ? color.values[f.AlphaIndex()] : 255u;
    unsigned char* c[3] = {&color.Color(0), &color.Color(1), &color.Color(2)};
    // With alpha 128 a stored 64 becomes (64 * 255 + 64) / 128 = 128 before the palette is
    // applied. Alpha 0 skips the division, and multiplying by it at the end leaves the colours 0.
    if (premultiplied && a > 0)
        for (unsigned char* v : c)
            *v = (unsigned char)std::min(255u, (unsigned(*v) * 255u + a / 2) / a);
    const double rgb[3] = {*c[0] / 255.0, *c[1] / 255.0, *c[2] / 255.0};
    double hsv[3];
    RgbToHsv(rgb, hsv);
    // A variation in (-9/7, -8/7] would give no saturation level at all, and one far above the
    // range more levels than a byte holds.
    const float levels = std::ceil(7.0f * amount + 8.0f);
    const int n = levels >= 1.0f ? (levels <= 256.0f ? int(levels) : 256) : 1;
    const double quantised[3] = {Level(ToByte(hsv[0]), 30) / 255.0,
                                 Level(ToByte(hsv[1]), n) / 255.0,
                                 Level(ToByte(hsv[2]), 20) / 255.0};
    double back[3] = {rgb[0], rgb[1], rgb[2]};
    HsvToRgb(quantised, back);
    for (int i = 0; i < 3; ++i)
        *c[i] = ToByte(back[i]);
    if (premultiplied)
        for (unsigned char* v : c)
            *v = (unsigned char)((unsigned(*v) * a + 127u) / 255u);
}

void PlaceColorPencilStrokes(std::vector<StrokeRecord>& out, const AnalysisImages& images,
                             const PencilPlacement& placement, AbortTester& abort,
                             ProgressUpdateSink& progress) {
    const Image<unsigned char>& working = *images.working;
    const SingleChannelImage<unsigned short>& luminance = *images.luminance;
    const SingleChannelImage<float>& strength = *images.strength;
    const Rect R = working.GetRect();
    const Rect inner = R.Inflated(-1);
    if (inner.IsEmpty())
        return;
    const float s = placement.size, m = placement.minimumSize, c = placement.coverage;
    const float q = placement.curvature, v = placement.colorVariation;
    const float size = std::max(s, 0.8f * m);
    // Size 10 puts points 6 pixels apart at coverage 0 and 4 at coverage 1. The floor of 0.1 keeps
    // the spacing above zero.
    const double spacing = std::max(0.1, double(size) * (0.6 + double(c) * (0.4 - 0.6)));

    std::vector<DoublePoint> points;
    {
        ProgressRange seedRange(&progress, 0.0, 0.5);
        GenerateSeedPoints(points, R.Inflated(CeilToInt(double(s))), spacing, placement.seed, abort,
                           seedRange);
    }
    ShuffleSeedPoints(points.begin(), points.end(), placement.seed);

    // The base direction points across the stroke, not along it: direction 0 gives (0, 1), which
    // the quarter turn below makes a horizontal stroke, and 90 gives (1, 0) and a vertical one.
    const float angle = float(90 - placement.direction) * 0.017453292f;
    float bx = std::cos(angle), by = std::sin(angle);
    const float baseLength = std::sqrt(bx * bx + by * by);
    if (baseLength < 1e-10f)
        bx = 1.0f, by = 0.0f;
    else
        bx /= baseLength, by /= baseLength;

    const float edgeThreshold = 0.05f - 0.05f * q;
    const float jitter = 0.25f + 0.25f * q;
    const float lengthBase = float(double(size) * placement.lengthFactor);
    const float colorJitter = 0.5f * v;
    const float quantise = std::clamp(QuantizeThreshold(v), 0.0f, 1.0f);
    const DensityCurve curve(c);

    const PixelFormat& format = working.format;
    const int channels = std::min(format.totalChannels, int(Pixel<unsigned char>::kCapacity));
    const int alphaIndex = format.hasAlpha ? format.AlphaIndex() : -1;
    // Below full coverage every point draws its density test; a point kept then draws two
    // direction jitters, its length, its width, its colour's quantising test and jitter, each
    // kind from a generator of its own: the kept points before a block tell where they stand.
    const bool densityTest = c < 1.0f;
    const std::uint64_t colourDraws = 1 + std::uint64_t(JitterDraws(format));
    // The density draw comes before the alpha test, so a point uses one draw whether it is kept or
    // not; densityAt relies on that when it skips one draw per earlier point.
    const auto keep = [&](std::size_t i, RandomGenerator& density, IntPoint& A) {
        const DoublePoint point = points[i];
        const IntPoint rounded{int(std::floor(point.x + 0.5)), int(std::floor(point.y + 0.5))};
        A = ClampInto(rounded, R);
        const float l = float(*luminance.ValuePointer(A.x, A.y)) / 32768.0f;
        if (densityTest && curve(l) > density.NextFloatInRange(0.05f, 1.0f))
            return false;
        return !(alphaIndex >= 0 && working.PixelPointer(A.x, A.y)[alphaIndex] == 0);
    };
    const auto densityAt = [&](std::size_t first) {
        RandomGenerator density(placement.seed);
        if (densityTest)
            density.Discard(first);
        return density;
    };
    ProgressRange placeRange(&progress, 0.5, 1.0);
    PlaceInBlocks(
        out, points.size(), abort, placeRange,
        [&](std::size_t first, std::size_t end) {
            RandomGenerator density = densityAt(first);
            IntPoint A;
            std::size_t k = 0;
            for (std::size_t i = first; i < end; ++i)
                k += keep(i, density, A) ? 1 : 0;
            return k;
        },
        [&](std::size_t first, std::size_t end, std::size_t k, StrokeRecord* r) {
            RandomGenerator density = densityAt(first), directions(placement.seed),
                            lengths(placement.seed), widths(placement.seed),
                            colours(placement.seed);
            // Skips what the k strokes before this block consumed: two direction draws each, one
            // length, one width and colourDraws colour draws. A draw added to the loop below must
            // be added here too, or the strokes would depend on how the points are split into
            // blocks.
            directions.Discard(2 * std::uint64_t(k));
            lengths.Discard(k);
            widths.Discard(k);
            colours.Discard(std::uint64_t(k) * colourDraws);
            for (std::size_t i = first; i < end; ++i) {
                IntPoint A;
                if (!keep(i, density, A))
                    continue;
                const DoublePoint point = points[i];
                const IntPoint rounded{int(std::floor(point.x + 0.5)),
                                       int(std::floor(point.y + 0.5))};
                // The gradient reads one pixel to each side, so its sample is held one pixel
                // inside the rect, while colour and luminance use the point held to the full rect.
                const IntPoint B = ClampInto(rounded, inner);
                const unsigned char* pixel = working.PixelPointer(A.x, A.y);
                const float g = *strength.ValuePointer(B.x, B.y);
                const auto L = [&](int x, int y) { return float(*luminance.ValuePointer(x, y)); };
                const float gx = 0.5f * (L(B.x + 1, B.y) - L(B.x - 1, B.y));
                const float gy = 0.5f * (L(B.x, B.y + 1) - L(B.x, B.y - 1));
                // Stays small until the edge is strong: strength 0.5 gives 0.05, 0.9 about 0.32
                // and 1 gives 1, each times the squared curvature.
                float w =
                    std::clamp(0.058641993f / (1.0f - std::clamp(g, 0.0f, 1.0f) + 0.05555557f) -
                                   0.05555557f,
                               0.0f, 1.0f) *
                    q;
                // Taken before w may be zeroed, so a gradient under the threshold can still widen
                // the stroke a little but no longer turns it.
                const float boost = 1.0f + w;
                if (g < edgeThreshold)
                    w = 0.0f;
                // The gradient is in raw luminance steps, not normalised: with w = 0.05 and gx =
                // 200 it adds 10 against a base of length 1, so a small weight is enough to turn
                // the stroke.
                const float dx = bx + w * (gx - bx), dy = by + w * (gy - by);
                const float u = dx + directions.NextFloatInRange(-0.5f, 0.5f) * jitter;
                const float t = -(dy + directions.NextFloatInRange(-0.5f, 0.5f) * jitter);
                const float n = float(std::sqrt(double(u) * double(u) + double(t) * double(t)));
                float ux = 1.0f, uy = 0.0f;
                // The jittered direction is (u, -t), and (t, u) lies at right angles to it, so the
                // stroke follows the edge instead of crossing it. A vanishing direction keeps (1,
                // 0) and avoids a division by zero.
                if (n >= 1e-10f) {
                    ux = t / n;
                    uy = u / n;
                }
                const float length = lengths.NextFloatInRange(0.5f, 1.5f) * lengthBase;
                const float width =
                    std::max(m, boost * size * widths.NextFloatInRange(0.75f, 1.25f));

                // The unclamped point is stored: strokes seeded in the margin stay outside the
                // rect and may reach in over its border.
                r->x = float(point.x);
                r->y = float(point.y);
                r->size = width;
                r->dx = ux * length;
                r->dy = uy * length;
                r->color.format = format;
                std::copy(pixel, pixel + channels, r->color.values);
                if (colours.NextFloat(1.0f) > quantise)
                    QuantizeStrokeColor(r->color, v);
                JitterColor(r->color, colorJitter, colours);
                ++r;
            }
        });
}

}  // namespace pigmora
