// One tile of a pencil sketch: the source copied into the tile, the grey pencil drawing of the
// strokes that reach it (PencilSketchStrokeRenderer), the vignette fading the pencil, and then,
// pixel by pixel, the pencil laid over the paper colour ('CVct' lightened 15 % towards white),
// lit by the paper's relief and written into the tile (its alpha too unless 'CVpr' keeps the
// source's). The pencil's grey is scaled by the source's alpha, its coverage is not. There is
// no colour adjustment of the drawing: brightness and contrast shape the tone it is drawn from.
//
// The tile image views the output over the task's own cell, painted in bands any thread takes;
// tasks of a run write disjoint cells and only read the pipeline data. Without a stroke renderer
// or brushes (no setup completed) the tile keeps the source pixels. T = unsigned char,
// unsigned short (0..32768).
#pragma once

#include "image/Pixel.h"
#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class SketchRenderStageTask : public TileRenderStageTask<T> {
public:
    using TileRenderStageTask<T>::TileRenderStageTask;
    void Run() override;
};

// The paper colour of a tile format: the canvas colour lightened by 15 %, opaque.
template <typename T>
Pixel<T> SketchPaperColor(const ParameterMap& parameters, const PixelFormat& tileFormat);

extern template class SketchRenderStageTask<unsigned char>;
extern template class SketchRenderStageTask<unsigned short>;

}  // namespace pigmora
