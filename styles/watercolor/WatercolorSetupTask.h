// The single task of the watercolor setup stage: keeps the mask layers current, loads the
// fifteen watercolor brushes and the paper, analyses the working source (blurred copy,
// luminance, edges from the colour gradient, structure tensor of the source) and places every
// paint stroke and edge stroke of the picture, for the whole image and each drawn mask layer,
// into a new WatercolorStrokeRenderer.
//
// Cached in WatercolorPipelineData across runs: the brushes once, the paper when 'CVpt'
// changes, the analysis while 'PTbs' stays, the strokes while every parameter stays as at the
// last complete setup. The snapshot is emptied before anything cached is replaced; the new
// renderer (with a list per layer of the layer set) and the snapshot are stored only when every
// stroke is placed, so an aborted or failed setup is done again by the next run whatever its
// parameters. Runs alone, before the tile tasks of its run. T = unsigned char, unsigned short.
#pragma once

#include "filter/ParameterMap.h"
#include "render/RenderStage.h"
#include "render/StyleSettings.h"
#include "styles/watercolor/WatercolorStrokePlacement.h"

namespace pigmora {

template <typename T>
class SetupWatercolorRenderStageTask : public RenderStageTask<T> {
public:
    using RenderStageTask<T>::RenderStageTask;
    void Run() override;
};

// The watercolor brush table: 4 groups, kind 0 for paint strokes, kind 1 for edge strokes.
constexpr int kWatercolorBrushGroups = 4;
constexpr int kWatercolorBrushKinds = 2;

// A layer's stroke length in percent, in single precision: 'PTma' moved towards 100 or 0 by
// the layer's 'BEbl' (both -100..100 in normal use), rounded and held to 0..100.
int WatercolorLayerLength(int strokeLength, int layerLength);

// What one list of strokes is placed with: its paint strokes and its edge curves.
struct WatercolorListShape {
    WatercolorPlacement paint;
    double edgeLength = 0.0;  // the edge tracer's stroke length factor
    float edgeColorVariation = 0.0f;
    float edgeWidth = 0.0f;  // working pixels
};

// The whole image's lists (layer null) or a mask layer's, for the run's settings; minimumSize
// is the smallest stroke in working pixels.
WatercolorListShape WatercolorShapeOf(const StyleSettings& settings, const ParameterMap* layer,
                                      float minimumSize);

extern template class SetupWatercolorRenderStageTask<unsigned char>;
extern template class SetupWatercolorRenderStageTask<unsigned short>;

}  // namespace pigmora
