// The single task of the pencil sketch setup stage: keeps the mask layers current, loads the
// twelve pencil brushes and the paper, analyses the working source (grey tone, gradients,
// edges) and generates every pencil stroke of the picture, for the base drawing and each mask
// layer, into a new PencilSketchStrokeRenderer.
//
// Cached in PencilSketchPipelineData across runs: the brushes once, the paper when 'CVpt'
// changes, the strokes while every parameter stays as at the last complete setup. The analysis
// is made again whenever the strokes are. The snapshot is emptied before anything cached is
// replaced, and the new renderer and the snapshot are stored only when every stroke is made, so
// an aborted or failed setup is done again by the next run whatever its parameters.
// Progress: textures 0..0.05, paper 0.05..0.1, analysis 0.1..0.4, strokes 0.4..0.8, mask
// layers 0.8..1. Runs alone, before the tile tasks of its run. T = unsigned char, unsigned
// short.
#pragma once

#include "filter/ParameterMap.h"
#include "image/Rect.h"
#include "render/RenderStage.h"
#include "render/StyleSettings.h"

namespace pigmora {

template <typename T>
class SetupSketchRenderStageTask : public RenderStageTask<T> {
public:
    using RenderStageTask<T>::RenderStageTask;
    void Run() override;
};

// The pencil brush table: 4 groups; kind 0 the two hatching pencils, kind 1 the edge pencil.
constexpr int kPencilBrushGroups = 4;
constexpr int kPencilBrushKinds = 2;

// The pencil sketch's StyleSettings for a run (its constants and relief factor 0.15), as the
// setup and tile tasks build them.
template <typename T>
void InitSketchStyleSettings(StyleSettings& settings, const ParameterMap& parameters,
                             const StageRunInfo<T>* info, double inverseScale);

// The share of the gradient magnitudes below the edge threshold: 0.95 at 'PTsc' 0 falling to
// 0.85 at 100 with the curvature squared.
float SketchEdgeQuantile(const StyleSettings& settings);

// A stroke length in hatching steps for a length value of 0..100: 2 (0.2 + 0.008 length).
float SketchStrokeLength(int length);

// What a mask layer's strokes are generated with, its effect values laid over the run's.
struct SketchLayerShape {
    float size = 0.0f;  // working pixels
    int length = 0;     // 0..100
    float curvature = 0.0f;
    float coverage = 0.0f;
    DoublePoint direction;
};
SketchLayerShape SketchLayerShapeOf(const StyleSettings& settings, const ParameterMap& layer);

extern template class SetupSketchRenderStageTask<unsigned char>;
extern template class SetupSketchRenderStageTask<unsigned short>;

}  // namespace pigmora
