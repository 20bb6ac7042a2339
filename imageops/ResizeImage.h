// Resizing an 8-bit image into a caller-allocated destination of the same pixel format and
// another size (the rects may have different origins). Axes that keep their size are copied,
// axes that grow are interpolated bilinearly (SampleBilinear: alpha-weighted colour, colour
// left as it was under zero alpha), axes that shrink are reduced by a Gaussian-weighted
// one-dimensional filter that averages every channel, alpha included, without alpha weighting.
// When one axis grows and the other shrinks, or both shrink, the grown axis is resized first
// (the vertical pass when both shrink) through a zero-initialised intermediate image.
//
// Destination pixel (x, y) maps to source point ((x - d.x0) * kx + s.x0, (y - d.y0) * ky + s.y0)
// with k = (S - 1) / (D - 1) for a destination length D >= 2, else 0.5.
//
// result: 0 done; 1 aborted (AbortTester::IsAborted is polled at the start of every row of a
// bilinear pass and of every line of a reduction; the destination is then partly written, or
// untouched when the first of two passes was aborted); -108 when the intermediate image cannot
// be allocated; -1 when the images do not fit the operation (different channel layouts, an empty
// source for a non-empty destination, or a single pass whose other axis differs in size), in
// which case nothing is written. abort and sink may be null; progress goes to the sink inside
// [from, to]. No state is kept: calls on different images may run on several threads at once.
#pragma once

#include "image/Image.h"
#include "image/KVResult.h"
#include "image/Progress.h"

namespace pigmora {

void ResizeImage(KVResult& result, const Image<unsigned char>& source,
                 Image<unsigned char>& destination, AbortTester* abort, ProgressUpdateSink* sink,
                 double from, double to);

// One pass along x; source and destination have the same height.
void ResizeImageHorizontally(KVResult& result, const Image<unsigned char>& source,
                             Image<unsigned char>& destination, AbortTester* abort,
                             ProgressUpdateSink* sink, double from, double to);

// One pass along y; source and destination have the same width.
void ResizeImageVertically(KVResult& result, const Image<unsigned char>& source,
                           Image<unsigned char>& destination, AbortTester* abort,
                           ProgressUpdateSink* sink, double from, double to);

// The Gaussian reduction along x (horizontal) or y; the other axis has equal sizes. Progress is
// reported at the start of every line, so `to` itself is never reported.
void ShrinkImageAlongAxis(KVResult& result, const Image<unsigned char>& source,
                          Image<unsigned char>& destination, bool horizontal, AbortTester* abort,
                          ProgressUpdateSink* sink, double from, double to);

// Bilinear resampling over the whole destination; progress after every row.
void ResizeImageBilinear(KVResult& result, const Image<unsigned char>& source,
                         Image<unsigned char>& destination, AbortTester* abort,
                         ProgressUpdateSink* sink, double from, double to);

}  // namespace pigmora
