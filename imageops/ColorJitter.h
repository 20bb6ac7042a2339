// Per-stroke colour variation: a stroke colour sampled from the photograph is shifted by
// random amounts that grow with the colour variation strength `amount` (about 0..1).
// JitterColor varies hue, saturation and value; JitterColorLab varies L*, a* and b*.
//
// The pixel is changed in place. Only RGB pixels (colour space 0, three colour components,
// optional alpha in either position) are varied; any other pixel is returned unchanged and
// the generator does not advance. An RGB pixel always takes exactly three draws from the
// generator (hue, saturation, value or L*, a*, b*), so a colour sequence depends only on the
// seed and the order of calls. A premultiplied pixel is varied straight and premultiplied
// again; its alpha comes back unchanged. Colour components are truncated on the way back, so
// even a zero variation may lower a component by one.
//
// For T = unsigned char (0..255) and unsigned short (0..32768). The generator belongs to the
// calling task; nothing is shared.
#pragma once

#include "image/Pixel.h"
#include "image/RandomGenerator.h"

namespace pigmora {

template <typename T>
void JitterColor(Pixel<T>& pixel, float amount, RandomGenerator& generator);

template <typename T>
void JitterColorLab(Pixel<T>& pixel, float amount, RandomGenerator& generator);

// The draws one call of either takes from the generator for a pixel of this format (3 or 0),
// so that a caller can hand each of a sequence of calls its own generator, skipped ahead.
int JitterDraws(const PixelFormat& format);

}  // namespace pigmora
