// One tile of a pen-and-ink drawing: the source copied into the tile, the black ink of the
// strokes that reach it (InkStrokeRenderer), the vignette fading the ink, its coverage smoothed
// along its edges, and then, pixel by pixel, the ink laid over the paper colour ('CVct'
// lightened 15 % towards white), lit by the paper's relief and written into the tile (its alpha
// too unless 'CVpr' keeps the source's). The photograph never colours the tile: it steers the
// strokes and the ink's coverage, and its alpha weakens the ink.
//
// The tile image views the output over the task's own cell, drawn in bands any thread takes;
// a band's ink reaches kInkPadding pixels around it, enough for the smoothing and the relief,
// so every band gives the bytes of the same rows of the whole picture. Tasks of a run write
// disjoint cells and only read the pipeline data. Without a stroke renderer or brushes (no
// setup completed) the tile keeps the source pixels. T = unsigned char, unsigned short
// (0..32768).
#pragma once

#include "filter/ParameterMap.h"
#include "image/Pixel.h"
#include "image/Rect.h"
#include "render/RenderStage.h"

namespace pigmora {

// The smoothing reads the ink two pixels around a tile pixel and the relief one; every row
// more is drawn again by each of a cell's many bands.
constexpr int kInkPadding = 2;

template <typename T>
class InkRenderStageTask : public TileRenderStageTask<T> {
public:
    using TileRenderStageTask<T>::TileRenderStageTask;
    void Run() override;
};

// The paper colour of a tile format: the canvas colour lightened by 15 %, opaque.
template <typename T>
Pixel<T> InkPaperColor(const ParameterMap& parameters, const PixelFormat& tileFormat);

// How far beyond its tile a render task reads the source, in output pixels: the padding, the
// gradient's pixel and the tone blur's reach.
int InkInputReach(const ParameterMap& parameters, const Rect& imageRect, double inverseScale);

extern template class InkRenderStageTask<unsigned char>;
extern template class InkRenderStageTask<unsigned short>;

}  // namespace pigmora
