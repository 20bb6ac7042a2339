/*
 * Turns seed points into straight stroke records whose density follows the darkness of the image.
 * Each shuffled point passes a tone limit, a random tone test and an alpha test, then takes its
 * colour from the nearest pixel and its direction from the luminance gradient or a jittered
 * default. One generator serves the tests, jitter and lengths in turn, so adding, dropping or
 * reordering a draw changes the strokes that follow.
 */
#include "strokes/GenerateToneStrokes.h"

#include <algorithm>
#include <cmath>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "strokes/SeedPoints.h"

namespace pigmora {

namespace {

void CheckImages(const StrokeImageSet& images) {
    if (!images.color || !images.strength || !images.luminance)
        throw RenderException();
    const Rect& r = images.color->GetRect();
    if (images.strength->GetRect() != r || images.luminance->GetRect() != r)
        throw RenderException();
}

// Seed points lie inside the rectangle, so the rounded point is at most one past its edge;
// the limit only keeps the conversion defined.
int RoundedToInt(double v) {
    constexpr double kLimit = 1073741824.0;  // 2^30
    // Halves round up: 2.5 gives 3 and -2.5 gives -2.
    const double f = std::floor(v + 0.5);
    return int(std::clamp(f, -kLimit, kLimit));
}

}  // namespace

double ToneStrokeSpacing(float size, float coverage, float width) {
    const float w = std::max(0.8f * width, size);
    // Size 2, coverage 0.5 and width 5 give w = 4 and a spacing of 0.55 × 4 = 2.2.
    return std::max(0.25, ((1.0 - double(coverage)) * 0.29999999999999993 + 0.4) * double(w));
}

unsigned short ToneStrokeLimit(double toneLevel) {
    return static_cast<unsigned short>(std::clamp(toneLevel, 0.0, 1.0) * 32768.0);
}

void GenerateToneStrokes(std::vector<StrokeRecord>& out, float size, AbortTester& abort,
                         const StrokeImageSet& images, int seed, float coverage, double toneLevel,
                         float width, double lengthFactor, DoublePoint direction, float curvature,
                         ProgressUpdateSink& progress) {
    CheckImages(images);
    RandomGenerator random(seed);
    const Rect& rect = images.color->GetRect();
    const double spacing = ToneStrokeSpacing(size, coverage, width);

    std::vector<DoublePoint> points;
    ProgressRange seedProgress(&progress, 0.0, 0.5);
    const int count = GenerateSeedPoints(points, rect, spacing, seed, abort, seedProgress);

    out.clear();
    out.reserve(std::size_t(count));
    ShuffleSeedPoints(points.begin(), points.end(), seed);

    // Curvature 0 to 1 takes the threshold from 0.4 to about 0.01 and the largest jitter offset
    // per axis from 0.125 to 0.25.
    const float threshold = 0.4f - 0.39000002f * curvature;
    const float jitter = 0.25f + 0.25f * curvature;
    const FloatPoint e{float(direction.x), float(direction.y)};
    const unsigned short limit = ToneStrokeLimit(toneLevel);
    const float baseLength = float(lengthFactor * double(size));
    // At least 1, because fewer than ten points would otherwise make the modulo below divide by
    // zero.
    const int reportStep = std::max(1, count / 10);

    const Image<unsigned char>& color = *images.color;
    const SingleChannelImage<unsigned short>& luminance = *images.luminance;
    const SingleChannelImage<float>& strength = *images.strength;
    const PixelFormat& format = color.format;
    // Capped so that the copy below cannot run past the record's colour values.
    const int channels = std::min(format.totalChannels, int(Pixel<unsigned char>::kCapacity));
    auto lum = [&luminance](int x, int y) { return int(*luminance.ValuePointer(x, y)); };

    // Reused for every stroke: format and size stay, and the other fields written below are
    // replaced before each append.
    StrokeRecord record;
    record.color.format = format;
    record.size = size;
    for (int i = 0; i < count; ++i) {
        if (i % reportStep == 0) {
            abort.ThrowIfAborted();
            progress.Update(0.5 + (1.0 - 0.5) * double(i) / double(count));
        }
        const DoublePoint& s = points[std::size_t(i)];
        // The unreflected q decides whether the pixel is an inner one; the reflected p is used for
        // reading.
        const IntPoint q{RoundedToInt(s.x), RoundedToInt(s.y)};
        const IntPoint p = rect.ReflectPoint(q);
        const unsigned short v = *luminance.ValuePointer(p.x, p.y);
        if (v > limit)
            continue;
        // A luminance of 8192 gives 0.25, so about three in four such points stay. Points over the
        // limit have already left without using a random number.
        if (double(v) / 32768.0 > double(random.NextFloat(1.0f)))
            continue;
        const unsigned char* c = color.PixelPointer(p.x, p.y);
        if (format.hasAlpha && c[format.AlphaIndex()] == 0)
            continue;
        std::copy(c, c + channels, record.color.values);

        FloatPoint g;
        const bool inner =
            rect.x0 + 1 <= q.x && q.x < rect.x1 - 1 && rect.y0 + 1 <= q.y && q.y < rect.y1 - 1;
        if (inner && *strength.ValuePointer(p.x, p.y) >= threshold) {
            // The differences are not halved, since only their direction survives the normalising
            // below.
            g = {float(lum(p.x + 1, p.y) - lum(p.x - 1, p.y)),
                 float(lum(p.x, p.y + 1) - lum(p.x, p.y - 1))};
        } else {
            const float jx = random.NextFloatInRange(-0.5f, 0.5f);
            const float jy = random.NextFloatInRange(-0.5f, 0.5f);
            g = {e.x + jx * jitter, e.y + jy * jitter};
        }
        // A quarter turn, applied to both branches: gradient (3, 4) becomes (-4, 3), then (-0.8,
        // 0.6) at unit length.
        FloatPoint u{-g.y, g.x};
        const float m = float(std::sqrt(double(u.x) * double(u.x) + double(u.y) * double(u.y)));
        // A flat neighbourhood has no gradient; a horizontal stroke avoids dividing by zero.
        if (m < 1e-10)
            u = {1.0f, 0.0f};
        else
            u = {u.x / m, u.y / m};
        const float l = random.NextFloatInRange(0.5f, 1.5f) * baseLength;

        // Keeps the unrounded seed position, so strokes do not snap to the pixel grid.
        record.x = float(s.x);
        record.y = float(s.y);
        record.dx = u.x * l;
        record.dy = u.y * l;
        out.push_back(record);
    }
}

}  // namespace pigmora
