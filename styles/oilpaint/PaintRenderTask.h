// One tile of an oil painting: the source copied into the tile, the strokes that reach it drawn
// into a transparent paint layer and a 16-bit height map over the tile grown by the stroke
// margin, colour adjustment and vignette, and then, pixel by pixel, the paint laid over the
// canvas colour, lit by the relief of the paper and of the paint, brightened by 1.2 and
// written into the tile (its alpha too unless 'CVpr' keeps the source's).
//
// The tile image views the output over the task's own cell; tasks of a run write disjoint
// cells and only read the pipeline data. Without brush textures (a setup that did not finish)
// the tile keeps the source pixels. T = unsigned char, unsigned short (0..32768).
#pragma once

#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class PaintRenderStageTask : public TileRenderStageTask<T> {
public:
    using TileRenderStageTask<T>::TileRenderStageTask;
    void Run() override;
};

extern template class PaintRenderStageTask<unsigned char>;
extern template class PaintRenderStageTask<unsigned short>;

}  // namespace pigmora
