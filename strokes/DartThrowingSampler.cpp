/*
 * Scatters random points over a rectangle, keeping a candidate only when the grid reports no close
 * neighbour. Grid and generator outlive a throw, so a further one goes on from the points already
 * kept, while its own count restarts at zero. Collecting only reads the grid.
 */
#include "strokes/DartThrowingSampler.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "image/RenderException.h"

namespace pigmora {

DartThrowingSampler::DartThrowingSampler(const Rect& d, double s, int seed)
    : domain(d),
      spacing(s),
      random(seed),
      grid(std::make_unique<AccelerationGridTilable>(d, s, 1u)) {}

void DartThrowingSampler::ThrowDarts(AbortTester& abort, ProgressUpdateSink& progress, double from,
                                     double to, int attemptStep, double density) {
    // A density that is not positive would make the target unbounded.
    if (!(density > 0))
        throw RenderException();
    const double area = double(std::int64_t(domain.Width()) * std::int64_t(domain.Height()));
    // A 100 by 100 domain with spacing 5 and density 0.5 wants 10000 / 12.5 = 800 points.
    const double wanted = std::ceil(area / (spacing * spacing * density));
    // Stays in force when the quotient is huge, infinite or NaN, which must not be converted to an
    // integer.
    std::int64_t target = std::numeric_limits<std::int64_t>::max();
    if (wanted < 9.0e18)
        target = std::max<std::int64_t>(1, std::int64_t(wanted));

    std::int64_t placed = 0, extra = 0, attempts = 0, lastReported = 0;
    for (;;) {
        // With a step of 5 the first point gets 25 tries, the second 30, the third 35.
        const std::int64_t limit = extra + attemptStep + 20;
        const double value = from + (to - from) * double(placed) / double(target);
        bool found = false;
        for (std::int64_t i = 0; i < limit; ++i) {
            ++attempts;
            // Counts tries across points, so a long search for one point can still be aborted.
            if (attempts % 1000 == 0) {
                abort.ThrowIfAborted();
                if (placed != lastReported) {
                    progress.Update(value);
                    lastReported = placed;
                }
            }
            const double x = random.NextDoubleInRange(domain.x0, domain.x1);
            const double y = random.NextDoubleInRange(domain.y0, domain.y1);
            if (!grid->HasCloseNeighbour({x, y})) {
                grid->InsertPoint({x, y});
                found = true;
                break;
            }
        }
        if (!found)
            return;
        ++placed;
        extra += attemptStep;
        if (placed >= target)
            return;
    }
}

void DartThrowingSampler::CollectPoints(std::vector<DoublePoint>& out, double scale) const {
    out.clear();
    grid->CollectPoints(out, scale);
}

}  // namespace pigmora
