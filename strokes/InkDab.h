// The pen-and-ink dab: a brush texture (8-bit with straight alpha, the alpha its coverage)
// squeezed into a square one-channel 16-bit image of coverages 0..32768, which the ink
// operations sample per pixel. The whole texture maps onto the dab: dab pixel (x, y) reads the
// texture bilinearly at (x w / G, y h / G), so the dab keeps the texture's marks whatever its
// aspect, and the quad drawer stretches it back along and across the stroke.
//
// The side G is the larger of half the texture's longer side and the stroke size rounded up,
// held to 3..32767 so that texture points stay inside the 16.16 fixed-point range. A texture
// without alpha is read as ink on white: its coverage is 255 minus its first channel.
// No state, no allocation beyond the caller's dab; calls on different dabs may run at once.
#pragma once

#include "image/Image.h"

namespace pigmora {

constexpr int kMinimumInkDabSide = 3;
constexpr int kMaximumInkDabSide = 32767;

// max(ceil(max(w, h) * 0.5), ceil(size)) held to 3..32767; a size that is not a number counts
// as 0.
int InkDabSide(const Image<unsigned char>& texture, float size);

// Fills every pixel of dab (one channel, unsigned short) from the texture:
// min((v * 32768 + 128) div 255, 32768) with v the bilinear sample's coverage where the
// sample point lies inside the texture's rect, else 0. Throws RenderException for a dab that
// is not one channel without alpha.
void ResampleInkDab(const Image<unsigned char>& texture, Image<unsigned short>& dab);

}  // namespace pigmora
