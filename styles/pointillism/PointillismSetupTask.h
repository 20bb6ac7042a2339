// The single task of the pointillism setup stage: keeps the mask layers current, loads the three
// dot brushes and the paper, analyses the working source (a blurred copy for the dots' colours,
// the structure tensor's dominant gradient direction for their orientation) and places every dot
// of the picture, for the whole picture and each mask layer, into a new
// PointillismStrokeRenderer.
//
// Cached in PointillismPipelineData across runs: textures once, paper when 'CVpt' changes, the
// analysis when 'PTbs' changes, the dots when any parameter changed since the last complete
// setup. The snapshot is emptied before cached members are replaced and stored only at the end,
// and the new renderer is installed only once all its lists are complete, so an aborted or
// failed setup leaves no dots behind and is rebuilt by the next run whatever its parameters.
// Runs alone, before the tile tasks of its run. T = unsigned char, unsigned short.
#pragma once

#include "filter/ParameterMap.h"
#include "render/RenderStage.h"
#include "render/StyleSettings.h"
#include "styles/pointillism/PointillismDots.h"

namespace pigmora {

template <typename T>
class SetupPointillismRenderStageTask : public RenderStageTask<T> {
public:
    using RenderStageTask<T>::RenderStageTask;
    void Run() override;
};

// The dots of the whole picture for the run's settings, in working pixels.
DotPlacement PointillismBasePlacement(const StyleSettings& settings);
// The dots of a mask layer with these effect parameters ('BEsi', 'BEcv', 'BEbl', 'BEco').
DotPlacement PointillismLayerPlacement(const StyleSettings& settings, const ParameterMap& layer);

extern template class SetupPointillismRenderStageTask<unsigned char>;
extern template class SetupPointillismRenderStageTask<unsigned short>;

}  // namespace pigmora
