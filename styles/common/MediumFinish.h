// What the painting media's tile tasks read of the finishing parameters: the canvas colour
// ('CVct'), the relief light ('Clr ', 'Brgh', 'Shrp', 'Drct', 'INcl') and the shadow colour.
// Plain values computed once per tile task.
#pragma once

#include "filter/ParameterMap.h"
#include "image/Pixel.h"
#include "imageops/Lighting.h"

namespace pigmora {

// The 'CVct' colour (RGB 192, 192, 192 when the text cannot be read) in the tile's format
// with alpha, each colour v moved towardsWhite of the way to white (v + (1 - v) towardsWhite,
// the product in double, the sum in single precision): trunc(clamp(that, 0, 1) * max), alpha
// max (255 or 32768). T = unsigned char, unsigned short.
template <typename T>
Pixel<T> CanvasPixel(const ParameterMap& parameters, const PixelFormat& tileFormat,
                     double towardsWhite = 0.0);

// The 'Clr ' colour in the tile's format with alpha 1.
Pixel<float> HighlightColor(const ParameterMap& parameters, const PixelFormat& tileFormat);
// Black with alpha 1 in the tile's format.
Pixel<float> ShadowColor(const PixelFormat& tileFormat);

// The light of the relief shading for the tile's format.
Lighting TileLighting(const ParameterMap& parameters, const Pixel<float>& highlight,
                      const PixelFormat& tileFormat);

}  // namespace pigmora
