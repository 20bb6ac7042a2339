// The hysteresis step of the edge detector: inside `inner`, a value above `low` is kept when it
// is 8-connected, through values above `low` inside `inner`, to a value at or above `high`;
// every other value inside `inner` becomes 0 and nothing outside it is read or written.
//
// Which pixels are kept does not depend on the order they are looked at, so a large rect
// (kParallelArea pixels on) is labelled in bands of rows side by side: runs of values above
// `low` row by row, joined within a band, then across the bands' borders, then cleared in the
// same bands. The bytes are those of a flood fill from every strong pixel.
//
// Aborts leave through AbortTester::ThrowIfAborted (before each row of both passes) with the
// image partly cleared. Progress covers the labelling: row by row for a small rect on the
// calling thread, per band for a large one.
#pragma once

#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"

namespace pigmora {

void ApplyEdgeHysteresis(SingleChannelImage<unsigned char>& edges, const Rect& inner,
                         unsigned char low, unsigned char high, AbortTester& abort,
                         ProgressUpdateSink& sink);

}  // namespace pigmora
