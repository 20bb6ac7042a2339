// The single task of the colour pencil setup stage: keeps the mask layers current, loads the
// three pencil brushes and the paper, analyses the working source (blur, luminance, colour
// gradient, edges; no structure tensor) and places every stroke of the picture into a new
// ColorPencilStrokeRenderer: edge paths along the contours, pencil strokes along the isophotes
// for the whole picture, and pencil strokes for each drawn mask layer.
//
// Cached in ColorPencilPipelineData across runs: the brushes once, the paper when 'CVpt'
// changes, the analysis while 'PTbs' stays, the strokes while every parameter stays as at the
// last complete setup. The snapshot is emptied before anything cached is replaced, and the new
// renderer and the snapshot are stored only when every stroke is placed, so an aborted or
// failed setup is done again by the next run whatever its parameters.
// Progress: textures 0..0.05, paper 0.05..0.1, analysis 0.1..0.2, edges and strokes 0.2..0.6,
// mask layers 0.6..1. Runs alone, before the tile tasks of its run. T = unsigned char,
// unsigned short.
#pragma once

#include "render/RenderStage.h"
#include "render/StyleSettings.h"
#include "styles/colorpencil/ColorPencilStrokePlacement.h"

namespace pigmora {

template <typename T>
class SetupColorPencilRenderStageTask : public RenderStageTask<T> {
public:
    using RenderStageTask<T>::RenderStageTask;
    void Run() override;
};

// One group of brushes: kind 0 the two pencil strokes, kind 1 the edge pencil.
constexpr int kColorPencilBrushGroups = 1;
constexpr int kColorPencilBrushKinds = 2;

// The analysis of the working source: blurred by the working brush size times the blur factor,
// edges above 90 % of the gradient magnitudes, the colour gradient's own directions.
AnalysisOptions ColorPencilAnalysisOptions(const StyleSettings& settings);

// What the whole picture's strokes, and a mask layer's with its own parameters, are placed
// with ('BEsi', 'BEcu' and 'BEco' held to -100..100, 'BEcv' not).
PencilPlacement ColorPencilBasePlacement(const StyleSettings& settings);
PencilPlacement ColorPencilLayerPlacement(const StyleSettings& settings, const ParameterMap& layer);

extern template class SetupColorPencilRenderStageTask<unsigned char>;
extern template class SetupColorPencilRenderStageTask<unsigned short>;

}  // namespace pigmora
