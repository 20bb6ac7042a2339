/*
 * Turns blue-noise seed points into dot records. The points are spread over the working rect
 * widened by the dot size and shuffled, and those whose nearest pixel is visible become a record.
 * PlaceDot gives the record its size and colour and points it across the gradient, TraceDotExtent
 * lengthens it while the colour holds, and PlaceDot then halves the reach. Random numbers depend
 * on a point's rank among the visible ones, so a block can be placed without waiting for the
 * blocks before it.
 */
#include "styles/pointillism/PointillismDots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "imageops/ColorJitter.h"
#include "strokes/SeedPoints.h"
#include "strokes/StrokeListStore.h"
#include "strokes/StrokePlacement.h"

namespace pigmora {

namespace {

// The colour distance (RMS over the colour channels, 0..255) that ends a dot.
constexpr double kColorStop = 51.0;

// Toward zero, held where every image coordinate lies well inside: the reflection brings the
// point back anyway, and absurd offsets must not overflow the conversion.
int TruncToInt(float v) {
    constexpr float kLimit = 1073741824.0f;  // 2^30
    // Written as a negation so that NaN, which fails every comparison, ends here and not in the
    // conversion.
    if (!(v > -kLimit))
        return -int(kLimit);
    return v < kLimit ? int(v) : int(kLimit);
}

// ceil(maxLength / step), or 0 when the quotient is no positive finite number.
int StepCount(float maxLength, float step) {
    if (!(step > 0.0f) || !std::isfinite(step))
        return 0;
    const float q = maxLength / step;
    if (!(q > 0.0f) || !std::isfinite(q))
        return 0;
    const float n = std::ceil(q);
    // float(INT_MAX) rounds up to 2^31, so equality must be caught too: converting that value to
    // int would overflow.
    return n >= float(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
}

// A missing image counts as not covering, so one test guards both the pointer and the shared pixel
// coordinates.
bool Covers(const std::shared_ptr<SingleChannelImage<float>>& image, const Rect& r) {
    return image && image->GetRect() == r;
}

}  // namespace

float PointillismLengthFactor(int strokeLength) {
    return float(strokeLength) * 0.025f + 0.5f;
}

// The layer's percent moves the length part of the way to 100 or to 0, then it is rounded to a
// whole percent. Length 40 with layer 50 gives 0.4 + 0.5 * 0.6 = 0.7, so 70 and a factor of 2.25;
// layer -50 gives 20 and 1.0.
float PointillismLayerLengthFactor(int strokeLength, int layerLength) {
    const float p = float(strokeLength) * 0.01f;
    const float q = float(layerLength) * 0.01f;
    const float v = (layerLength >= 0 ? p + q * (1.0f - p) : p + q * p) * 100.0f + 0.5f;
    const float k = std::floor(v);
    const float held = k >= 100.0f ? 100.0f : (k > 0.0f ? k : 0.0f);
    return held * 0.025f + 0.5f;
}

// Needs the dot's position, size, colour and unit direction set beforehand.
void TraceDotExtent(StrokeRecord& dot, const Image<unsigned char>& color, float maxLength) {
    const Rect& rect = color.GetRect();
    // The quotient of maxLength and this step is twice the dot size, so larger dots are traced in
    // more steps: size 5 and maxLength 15 give a step of 1.5 and 10 steps. A dot size of 0 makes
    // the step infinite or NaN, which StepCount turns into 0.
    const float step = float(double(maxLength) * 0.5 / double(dot.size));
    const int count = StepCount(maxLength, step);
    if (count == 0)
        return;
    // The step vector is saved first because the loop overwrites the unit direction with offsets
    // from the centre.
    const float vx = dot.dx * step, vy = dot.dy * step;
    const PixelFormat& format = dot.color.format;
    const int channels = format.colorChannels;
    for (int k = 1; k <= count; ++k) {
        dot.dx = vx * float(k);
        dot.dy = vy * float(k);
        const IntPoint sample =
            rect.ReflectPoint({TruncToInt(dot.x + dot.dx), TruncToInt(dot.y + dot.dy)});
        const unsigned char* c = color.PixelPointer(sample.x, sample.y);
        int d2 = 0;
        for (int i = 0; i < channels; ++i) {
            const int index = format.ColorIndex(i);
            const int d = int(c[index]) - int(dot.color[index]);
            d2 += d * d;
        }
        // Tested after the offset is stored, so the step that meets the foreign colour still
        // counts. Channel differences of 60, 50 and 40 give 50.7 and go on; 60, 50 and 45 give
        // 52.0 and stop.
        if (std::sqrt(double(d2)) / std::sqrt(3.0) > kColorStop)
            break;
    }
    // Seeds in the margin around the image keep their centre; only a centre inside the rect may be
    // moved.
    const bool inside = float(rect.x0) <= dot.x && dot.x < float(rect.x1) &&
                        float(rect.y0) <= dot.y && dot.y < float(rect.y1);
    if (std::sqrt(dot.dx * dot.dx + dot.dy * dot.dy) > dot.size && inside) {
        // Each axis moves back by whole pixels only: a step of 1.5 moves the centre by 1, a step
        // of 0.8 not at all.
        const FloatPoint moved =
            rect.ReflectPointFloat({dot.x - std::trunc(vx), dot.y - std::trunc(vy)});
        dot.x = moved.x;
        dot.y = moved.y;
    }
}

namespace {

// The dot of a visible seed point p on pixel: its size, colour and reach along the contour.
void PlaceDot(StrokeRecord& dot, const DoublePoint& p, IntPoint pixel,
              const Image<unsigned char>& color, const SingleChannelImage<float>& ax,
              const SingleChannelImage<float>& ay, RandomGenerator& sizes, RandomGenerator& colors,
              float t, float m, float maxLength, float colorVariation, int channels) {
    const unsigned char* c = color.PixelPointer(pixel.x, pixel.y);
    dot.x = float(p.x);
    dot.y = float(p.y);
    dot.size = sizes.NextFloatInRange(1.0f, 1.3f) * t;
    dot.color.format = color.format;
    std::copy(c, c + channels, dot.color.values);

    // Along the contour: perpendicular to the dominant gradient (a, b).
    const float a = *ax.ValuePointer(pixel.x, pixel.y);
    const float b = *ay.ValuePointer(pixel.x, pixel.y);
    const float g = float(std::sqrt(double(a) * double(a) + double(b) * double(b)));
    // (b, -a) is at right angles to (a, b): gradient (3, 4) gives (0.8, -0.6). Flat areas have no
    // direction and take the horizontal one, which also avoids dividing by zero.
    dot.dx = g < 1e-10f ? 1.0f : b / g;
    dot.dy = g < 1e-10f ? 0.0f : -a / g;
    // The trace comes before the jitter and the minimum size: it compares the image with the dot's
    // unvaried colour and takes its step from the size as drawn at random.
    TraceDotExtent(dot, color, maxLength);
    JitterColorLab(dot.color, colorVariation, colors);
    dot.size = std::max(m, dot.size);

    // Half the traced reach to each side of the centre.
    const float r = std::sqrt(dot.dx * dot.dx + dot.dy * dot.dy);
    // A dot that was not traced still has its unit direction, so r is 1 and its half reach 0.5
    // pixel.
    const float ux = r < 1e-10f ? 1.0f : dot.dx / r;
    const float uy = r < 1e-10f ? 0.0f : dot.dy / r;
    dot.dx = ux * (r * 0.5f);
    dot.dy = uy * (r * 0.5f);
}

}  // namespace

void PlacePointillismDots(std::vector<StrokeRecord>& dots, const DotPlacement& placement,
                          const StrokeImageSet& images, int seed, AbortTester& abort,
                          ProgressUpdateSink& progress) {
    if (!images.color)
        throw RenderException();
    const Image<unsigned char>& color = *images.color;
    const Rect working = color.GetRect();
    if (!Covers(images.directionX, working) || !Covers(images.directionY, working))
        throw RenderException();
    GiveBackStrokeList(dots);
    // Seeds on the outermost pixels take the colour of the pixel inside them.
    const Rect inner = working.Inflated(-1);
    if (inner.IsEmpty())
        return;

    const float m = placement.minimumDotSize;
    // The base size may fall to 0.8 of the minimum, since PlaceDot raises each finished dot to the
    // minimum itself.
    const float t = std::max(0.8f * m, placement.size);
    // Spacing runs from 0.6 t at coverage 0 to 0.25 t at 1: t 10 and coverage 0.5 give 4.25
    // pixels. The floor of 0.4 bounds the number of points for tiny dots.
    const float spacing = std::max(0.4f, (placement.coverage * -0.35f + 0.6f) * t);
    const float maxLength = placement.lengthFactor * t;

    std::vector<DoublePoint> points;
    ProgressRange seedProgress(&progress, 0.0, 0.2);
    // The margin of one dot size lets dots centred outside the image paint its border.
    GenerateSeedPoints(points, working.Inflated(CeilToInt(t)), spacing, seed, abort, seedProgress);
    const std::size_t n = points.size();
    // Must precede the placing, because a point's position in the list decides which random
    // numbers its dot gets.
    ShuffleSeedPoints(points.begin(), points.end(), seed);

    const PixelFormat& format = color.format;
    const int channels = std::min(format.totalChannels, int(Pixel<unsigned char>::kCapacity));
    const SingleChannelImage<float>& ax = *images.directionX;
    const SingleChannelImage<float>& ay = *images.directionY;
    // Rounds to the nearest pixel, then clamps: in a 100 by 100 image at the origin, (-3.4, 50.6)
    // reads pixel (1, 51).
    const auto pixelOf = [&](const DoublePoint& p) {
        return inner.ClampPoint({int(std::floor(p.x + 0.5)), int(std::floor(p.y + 0.5))});
    };
    const auto visible = [&](IntPoint pixel) {
        return !format.hasAlpha || color.PixelPointer(pixel.x, pixel.y)[format.AlphaIndex()] != 0;
    };
    // A visible point draws its size and then its colour's jitter, each from a generator of its
    // own: the visible points before a block tell where both stand at its start.
    const std::uint64_t jitterDraws = std::uint64_t(JitterDraws(format));
    ProgressRange placeProgress(&progress, 0.2, 1.0);
    PlaceInBlocksWhere(
        dots, n, abort, placeProgress, [&](std::size_t i) { return visible(pixelOf(points[i])); },
        [&](std::size_t begin, std::size_t end, std::size_t k, StrokeRecord* dot) {
            RandomGenerator sizes(seed), colors(seed);
            // k is the number of visible points before this block. With k 40 and 3 jitter draws a
            // dot, 40 sizes and 120 colour numbers are skipped. A change to how many numbers
            // PlaceDot draws must be matched here.
            sizes.Discard(std::uint64_t(k));
            colors.Discard(std::uint64_t(k) * jitterDraws);
            for (std::size_t i = begin; i < end; ++i) {
                const DoublePoint& p = points[i];
                const IntPoint pixel = pixelOf(p);
                // Has to agree with the predicate passed above: k counts, and dot advances over,
                // visible points only.
                if (!visible(pixel))
                    continue;
                PlaceDot(*dot++, p, pixel, color, ax, ay, sizes, colors, t, m, maxLength,
                         placement.colorVariation, channels);
            }
        });
    progress.Update(1.0);
}

}  // namespace pigmora
