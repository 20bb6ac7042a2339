// One tile of a pastel picture: the source copied into the tile, the chalk strokes that reach
// it drawn into a transparent paint layer and a 16-bit height map with the paper grain,
// colour adjustment and vignette, and then, pixel by pixel, the chalk laid over the canvas
// colour and lit by one highlight from a single relief of paper and chalk height (no shadow,
// no brightening), written into the tile (its alpha too unless 'CVpr' keeps the source's).
//
// The tile image views the output over the task's own cell; tasks of a run write disjoint
// cells and only read the pipeline data. Without brush textures or strokes (a setup that did
// not finish) the tile keeps the source pixels. T = unsigned char, unsigned short (0..32768).
#pragma once

#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class PastelRenderStageTask : public TileRenderStageTask<T> {
public:
    using TileRenderStageTask<T>::TileRenderStageTask;
    void Run() override;
};

// The weight of the paper in the relief, per paper value: the paper scale (at least 0.5, or
// 0.25 for the low preview) halved, times 'CVpa' / 100, over the channel maximum.
template <typename T>
float PastelPaperRelief(double paperScale, bool lowPreview, int canvasThickness);

extern template class PastelRenderStageTask<unsigned char>;
extern template class PastelRenderStageTask<unsigned short>;

}  // namespace pigmora
