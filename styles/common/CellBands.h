// A render cell cut into row bands for ParallelFor, so that a cell full of small strokes is
// finished by every thread that the quicker cells have released, not by its own thread alone.
// For a medium whose tile pixels depend only on where they lie (the strokes over them and their
// direct neighbours), a band gives the bytes of the same rows of the whole cell.
//
// The bands shrink towards the end of the cell (each takes 1 / kBandShare of the rows left,
// never fewer than kMinimumTailRows), so the work left when the threads run out of cells
// comes in short pieces.
//
// renderBand(band, progress) is called once per band, from any pool thread, with a view of the
// cell over the band's rows; it must write only that view and its own images. The cell's
// progress is the bands', weighted by their rows, and reaches `progress` only from the calling
// thread (the cell's task), as its sinks expect. Exceptions come back as ParallelFor gives them.
#pragma once

#include <functional>

#include "image/Image.h"
#include "image/Progress.h"

namespace pigmora {

// A cell of fewer than two kMinimumBandRows stays whole; a band takes 1 / kBandShare of the
// rows left, at least kMinimumTailRows (the last one takes what remains).
constexpr int kMinimumBandRows = 32;
constexpr int kBandShare = 6;
constexpr int kMinimumTailRows = 8;

template <typename T>
void RenderCellInBands(
    Image<T>& cell, ProgressUpdateSink* progress,
    const std::function<void(Image<T>& band, ProgressUpdateSink& progress)>& renderBand);

extern template void RenderCellInBands(
    Image<unsigned char>&, ProgressUpdateSink*,
    const std::function<void(Image<unsigned char>&, ProgressUpdateSink&)>&);
extern template void RenderCellInBands(
    Image<unsigned short>&, ProgressUpdateSink*,
    const std::function<void(Image<unsigned short>&, ProgressUpdateSink&)>&);

}  // namespace pigmora
