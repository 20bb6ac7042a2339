/*
 * Turns an image with its direction and strength fields into a list of stroke records, working in
 * parallel without letting the scheduling of blocks affect the result. PlaceStrokes scatters and
 * shuffles seed points, then fills one record per visible point, and TraceStrokeDirection gives
 * that record its reach. The PlaceInBlocks functions carry the concurrency: a first pass counts
 * the kept points of each block, running sums turn the counts into first record numbers, and a
 * second pass does the placing. Both passes must agree on which points are kept.
 */
#include "strokes/StrokePlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "image/ParallelFor.h"
#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "imageops/ColorJitter.h"
#include "strokes/SeedPoints.h"
#include "strokes/StrokeListStore.h"

namespace pigmora {

namespace {

// A colour difference beyond this, per channel on average, ends the trace.
constexpr double kColorStopDistance = 25.0;
// Turns a Euclidean distance over three channels into a per-channel figure: 30 on each channel
// gives 51.96, scaled back to 30, while 40 on a single channel gives only 23.1.
constexpr double kInverseSqrt3 = 0.5773502691896258;
// Points between two abort tests of the placement.
constexpr std::size_t kPointsPerBlock = 100;

// Toward zero, limited to a range every image coordinate lies well inside, so that absurd
// lengths cannot overflow the conversion; the reflection brings the point back anyway.
int TruncToInt(float v) {
    constexpr float kLimit = 1073741824.0f;  // 2^30
    // The negated comparison also catches NaN, whose conversion to int would be undefined.
    if (!(v > -kLimit))
        return -int(kLimit);
    return v < kLimit ? int(v) : int(kLimit);
}

// Flooring first matters below zero, where truncation alone would turn -0.2 into 0 instead of -1.
int FloorToInt(float v) {
    return TruncToInt(std::floor(v));
}

// unit(g), with the field's common rule for vectors shorter than 1e-10.
FloatPoint UnitDirection(float gx, float gy) {
    // The squares are summed in double, so large or tiny float components neither overflow nor
    // vanish.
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
    // The comparison is made in double, before the cast, because converting a value beyond the int
    // range is undefined.
    return n >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
}

bool SameRect(const Rect& r, const std::shared_ptr<SingleChannelImage<float>>& image) {
    return image && image->GetRect() == r;
}

// Requires all five images to be present and to share one rect, since the trace uses a coordinate
// checked against the colour image to read the other fields directly.
void CheckImages(const StrokeImageSet& images) {
    if (!images.color || !images.edges)
        throw RenderException();
    const Rect& r = images.color->GetRect();
    if (images.edges->GetRect() != r || !SameRect(r, images.strength) ||
        !SameRect(r, images.directionX) || !SameRect(r, images.directionY))
        throw RenderException();
}

}  // namespace

// Sets the stroke's offset perpendicular to the field direction, stepping along it until the
// colour departs from the seed colour or the length is used up. Expects x, y, size and the
// unjittered colour to be filled in, and may change the size and position.
void TraceStrokeDirection(StrokeRecord& stroke, const StrokeImageSet& images, float length) {
    const Image<unsigned char>& color = *images.color;
    const Rect& rect = color.GetRect();
    const IntPoint anchor{FloorToInt(stroke.x + 0.5f), FloorToInt(stroke.y + 0.5f)};

    // Anchors outside the image or on its outermost pixel ring are not traced: they take a fixed
    // offset of half the length and keep their size. In a rect from 0 to 100, anchors 1 to 98 are
    // traced.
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
    // Stronger areas get smaller strokes: strength 0.3 scales the size by 0.8, and from 0.6
    // upwards the factor stays at 0.5.
    stroke.size *= std::clamp(1.1f - strength, 0.5f, 1.4f);
    const FloatPoint n = DirectionAt(images, anchor);
    // Dividing by the size makes the step count follow the size: length 30 and size 10 give steps
    // of 3 pixels and about 10 samples.
    const float step = length / stroke.size;
    const int steps = TraceStepCount(length, step);
    const FloatPoint v{n.y * step, -n.x * step};

    // Leaves a unit direction in place for a trace that takes no steps.
    stroke.dx = n.y;
    stroke.dy = -n.x;
    const Pixel<unsigned char>& seedColor = stroke.color;
    const int channels = seedColor.format.colorChannels;
    for (int i = 1; i <= steps; ++i) {
        // Computed from the index rather than accumulated, so rounding errors do not add up. The
        // offset is stored before the colour test and therefore includes the sample that ends the
        // trace.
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

    // A reach longer than the stroke's size moves the start back by one whole-pixel step and
    // lengthens the offset by half a step.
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
    // Seeds may lie up to a radius outside the image, so strokes centred beyond the edge can still
    // reach into it.
    const Rect area = imageRect.Inflated(CeilToInt(radius));
    // With radius 10, density 0 gives a spacing of 8 and density 1 gives 2. The lower bound keeps
    // the spacing positive for tiny radii or densities above 4/3.
    const double spacing = std::max(0.1, radius * ((1.0 - density) * 0.6000000000000001 + 0.2));

    std::vector<DoublePoint> points;
    ProgressRange seedProgress(&progress, 0.0, 0.4);
    GenerateSeedPoints(points, area, spacing, seed, abort, seedProgress);
    const std::size_t count = points.size();

    // The storage of an earlier list goes back to the store, where this one may find it.
    GiveBackStrokeList(out);
    ShuffleSeedPoints(points.begin(), points.end(), seed);

    const float baseLength = float(radius * (lengthFactor + 0.5));
    const Image<unsigned char>& color = *images.color;
    const PixelFormat& format = color.format;
    const int channels = std::min(format.totalChannels, int(Pixel<unsigned char>::kCapacity));
    const int jitterDraws = JitterDraws(format);
    // Rounds to the nearest pixel and clamps, so a seed outside the image takes its colour from
    // the nearest edge pixel.
    const auto pixelOf = [&](const DoublePoint& p) {
        const IntPoint pixel =
            imageRect.ClampPoint({int(std::floor(p.x + 0.5)), int(std::floor(p.y + 0.5))});
        return color.PixelPointer(pixel.x, pixel.y);
    };
    const auto visible = [&](const unsigned char* c) {
        return !format.hasAlpha || c[format.AlphaIndex()] != 0;
    };

    // The numbers come from two generators in point order: every point draws its size, a
    // visible one then its length and takes the colour generator as it stands, moving it on by
    // the jitter's draws.
    ProgressRange placeProgress(&progress, 0.4, 1.0);
    PlaceInBlocksWhere(
        out, count, abort, placeProgress,
        [&](std::size_t i) { return visible(pixelOf(points[i])); },
        [&](std::size_t begin, std::size_t end, std::size_t k, StrokeRecord* r) {
            RandomGenerator random(seed), jitter(seed);
            // Earlier points used one size draw each and earlier kept points one length draw more.
            // A block starting at point 200 with 150 kept before it skips 350 draws.
            random.Discard(std::uint64_t(begin) + std::uint64_t(k));
            jitter.Discard(std::uint64_t(k) * std::uint64_t(jitterDraws));
            for (std::size_t i = begin; i < end; ++i) {
                const DoublePoint& p = points[i];
                // Drawn before the visibility test because skipped points count in the discard
                // above.
                const float strokeSize = random.NextFloatInRange(0.9f, 1.1f) * radius;
                const unsigned char* c = pixelOf(p);
                if (!visible(c))
                    continue;
                r->x = float(p.x);
                r->y = float(p.y);
                r->size = strokeSize;
                r->color.format = format;
                std::copy(c, c + channels, r->color.values);
                // The trace compares pixels with the seed colour, so it has to run before the
                // jitter changes that colour.
                TraceStrokeDirection(*r, images, baseLength * random.NextFloatInRange(0.8f, 1.2f));
                // Jittering from a copy keeps the shared position independent of how many numbers
                // JitterColor really takes.
                RandomGenerator own = jitter;
                JitterColor(r->color, colorVariation, own);
                jitter.Discard(std::uint64_t(jitterDraws));
                // The trace can halve the size, so the minimum is applied again.
                r->size = std::max(minimumSize, r->size);
                ++r;
            }
        });
}

namespace {

std::size_t BlockEnd(std::size_t count, std::size_t b) {
    return std::min(count, (b + 1) * kPointsPerBlock);
}

// Entry b: the kept points of the blocks before block b; the last entry holds them all.
std::vector<std::size_t> KeptBeforeBlocks(
    std::size_t count, const std::function<std::size_t(std::size_t, std::size_t)>& kept) {
    // Rounds up: 250 points make three blocks, the last of 50. No points make no blocks and a
    // single zero entry.
    const std::size_t blocks = (count + kPointsPerBlock - 1) / kPointsPerBlock;
    std::vector<std::size_t> firstRecord(blocks + 1, 0);
    ParallelForRange(0, int(blocks), 16, nullptr, [&](int first, int last) {
        for (std::size_t b = std::size_t(first); b < std::size_t(last); ++b)
            firstRecord[b + 1] = kept(b * kPointsPerBlock, BlockEnd(count, b));
    });
    // Kept counts of 40, 0 and 60 become the entries 0, 40, 40, 100.
    for (std::size_t b = 0; b < blocks; ++b)
        firstRecord[b + 1] += firstRecord[b];
    return firstRecord;
}

}  // namespace

// The list gets its full length before the parallel pass, so each block writes straight into its
// own stretch. The place callback must write exactly the number of records that kept reported.
void PlaceInBlocks(
    std::vector<StrokeRecord>& out, std::size_t count, AbortTester& abort,
    ProgressUpdateSink& progress, const std::function<std::size_t(std::size_t, std::size_t)>& kept,
    const std::function<void(std::size_t, std::size_t, std::size_t, StrokeRecord*)>& place) {
    const std::vector<std::size_t> firstRecord = KeptBeforeBlocks(count, kept);
    const std::size_t blocks = firstRecord.size() - 1;
    const auto blockEnd = [&](std::size_t b) { return BlockEnd(count, b); };
    out = TakeStrokeList(firstRecord[blocks]);
    out.resize(firstRecord[blocks]);

    // One char per block, because the packed bits of a vector of bool would make neighbouring
    // blocks write the same memory.
    std::vector<char> placed(blocks, 0);
    progress.Update(0.0);
    try {
        ParallelForRange(0, int(blocks), 1, &progress, [&](int first, int last) {
            for (std::size_t b = std::size_t(first); b < std::size_t(last); ++b) {
                abort.ThrowIfAborted();
                place(b * kPointsPerBlock, blockEnd(b), firstRecord[b],
                      out.data() + firstRecord[b]);
                placed[b] = 1;
            }
        });
    } catch (...) {
        // The records kept are those of the blocks before the first one not finished.
        std::size_t b = 0;
        while (b < blocks && placed[b])
            ++b;
        // If blocks 0 and 2 finished but block 1 did not, only the records of block 0 stay, so the
        // list has no unfilled gap.
        out.resize(firstRecord[b]);
        throw;
    }
}

void PlaceInBlocks(std::vector<StrokePath>& out, std::size_t count, AbortTester& abort,
                   ProgressUpdateSink& progress,
                   const std::function<std::size_t(std::size_t, std::size_t)>& kept,
                   const std::function<void(std::size_t, std::size_t, std::size_t,
                                            std::vector<StrokePath>&)>& place) {
    const std::vector<std::size_t> firstRecord = KeptBeforeBlocks(count, kept);
    const std::size_t blocks = firstRecord.size() - 1;
    // Each block appends to a list of its own, and joining them in block order restores the point
    // order. The output is assigned last, so an abort leaves it as it was.
    std::vector<std::vector<StrokePath>> lists(blocks);
    progress.Update(0.0);
    ParallelForRange(0, int(blocks), 1, &progress, [&](int first, int last) {
        for (std::size_t b = std::size_t(first); b < std::size_t(last); ++b) {
            abort.ThrowIfAborted();
            lists[b].reserve(firstRecord[b + 1] - firstRecord[b]);
            place(b * kPointsPerBlock, BlockEnd(count, b), firstRecord[b], lists[b]);
        }
    });
    std::vector<StrokePath> joined;
    joined.reserve(firstRecord[blocks]);
    for (std::vector<StrokePath>& list : lists)
        for (StrokePath& path : list)
            joined.push_back(std::move(path));
    out = std::move(joined);
}

// Derives the per-block count from a per-point test. The test runs inside the parallel counting
// pass, so it must tolerate concurrent calls.
void PlaceInBlocksWhere(
    std::vector<StrokeRecord>& out, std::size_t count, AbortTester& abort,
    ProgressUpdateSink& progress, const std::function<bool(std::size_t)>& keptPoint,
    const std::function<void(std::size_t, std::size_t, std::size_t, StrokeRecord*)>& place) {
    PlaceInBlocks(
        out, count, abort, progress,
        [&](std::size_t first, std::size_t end) {
            std::size_t n = 0;
            for (std::size_t i = first; i < end; ++i)
                n += keptPoint(i) ? 1 : 0;
            return n;
        },
        place);
}

}  // namespace pigmora
