// The finishes that light a tile a row at once (the powers of a row's highlights through
// vector lanes). That of the media whose paint stands on its paper (oil paint, pointillism):
// each tile pixel is lit first by the relief of the paper tile and then by that of the paint's
// height map at three quarters of the weight, the paint's counting only as far as the tile is
// opaque. Gradients are central differences on the padded rect, its edges clamped.
//
// heightScale and paperRelief turn height-map and paper values into slopes. Runs inside one
// tile task over its own PaintingTile. T = unsigned char, unsigned short.
#pragma once

#include "styles/common/PaintingTile.h"

namespace pigmora {

template <typename T>
void FinishWithPaperAndPaintRelief(PaintingTile<T>& tile, float brightening, float heightScale,
                                   float paperRelief);

extern template void FinishWithPaperAndPaintRelief(PaintingTile<unsigned char>&, float, float,
                                                   float);
extern template void FinishWithPaperAndPaintRelief(PaintingTile<unsigned short>&, float, float,
                                                   float);

// The finish lit by the relief of `field` in full (shadow and highlight, strength 1), with
// central differences read directly: the field must cover the tile rect grown by one pixel.
// Each pixel gets the bytes of ApplyReliefShading with its own power.
template <typename T>
void FinishWithFieldShading(PaintingTile<T>& tile, float brightening,
                            const SingleChannelImage<float>& field);

// The finish lit by the relief of the tile's paper in full (shadow and highlight, strength 1),
// slopes (paper(x + 1) - paper(x - 1)) * 0.5 * gain, and then by the highlight of a level
// surface (ApplyReliefHighlight with no slope), whose power is the same for every pixel: the
// bytes of those two calls at each pixel. The paper must cover the tile rect grown by one pixel.
template <typename T>
void FinishWithPaperShadingAndLevelHighlight(PaintingTile<T>& tile, double brightening, float gain);

// The finish lit by the specular highlight alone of the relief `heights` over the padded rect
// (PaintingTile::FinishWithHighlight with its reads held to that rect), a row's powers taken
// together: the same bytes.
template <typename T>
void FinishWithHeightHighlight(PaintingTile<T>& tile, float brightening,
                               const SingleChannelImage<float>& heights);

}  // namespace pigmora
