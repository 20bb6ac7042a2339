// The two orderings of stroke path lists. ShuffleStrokePaths reorders a range from the
// render's seed (the order decides which stroke paints over which): one draw per position,
// in position order, each over the whole range, exchanging the path at that position with the
// drawn one. It is deliberately not a Fisher-Yates shuffle; the same seed over the same list
// gives the same order. SortStrokePathsByPointCount puts paths with more points first; paths
// with equal counts keep their relative order, so the result does not depend on the standard
// library's sort.
//
// Both work in place on one setup task's list; no allocation per path (paths are exchanged
// whole, without copying their points).
#pragma once

#include <vector>

#include "strokes/StrokePath.h"

namespace pigmora {

void ShuffleStrokePaths(std::vector<StrokePath>::iterator first,
                        std::vector<StrokePath>::iterator last, int seed);

void SortStrokePathsByPointCount(std::vector<StrokePath>& paths);

}  // namespace pigmora
