// One seamless blue-noise pattern by dart throwing: uniform random candidates over a tile
// domain (0, 0)-(t, t), each kept when no kept point lies closer than the spacing on the torus of
// the tile (an AccelerationGridTilable of capacity 1). The attempt budget grows by the attempt
// step with every placed point; the throwing stops at the target count
// ceil(area / (spacing² × density)) or when one point finds no place within its budget.
//
// The sampler's generator decides the pattern: the same seed gives the same points. Aborts are
// tested, and progress reported, every 1000 attempts. The sampler belongs to one thread.
#pragma once

#include <memory>
#include <vector>

#include "image/Progress.h"
#include "image/RandomGenerator.h"
#include "image/Rect.h"
#include "strokes/AccelerationGrid.h"

namespace pigmora {

class DartThrowingSampler {
public:
    // Seeds the generator with RandomGenerator::SetSeed(seed) and builds the grid over domain
    // with radius spacing and capacity 1 (throws as AccelerationGridTilable does).
    DartThrowingSampler(const Rect& domain, double spacing, int seed);

    // Reports progress values from..to on progress (as the placed fraction of the target).
    void ThrowDarts(AbortTester& abort, ProgressUpdateSink& progress, double from, double to,
                    int attemptStep, double density);
    // Empties out, then fills it with the grid's points (AccelerationGrid::CollectPoints).
    void CollectPoints(std::vector<DoublePoint>& out, double scale) const;

    const Rect& Domain() const { return domain; }
    double Spacing() const { return spacing; }
    const AccelerationGridTilable& Grid() const { return *grid; }

private:
    Rect domain;
    double spacing = 0;
    RandomGenerator random;
    std::unique_ptr<AccelerationGridTilable> grid;
};

}  // namespace pigmora
