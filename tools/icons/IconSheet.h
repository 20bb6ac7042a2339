// One picture of every icon for reviewing the set by eye: each icon on the window's grey at
// its own size and enlarged four times without smoothing, so that stray pixels, blurred
// edges and uneven strokes show. Icons come in table order, left to right, row by row.
#pragma once

#include <QImage>
#include <vector>

namespace pigmora::icons {

QImage IconSheet(const std::vector<QImage>& icons);

}  // namespace pigmora::icons
