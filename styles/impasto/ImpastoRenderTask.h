// One tile of an impasto picture: the source copied into the tile, the strokes that reach it
// drawn into a transparent paint layer and a 16-bit height map over the tile grown by the
// stroke margin, colour adjustment and vignette, then one relief height field from the paint
// thickness and the paper together, and, pixel by pixel, the paint laid over the canvas colour,
// lit once by that relief, brightened by 1.1 and written into the tile (its alpha too unless
// 'CVpr' keeps the source's).
//
// The tile image views the output over the task's own cell; tasks of a run write disjoint
// cells and only read the pipeline data. Without brush textures or a stroke renderer (a setup
// that did not finish) the tile keeps the source pixels. T = unsigned char, unsigned short.
#pragma once

#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class ImpastoRenderStageTask : public TileRenderStageTask<T> {
public:
    using TileRenderStageTask<T>::TileRenderStageTask;
    void Run() override;
};

extern template class ImpastoRenderStageTask<unsigned char>;
extern template class ImpastoRenderStageTask<unsigned short>;

}  // namespace pigmora
