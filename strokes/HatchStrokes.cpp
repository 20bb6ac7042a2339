#include "strokes/HatchStrokes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "strokes/CurvedEdgeStrokes.h"
#include "strokes/SeedPoints.h"

namespace pigmora {

namespace {

constexpr float kInverseWhite = 1.0f / 32768.0f;

// Toward zero; the limit only keeps the conversion defined, a clamp follows.
int TruncToInt(double v) {
    constexpr double kLimit = 1073741824.0;  // 2^30
    return int(std::clamp(std::trunc(v), -kLimit, kLimit));
}

unsigned short SketchToneLimit(double toneLevel) {
    return static_cast<unsigned short>(std::clamp(toneLevel, 0.0, 1.0) * 32768.0);
}

DoublePoint Wobble(DoublePoint v, RandomGenerator& generator) {
    const double x = v.x + generator.NextDoubleInRange(-0.15, 0.15);
    const double y = v.y + generator.NextDoubleInRange(-0.15, 0.15);
    return {x, y};
}

struct LayerOptions {
    float spacing;
    double progressSplit;
    bool strengthTest;
};

void CheckImages(const StrokeImageSet& images, bool smoothField) {
    const auto& field = smoothField ? images.smoothStrength : images.strength;
    if (!images.color || !images.luminance || !field)
        throw RenderException();
    const Rect& r = images.color->GetRect();
    if (images.luminance->GetRect() != r || field->GetRect() != r)
        throw RenderException();
}

// The steps of BuildSketchPath, which draw from the generator: the polyline through them,
// false when not a single step succeeded.
bool TraceSketchPolyline(std::vector<DoublePoint>& polyline, const Rect& rect,
                         const SingleChannelImage<unsigned short>& luminance,
                         const SingleChannelImage<float>& field, double w, float startX,
                         float startY, double fieldThreshold, DoublePoint direction, float steps,
                         RandomGenerator& generator) {
    const IntPoint s = field.GetRect().ClampPoint(
        {TruncToInt(std::floor(startX + 0.5f)), TruncToInt(std::floor(startY + 0.5f))});

    polyline.clear();
    polyline.reserve(StrokePath::kWorkingCapacity);
    DoublePoint pos{double(startX), double(startY)};
    polyline.push_back(pos);

    DoublePoint v;
    if (double(*field.ValuePointer(s.x, s.y)) > fieldThreshold) {
        const FloatPoint g = GuideGradientAt(field, s);
        v = {double(g.x), double(g.y)};
    } else {
        v = Wobble(direction, generator);
    }
    const DoublePoint u = UnitVector(v);
    DoublePoint d{-u.y, u.x};
    const float tone0 = float(*luminance.ValuePointer(s.x, s.y)) * kInverseWhite;

    const double nd = std::ceil(double(steps) + 1.0);
    const int n = nd > 0.0 ? (nd < 1073741824.0 ? int(nd) : 1073741824) : 0;
    for (int i = 0; i < n; ++i) {
        pos = {pos.x + d.x * w, pos.y + d.y * w};
        const IntPoint p = rect.ClampPoint({TruncToInt(pos.x), TruncToInt(pos.y)});
        const float tone = float(*luminance.ValuePointer(p.x, p.y)) * kInverseWhite;
        if (std::fabs(tone - tone0) > 0.25f)
            break;
        polyline.push_back(pos);
        if (double(*field.ValuePointer(p.x, p.y)) >= fieldThreshold) {
            const FloatPoint g = GuideGradientAt(field, p);
            v = {-double(g.y), double(g.x)};
        } else {
            v = Wobble(d, generator);
        }
        v = UnitVector(v);
        if (d.x * v.x + d.y * v.y < 0.0)
            v = {-v.x, -v.y};
        d = UnitVectorOfUnit(v);
    }

    return polyline.size() > 1;
}

// The curve through a traced polyline, which draws nothing from a generator.
void FinishSketchPath(StrokePath& path, const std::vector<DoublePoint>& polyline, const Rect& rect,
                      const SingleChannelImage<unsigned short>& luminance) {
    PolylineToBezierPath(luminance, polyline, path.width, path.points);
    ExtendPolylineEnds(path.points, 0.25 * path.width, rect);
}

constexpr std::size_t kBlockPaths = 512;
constexpr std::size_t kRoundPaths = 8 * kBlockPaths;

// One round of traced paths: their polylines one after another (path k ending at end[k]), so
// that the tracing allocates nothing per path, the pixel each takes its colour from, and the
// curves through them, made in blocks of kBlockPaths.
struct TracedRound {
    std::vector<DoublePoint> points;
    std::vector<std::size_t> end;
    std::vector<IntPoint> colorAt;
    std::vector<std::vector<StrokePath>> blocks;
    std::vector<char> made;  // per block

    // A failed allocation may have left one list a path longer than the other.
    std::size_t Paths() const { return std::min(end.size(), colorAt.size()); }
    // Sizes the blocks once the round is traced; blocks already made are kept.
    void Prepare() {
        const std::size_t count = (Paths() + kBlockPaths - 1) / kBlockPaths;
        if (made.size() == count)
            return;
        blocks.assign(count, {});
        made.assign(count, 0);
    }
};

void GenerateLayer(std::vector<StrokePath>& out, AbortTester& abort, const StrokeImageSet& images,
                   const SingleChannelImage<float>& field, int seed, const LayerOptions& options,
                   double toneLevel, double strengthThreshold, DoublePoint direction,
                   float curvature, float w, float width, float steps,
                   ProgressUpdateSink& progress) {
    RandomGenerator random(seed);
    const Image<unsigned char>& color = *images.color;
    const SingleChannelImage<unsigned short>& luminance = *images.luminance;
    const Rect& rect = color.GetRect();
    if (rect.IsEmpty()) {
        out.clear();
        return;
    }
    const double t = SketchFieldThreshold(curvature);
    const unsigned short limit = SketchToneLimit(toneLevel);

    std::vector<DoublePoint> points;
    ProgressRange seedProgress(&progress, 0.0, options.progressSplit);
    GenerateSeedPoints(points, rect.Inflated(CeilToInt(w)), options.spacing, seed, abort,
                       seedProgress);
    const std::size_t count = points.size();

    // The steps draw from one generator in seed order, so they are traced one path after
    // another, in rounds; the curves through them draw nothing, and while one round is traced
    // those of the round before are made over the pool in blocks, then handed over in seed
    // order. An abort while tracing still leaves the paths of the seeds before it.
    std::vector<TracedRound> rounds;
    std::size_t next = 0;  // the next seed point to trace
    std::vector<DoublePoint> polyline;
    const PixelFormat& format = color.format;
    const int channels = std::min(format.totalChannels, int(Pixel<unsigned char>::kCapacity));
    const double split = options.progressSplit;

    // A seed's tests and its path's first steps read the luminance and the field around it,
    // lines that the seeds before it seldom touched: they are asked for a few seeds ahead, so
    // that the tracing, which cannot be split, does not wait on each of them in turn.
    constexpr std::size_t kLookAhead = 8;
    const auto prefetchStart = [&](const DoublePoint& p) {
        const IntPoint q =
            rect.ClampPoint({TruncToInt(std::floor(p.x + 0.5)), TruncToInt(std::floor(p.y + 0.5))});
        __builtin_prefetch(luminance.ValuePointer(q.x, q.y));
        for (int y = std::max(q.y - 1, rect.y0); y <= std::min(q.y + 1, rect.y1 - 1); ++y)
            __builtin_prefetch(field.ValuePointer(q.x, y));
    };
    const auto trace = [&](TracedRound& round) {
        for (; next < count && round.Paths() < kRoundPaths; ++next) {
            const std::size_t i = next;
            if (i % 100 == 0) {
                abort.ThrowIfAborted();
                progress.Update(split + (1.0 - split) * double(i) / double(count));
            }
            if (i + kLookAhead < count)
                prefetchStart(points[i + kLookAhead]);
            const DoublePoint& p = points[i];
            const IntPoint q = rect.ClampPoint(
                {TruncToInt(std::floor(p.x + 0.5)), TruncToInt(std::floor(p.y + 0.5))});
            if (options.strengthTest && double(*field.ValuePointer(q.x, q.y)) < strengthThreshold)
                continue;
            if (*luminance.ValuePointer(q.x, q.y) > limit)
                continue;
            if (!TraceSketchPolyline(polyline, rect, luminance, field, w, float(p.x), float(p.y), t,
                                     direction, steps, random))
                continue;
            round.points.insert(round.points.end(), polyline.begin(), polyline.end());
            round.end.push_back(round.points.size());
            round.colorAt.push_back(q);
        }
    };
    const auto makeBlock = [&](TracedRound& round, std::size_t b) {
        StrokePath working;
        std::vector<DoublePoint> line;
        const std::size_t first = b * kBlockPaths;
        const std::size_t last = std::min(round.Paths(), first + kBlockPaths);
        std::vector<StrokePath>& block = round.blocks[b];
        block.reserve(last - first);
        working.color.format = format;
        for (std::size_t k = first; k < last; ++k) {
            const unsigned char* c = color.PixelPointer(round.colorAt[k].x, round.colorAt[k].y);
            std::copy(c, c + channels, working.color.values);
            working.width = w;
            const auto begin = round.points.begin();
            line.assign(begin + std::ptrdiff_t(k ? round.end[k - 1] : 0),
                        begin + std::ptrdiff_t(round.end[k]));
            FinishSketchPath(working, line, rect, luminance);
            working.width = std::max(working.width, double(width));
            AppendStrokePath(block, working);
        }
        round.made[b] = 1;
    };
    // The blocks left unmade (all of them after an abort in the tracing, which skips the
    // blocks not begun), then every path in seed order.
    const auto finish = [&] {
        std::vector<std::pair<std::size_t, std::size_t>> left;
        std::size_t total = 0;
        for (std::size_t r = 0; r < rounds.size(); ++r) {
            rounds[r].Prepare();
            total += rounds[r].Paths();
            for (std::size_t b = 0; b < rounds[r].made.size(); ++b)
                if (!rounds[r].made[b])
                    left.emplace_back(r, b);
        }
        ParallelFor(int(left.size()), [&](int j) {
            makeBlock(rounds[left[std::size_t(j)].first], left[std::size_t(j)].second);
        });
        out.clear();
        out.reserve(total);
        for (TracedRound& round : rounds)
            for (std::vector<StrokePath>& block : round.blocks)
                for (StrokePath& path : block)
                    out.push_back(std::move(path));
    };
    try {
        rounds.emplace_back();
        trace(rounds.back());
        for (std::size_t k = 0;; ++k) {
            const bool more = next < count;
            if (more)
                rounds.emplace_back();
            TracedRound& done = rounds[k];
            TracedRound* ahead = more ? &rounds[k + 1] : nullptr;
            done.Prepare();
            const int tracing = ahead ? 1 : 0;
            ParallelFor(int(done.made.size()) + tracing, [&](int i) {
                if (i < tracing)
                    trace(*ahead);
                else
                    makeBlock(done, std::size_t(i - tracing));
            });
            if (!more)
                break;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace

FloatPoint GuideGradientAt(const SingleChannelImage<float>& field, IntPoint p) {
    return {(field.ValueAt(p.x + 1, p.y) - field.ValueAt(p.x - 1, p.y)) * 0.5f,
            (field.ValueAt(p.x, p.y + 1) - field.ValueAt(p.x, p.y - 1)) * 0.5f};
}

float SketchFieldThreshold(float curvature) {
    const float f = 0.7912328f / (-0.52040815f - curvature) + 1.5204082f;
    // A curvature at the pole of the curve gives no number; it counts as no bending.
    const float clamped = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    return clamped * -0.29000002f + 0.3f;
}

float HatchStrokeSpacing(float w, float curvature) {
    return std::max(0.5f, float((0.6 + 0.30000000000000004 * double(curvature)) * double(w)));
}

KVResult BuildSketchPath(StrokePath& path, const Image<unsigned char>& bounds,
                         const SingleChannelImage<unsigned short>& luminance,
                         const SingleChannelImage<float>& field, float width, float startX,
                         float startY, double fieldThreshold, DoublePoint direction, float steps,
                         RandomGenerator& generator) {
    const Rect& rect = bounds.GetRect();
    path.width = width;
    if (field.GetRect().IsEmpty() || rect.IsEmpty())
        return KVResult(-1);
    std::vector<DoublePoint> polyline;
    if (!TraceSketchPolyline(polyline, rect, luminance, field, width, startX, startY,
                             fieldThreshold, direction, steps, generator))
        return KVResult(-1);
    FinishSketchPath(path, polyline, rect, luminance);
    return KVResult(0);
}

void GenerateHatchStrokes(std::vector<StrokePath>& out, float minimumWidth, AbortTester& abort,
                          const StrokeImageSet& images, int seed, double toneLevel,
                          double strengthThreshold, DoublePoint direction, float curvature,
                          float width, float steps, ProgressUpdateSink& progress) {
    CheckImages(images, true);
    const float w = std::max(0.8f * width, minimumWidth);
    const LayerOptions options{HatchStrokeSpacing(w, curvature), 0.4, true};
    GenerateLayer(out, abort, images, *images.smoothStrength, seed, options, toneLevel,
                  strengthThreshold, direction, curvature, w, width, steps, progress);
}

void GenerateCrossHatchStrokes(std::vector<StrokePath>& out, float minimumWidth, AbortTester& abort,
                               const StrokeImageSet& images, int seed, double spacingFactor,
                               double toneLevel, DoublePoint direction, float curvature,
                               float width, float steps, ProgressUpdateSink& progress) {
    CheckImages(images, false);
    const float w = std::max(0.8f * width, minimumWidth);
    const float spacing = std::max(0.5f, float((0.6 + 0.4 * spacingFactor) * double(w)));
    const LayerOptions options{spacing, 0.2, false};
    GenerateLayer(out, abort, images, *images.strength, seed, options, toneLevel, 0.0, direction,
                  curvature, w, width, steps, progress);
}

}  // namespace pigmora
