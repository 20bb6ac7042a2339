// Blue-noise seed points for stroke placement, and their random order.
//
// GenerateSeedPoints builds five seamless patterns of t × t pixels (t = ceil(20 × spacing),
// limited to 10..1000) by dart throwing with spacing min(spacing, t / 5), then covers the area
// with t × t tiles from its top-left corner, each tile taking one pattern at random. Points are
// in image pixel coordinates; only those inside area (x0 <= x < x1, y0 <= y < y1) are appended.
// Within a tile the points keep the spacing; where two different patterns meet they need not.
// The cost of the dart throwing does not depend on the area: only the copying of points does.
//
// Both operations are seeded: the same arguments give the same points in the same order on
// every machine. Each call owns its generators and grids; calls may run on any threads at once.
#pragma once

#include <vector>

#include "image/Progress.h"
#include "image/Rect.h"

namespace pigmora {

// Appends the seed points of area to out (out is not cleared) and returns out's size. The
// progress sink is required: [0, 0.5] covers the patterns, [0.5, 1] the tiling, row by row.
// Aborts are tested every 1000 dart attempts and once per tile (RenderAbortException). A spacing
// that is not a positive finite number throws RenderException with out unchanged; an empty area
// appends nothing.
int GenerateSeedPoints(std::vector<DoublePoint>& out, const Rect& area, double spacing, int seed,
                       AbortTester& abort, ProgressUpdateSink& progress);

// The tile side GenerateSeedPoints uses for a spacing.
int SeedTileSize(double spacing);

// Reorders [first, last) in place: each position in turn, from the first, is exchanged with the
// position first + (draw mod n) of the whole range of n points (not the Fisher-Yates shuffle).
void ShuffleSeedPoints(std::vector<DoublePoint>::iterator first,
                       std::vector<DoublePoint>::iterator last, int seed);

}  // namespace pigmora
