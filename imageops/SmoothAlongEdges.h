// Smoothing of a grey image along its edges, never across them, in place.
//
// Each pixel whose gradient strength (central differences over the channel maximum times
// sqrt 2, clamped to 0..1) reaches threshold becomes the mean of itself and two bilinear
// samples one pixel away on either side along the edge. Reads see the current contents, so
// pixels earlier in row-major order already hold their new values; samples outside the rect
// read the image's outsideValue. The one-pixel border has strength 0 and, at threshold 0, is
// smoothed along the direction carried from the pixel before it. A threshold above 1 changes
// nothing.
//
// T = unsigned char (0..255), unsigned short (0..32768). The whole rect is processed and
// nothing outside it is written; nothing is allocated. Progress per row goes to sink (may be
// null); an abort leaves through AbortTester::ThrowIfAborted at the start of a row.
#pragma once

#include "image/Image.h"
#include "image/Progress.h"

namespace pigmora {

template <typename T>
void SmoothAlongEdges(SingleChannelImage<T>& image, double threshold, AbortTester& abort,
                      ProgressUpdateSink* sink);

// The same smoothing reading only `from`, as it was before the pass, and writing `to` over
// rect (clipped to both images): a pixel's result depends on `from` within two pixels of it
// alone, so any split of an image into pieces, each smoothed from a copy reaching two pixels
// further, gives the bytes of the whole. Pixels on from's one-pixel border have strength 0 and
// the direction (1, 0). Progress per row of the clipped rect.
template <typename T>
void SmoothAlongEdges(const SingleChannelImage<T>& from, SingleChannelImage<T>& to,
                      const Rect& rect, double threshold, AbortTester& abort,
                      ProgressUpdateSink* sink);

}  // namespace pigmora
