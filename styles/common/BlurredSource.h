// The blurred copy of the photograph that the painting media draw their strokes towards
// (photorealism). A tile needs it only over its own rect, so it is made over that rect alone,
// never over the whole source: memory and time per tile follow the tile, not the picture.
//
// The blur is a Gaussian truncated at BlurReach(sigma) = ceil(4 sigma) pixels (edges of the
// source replicated), computed in double precision: a pixel's value depends only on the
// source within that reach, so every tile and cell split of a picture gives the same bytes
// wherever the source covers the reach (the tile tasks' source is the tile grown by the stroke
// margin, which is wider), and it is within one level of an exact Gaussian of the whole
// source. The recursive Gaussian of the image operations is not used here: cropped to a tile
// its infinite tail makes neighbouring tiles disagree. Straight alpha is premultiplied for the
// blur and made straight again. Owned by the calling task.
#pragma once

#include <memory>

#include "image/Image.h"
#include "image/Progress.h"

namespace pigmora {

int BlurReach(float sigma);

// T = unsigned char, unsigned short. An empty result when region misses the source.
template <typename T>
std::shared_ptr<Image<T>> BlurredSourceRegion(const Image<T>& source, const Rect& region,
                                              float sigma, AbortTester& abort,
                                              ProgressUpdateSink* progress);

// The loops that add the taps: two doubles at a time (every x86-64 machine) or four (AVX2).
// Both give the same bytes; the plain overload takes the widest the machine has.
enum class BlurKernel { Sse2, Avx2 };
bool BlurKernelSupported(BlurKernel kernel);
// With the given loops (the two-double ones where the machine lacks them).
template <typename T>
std::shared_ptr<Image<T>> BlurredSourceRegion(const Image<T>& source, const Rect& region,
                                              float sigma, AbortTester& abort,
                                              ProgressUpdateSink* progress, BlurKernel kernel);

}  // namespace pigmora
