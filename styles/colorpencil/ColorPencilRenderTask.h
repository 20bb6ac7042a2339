// One tile of a colour pencil picture: the source copied into the tile, the pencil strokes
// that reach it drawn into a transparent stroke layer (ColorPencilStrokeRenderer), its colours
// adjusted and the vignette fading it, and then, pixel by pixel, the pencil laid over the
// canvas colour and lit by one highlight from the paper's relief, written into the tile (its
// alpha too unless 'CVpr' keeps the source's).
//
// The tile image views the output over the task's own cell, painted in bands any thread takes;
// tasks of a run write disjoint cells and only read the pipeline data. Without a stroke renderer
// or brushes (no setup completed) the tile keeps the source pixels. T = unsigned char,
// unsigned short (0..32768).
#pragma once

#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class ColorPencilRenderStageTask : public TileRenderStageTask<T> {
public:
    using TileRenderStageTask<T>::TileRenderStageTask;
    void Run() override;
};

// The paper relief's height per unit of paper: 'PTth' / 100 times the paper scale halved, at
// least 0.25 for the low preview and 0.5 otherwise.
float ColorPencilReliefFactor(double paperScale, bool lowPreview, int paintThickness);

extern template class ColorPencilRenderStageTask<unsigned char>;
extern template class ColorPencilRenderStageTask<unsigned short>;

}  // namespace pigmora
