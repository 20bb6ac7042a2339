/*
 * Both orderings work in place and exchange whole paths.
 */
#include "strokes/StrokePathOrder.h"

#include <algorithm>

#include "image/RandomGenerator.h"

namespace pigmora {

void ShuffleStrokePaths(std::vector<StrokePath>::iterator first,
                        std::vector<StrokePath>::iterator last, int seed) {
    RandomGenerator random(seed);
    const int n = int(last - first);
    for (auto p = first; p != last; ++p) {
        // An empty range never enters the loop, so the bound passed here is at least 1.
        const auto other = first + random.NextInt(n);
        // A path drawn for its own position stays where it is.
        if (other != p)
            swap(*p, *other);
    }
}

void SortStrokePathsByPointCount(std::vector<StrokePath>& paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const StrokePath& a, const StrokePath& b) {
        return a.points.size() > b.points.size();
    });
}

}  // namespace pigmora
