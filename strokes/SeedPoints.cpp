#include "strokes/SeedPoints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "image/ParallelFor.h"
#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "strokes/DartThrowingSampler.h"

namespace pigmora {

namespace {

constexpr int kPatternCount = 5;

struct Tiling {
    std::int64_t x0, y0, x1, y1;  // the area
    std::int64_t columns, rows;
    int side;

    std::int64_t CornerX(std::int64_t i) const { return x0 + i * side; }
    std::int64_t CornerY(std::int64_t j) const { return y0 + j * side; }
    // Every point of a pattern lies in [0, side), and adding it to a corner rounds no further
    // than the next corner, so a tile that ends before the area's edge needs no tests.
    bool Inside(std::int64_t i, std::int64_t j) const {
        return CornerX(i) + side < x1 && CornerY(j) + side < y1;
    }
};

template <typename Visit>
void VisitTilePoints(const Tiling& tiling, std::int64_t i, std::int64_t j,
                     const std::vector<DoublePoint>& pattern, Visit visit) {
    const double cx = double(tiling.CornerX(i)), cy = double(tiling.CornerY(j));
    if (tiling.Inside(i, j)) {
        for (const DoublePoint& p : pattern)
            visit(DoublePoint{cx + p.x, cy + p.y});
        return;
    }
    const double x0 = double(tiling.x0), y0 = double(tiling.y0);
    const double x1 = double(tiling.x1), y1 = double(tiling.y1);
    for (const DoublePoint& p : pattern) {
        const DoublePoint q{cx + p.x, cy + p.y};
        if (x0 <= q.x && q.x < x1 && y0 <= q.y && q.y < y1)
            visit(q);
    }
}

}  // namespace

int SeedTileSize(double spacing) {
    const double t = std::ceil(20.0 * spacing);
    if (!(t < 1000.0))
        return 1000;
    if (t < 10.0)
        return 10;
    return int(t);
}

int GenerateSeedPoints(std::vector<DoublePoint>& out, const Rect& area, double spacing, int seed,
                       AbortTester& abort, ProgressUpdateSink& progress) {
    if (!(spacing > 0) || !std::isfinite(spacing))
        throw RenderException();
    const auto size = [&out] {
        return int(std::min<std::size_t>(out.size(), std::numeric_limits<int>::max()));
    };
    const int t = SeedTileSize(spacing);
    Tiling tiling{area.x0, area.y0, area.x1, area.y1, 0, 0, t};
    tiling.columns = std::int64_t(std::ceil(double(tiling.x1 - tiling.x0) / t));
    tiling.rows = std::int64_t(std::ceil(double(tiling.y1 - tiling.y0) / t));
    // The patterns would only be thrown away.
    if (tiling.columns <= 0 || tiling.rows <= 0)
        return size();

    ProgressRange patternProgress(&progress, 0.0, 0.5);
    ProgressRange tilingProgress(&progress, 0.5, 1.0);
    std::vector<DoublePoint> patterns[kPatternCount];
    const double s = std::min(spacing, t / 5.0);
    // Each pattern has a generator of its own: they are thrown side by side.
    std::vector<ProgressRange> ranges;
    std::vector<CallingThreadProgress> sinks;
    ranges.reserve(kPatternCount);
    sinks.reserve(kPatternCount);
    for (int j = 0; j < kPatternCount; ++j) {
        ranges.emplace_back(&patternProgress, j / 5.0, (j + 1) / 5.0);
        sinks.emplace_back(&ranges.back());
    }
    ParallelFor(kPatternCount, [&](int j) {
        DartThrowingSampler sampler(Rect(0, 0, t, t), s, int((std::int64_t(seed) + j) % 1000));
        sampler.ThrowDarts(abort, sinks[std::size_t(j)], 0.0, 1.0, 2, 1.48);
        sampler.CollectPoints(patterns[j], 1.0);
    });

    // Counting first, on a copy of the generator, lets out grow once to its final size: a
    // doubling vector would briefly hold one and a half times the points.
    RandomGenerator random(seed);
    RandomGenerator counter = random;
    std::size_t count = 0;
    for (std::int64_t j = 0; j < tiling.rows; ++j) {
        abort.ThrowIfAborted();
        for (std::int64_t i = 0; i < tiling.columns; ++i) {
            const std::vector<DoublePoint>& pattern = patterns[counter.NextIntInRange(0, 5)];
            if (tiling.Inside(i, j))
                count += pattern.size();
            else
                VisitTilePoints(tiling, i, j, pattern, [&count](DoublePoint) { ++count; });
        }
    }
    out.reserve(out.size() + count);

    for (std::int64_t j = 0; j < tiling.rows; ++j) {
        tilingProgress.Update(double(j) / double(tiling.rows));
        for (std::int64_t i = 0; i < tiling.columns; ++i) {
            abort.ThrowIfAborted();
            const std::vector<DoublePoint>& pattern = patterns[random.NextIntInRange(0, 5)];
            VisitTilePoints(tiling, i, j, pattern, [&out](DoublePoint q) { out.push_back(q); });
        }
    }
    return size();
}

void ShuffleSeedPoints(std::vector<DoublePoint>::iterator first,
                       std::vector<DoublePoint>::iterator last, int seed) {
    const std::ptrdiff_t n = last - first;
    if (n <= 0)
        return;
    // The draws are taken modulo an int.
    if (n > std::numeric_limits<int>::max())
        throw RenderException();
    RandomGenerator random(seed);
    for (auto p = first; p != last; ++p) {
        const auto other = first + random.NextInt(int(n));
        if (other != p)
            std::swap(*p, *other);
    }
}

}  // namespace pigmora
