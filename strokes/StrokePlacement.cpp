#include "strokes/StrokePlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "image/ParallelFor.h"
#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "imageops/ColorJitter.h"
#include "strokes/SeedPoints.h"

namespace pigmora {

namespace {

// A colour difference beyond this, per channel on average, ends the trace.
constexpr double kColorStopDistance = 25.0;
constexpr double kInverseSqrt3 = 0.5773502691896258;

// Toward zero, limited to a range every image coordinate lies well inside, so that absurd
// lengths cannot overflow the conversion; the reflection brings the point back anyway.
int TruncToInt(float v) {
    constexpr float kLimit = 1073741824.0f;  // 2^30
    if (!(v > -kLimit))
        return -int(kLimit);
    return v < kLimit ? int(v) : int(kLimit);
}

int FloorToInt(float v) {
    return TruncToInt(std::floor(v));
}

// unit(g), with the field's common rule for vectors shorter than 1e-10.
FloatPoint UnitDirection(float gx, float gy) {
    const float m = float(std::sqrt(double(gx) * double(gx) + double(gy) * double(gy)));
    if (m < 1e-10)
        return {1.0f, 0.0f};
    return {gx / m, gy / m};
}

FloatPoint DirectionAt(const StrokeImageSet& images, IntPoint p) {
    return UnitDirection(*images.directionX->ValuePointer(p.x, p.y),
                         *images.directionY->ValuePointer(p.x, p.y));
}

// The number of trace steps: L / (L / size) in float, close to the size. A zero, infinite or
// undefined quotient (zero length, or a step that underflows) takes no sample at all.
int TraceStepCount(float length, float step) {
    const float q = length / step;
    if (!(q > 0.0f) || !std::isfinite(q))
        return 0;
    const double n = std::ceil(double(q));
    return n >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
}

bool SameRect(const Rect& r, const std::shared_ptr<SingleChannelImage<float>>& image) {
    return image && image->GetRect() == r;
}

void CheckImages(const StrokeImageSet& images) {
    if (!images.color || !images.edges)
        throw RenderException();
    const Rect& r = images.color->GetRect();
    if (images.edges->GetRect() != r || !SameRect(r, images.strength) ||
        !SameRect(r, images.directionX) || !SameRect(r, images.directionY))
        throw RenderException();
}

}  // namespace

void TraceStrokeDirection(StrokeRecord& stroke, const StrokeImageSet& images, float length) {
    const Image<unsigned char>& color = *images.color;
    const Rect& rect = color.GetRect();
    const IntPoint anchor{FloorToInt(stroke.x + 0.5f), FloorToInt(stroke.y + 0.5f)};

    if (!(rect.x0 + 1 <= anchor.x && anchor.x < rect.x1 - 1 && rect.y0 + 1 <= anchor.y &&
          anchor.y < rect.y1 - 1)) {
        const IntPoint px = images.directionX->GetRect().ReflectPoint(anchor);
        const IntPoint py = images.directionY->GetRect().ReflectPoint(anchor);
        const FloatPoint n = UnitDirection(*images.directionX->ValuePointer(px.x, px.y),
                                           *images.directionY->ValuePointer(py.x, py.y));
        stroke.dx = n.y * (0.5f * length);
        stroke.dy = -n.x * (0.5f * length);
        return;
    }

    const float strength = *images.strength->ValuePointer(anchor.x, anchor.y);
    stroke.size *= std::clamp(1.1f - strength, 0.5f, 1.4f);
    const FloatPoint n = DirectionAt(images, anchor);
    const float step = length / stroke.size;
    const int steps = TraceStepCount(length, step);
    const FloatPoint v{n.y * step, -n.x * step};

    stroke.dx = n.y;
    stroke.dy = -n.x;
    const Pixel<unsigned char>& seedColor = stroke.color;
    const int channels = seedColor.format.colorChannels;
    for (int i = 1; i <= steps; ++i) {
        stroke.dx = v.x * float(i);
        stroke.dy = v.y * float(i);
        const IntPoint sample =
            rect.ReflectPoint({TruncToInt(stroke.x + stroke.dx), TruncToInt(stroke.y + stroke.dy)});
        const unsigned char* c = color.PixelPointer(sample.x, sample.y);
        int d2 = 0;
        for (int k = 0; k < channels; ++k) {
            const int index = seedColor.format.ColorIndex(k);
            const int d = int(c[index]) - int(seedColor[index]);
            d2 += d * d;
        }
        if (std::sqrt(double(d2)) * kInverseSqrt3 > kColorStopDistance)
            break;
    }

    if (std::sqrt(stroke.dx * stroke.dx + stroke.dy * stroke.dy) > stroke.size) {
        const FloatPoint moved =
            rect.ReflectPointFloat({stroke.x - std::trunc(v.x), stroke.y - std::trunc(v.y)});
        stroke.x = moved.x;
        stroke.y = moved.y;
        stroke.dx += 0.5f * v.x;
        stroke.dy += 0.5f * v.y;
    }
}

void PlaceStrokes(std::vector<StrokeRecord>& out, float size, AbortTester& abort,
                  const StrokeImageSet& images, int seed, double density, float minimumSize,
                  double lengthFactor, float colorVariation, ProgressUpdateSink& progress) {
    CheckImages(images);
    const Rect& imageRect = images.edges->GetRect();
    if (imageRect.IsEmpty()) {
        out.clear();
        return;
    }
    const float radius = std::max(minimumSize, size);
    const Rect area = imageRect.Inflated(CeilToInt(radius));
    const double spacing = std::max(0.1, radius * ((1.0 - density) * 0.6000000000000001 + 0.2));

    std::vector<DoublePoint> points;
    ProgressRange seedProgress(&progress, 0.0, 0.4);
    GenerateSeedPoints(points, area, spacing, seed, abort, seedProgress);
    const std::size_t count = points.size();

    // Give back the storage of an earlier, larger list before reserving this one.
    std::vector<StrokeRecord>().swap(out);
    out.reserve(count);
    ShuffleSeedPoints(points.begin(), points.end(), seed);

    const float baseLength = float(radius * (lengthFactor + 0.5));
    RandomGenerator jitter(seed);
    RandomGenerator random(seed);
    const Image<unsigned char>& color = *images.color;
    const PixelFormat& format = color.format;
    const int channels = std::min(format.totalChannels, int(Pixel<unsigned char>::kCapacity));

    // The numbers are drawn in point order, as one loop would draw them, and each record gets
    // the colour generator as that loop would hand it over; the traces and colour variations,
    // which only read the images, then run side by side.
    std::vector<float> lengths;
    std::vector<RandomGenerator> jitters;
    lengths.reserve(count);
    jitters.reserve(count);
    const int jitterDraws = JitterDraws(format);
    const auto trace = [&](int first, int last) {
        for (int k = first; k < last; ++k) {
            StrokeRecord& r = out[std::size_t(k)];
            TraceStrokeDirection(r, images, lengths[std::size_t(k)]);
            JitterColor(r.color, colorVariation, jitters[std::size_t(k)]);
            r.size = std::max(minimumSize, r.size);
        }
    };
    ProgressRange drawProgress(&progress, 0.4, 0.7), traceProgress(&progress, 0.7, 1.0);
    StrokeRecord record;
    record.color.format = format;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            try {
                abort.ThrowIfAborted();
            } catch (...) {
                // The records kept are those placed so far, each complete.
                trace(0, int(out.size()));
                throw;
            }
            drawProgress.Update(double(i) / double(count));
        }
        const DoublePoint& p = points[i];
        record.x = float(p.x);
        record.y = float(p.y);
        record.size = random.NextFloatInRange(0.9f, 1.1f) * radius;
        const IntPoint pixel =
            imageRect.ClampPoint({int(std::floor(p.x + 0.5)), int(std::floor(p.y + 0.5))});
        const unsigned char* c = color.PixelPointer(pixel.x, pixel.y);
        record.color.format = format;
        std::copy(c, c + channels, record.color.values);
        if (format.hasAlpha && c[format.AlphaIndex()] == 0)
            continue;
        lengths.push_back(baseLength * random.NextFloatInRange(0.8f, 1.2f));
        out.push_back(record);
        jitters.push_back(jitter);
        for (int d = 0; d < jitterDraws; ++d)
            jitter.NextDouble(1.0);
    }
    ParallelForRange(0, int(out.size()), 256, &traceProgress, trace);
}

}  // namespace pigmora
