// Straight-alpha 'over' of a top image onto a bottom image inside a rect, into a destination
// (which may be the bottom image itself). T = unsigned char (0..255) or unsigned short
// (0..32768). Each image finds its alpha through its own alpha-last flag; the loops run over
// the destination's colour channels.
//
// Bottom with alpha ab, top alpha at: wb = floor(ab * (MAX - at) / MAX), aout = at + wb, colour
// floor((wb * b + at * t) / aout) when aout > 0, and the destination alpha becomes aout (so
// aout = 0 keeps the destination's colour). 8-bit takes wb and aout from the shared table of
// Pixel<unsigned char>::CompositeOver. Bottom without alpha: b + (t - b) * at / MAX truncated
// toward zero, and the destination alpha is not written. A top without alpha counts as opaque.
//
// The rect is clipped to the three images, so nothing outside them is read or written; an
// empty rect does nothing. No progress, no abort test, no state: safe on many threads over
// images that are not written concurrently.
#pragma once

#include "image/Image.h"
#include "image/Rect.h"

namespace pigmora {

template <typename T>
void CompositeImagesOver(const Rect& rect, const Image<T>& top, const Image<T>& bottom,
                         Image<T>& destination);

}  // namespace pigmora
