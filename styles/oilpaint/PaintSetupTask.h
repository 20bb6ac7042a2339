// The single task of the oil paint setup stage: keeps the mask layers current, loads the
// brush and paper textures, analyses the working source and places every stroke of the
// picture, for the base layer and each mask layer, into a new PaintStrokeRenderer.
//
// Cached in PaintPipelineData across runs: textures once, paper when 'CVpt' changes, the
// analysis when 'PTbs' changes, the strokes when any parameter changed since the last complete
// setup. The snapshot is emptied before cached members are replaced and stored only at the
// end, so an aborted or failed setup is rebuilt by the next run whatever its parameters.
// Runs alone, before the tile tasks of its run. T = unsigned char, unsigned short.
#pragma once

#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class SetupPaintRenderStageTask : public RenderStageTask<T> {
public:
    using RenderStageTask<T>::RenderStageTask;
    void Run() override;
};

// The oil paint brush texture table: 4 groups, kind 0 for strokes, kind 1 for edge strokes.
constexpr int kPaintBrushGroups = 4;
constexpr int kPaintBrushKinds = 2;

extern template class SetupPaintRenderStageTask<unsigned char>;
extern template class SetupPaintRenderStageTask<unsigned short>;

}  // namespace pigmora
