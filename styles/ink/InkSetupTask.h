// The single task of the pen-and-ink setup stage: keeps the mask layers current, loads the
// sixteen ink brushes and the paper, analyses the working source (grey tone and its gradients)
// and places every ink stroke of the picture, hatching, cross-hatching and contours, for the
// whole image and for each painted mask layer, into a new InkStrokeRenderer.
//
// Cached in InkPipelineData across runs: the brushes once, the paper when 'CVpt' changes, the
// strokes while every parameter stays as at the last complete setup. The analysis is made
// again whenever the strokes are. The snapshot is emptied before anything cached is replaced,
// and the new renderer and the snapshot are stored only when every stroke is placed, so an
// aborted or failed setup is done again by the next run whatever its parameters.
// Progress: textures 0..0.05, paper 0.05..0.1, analysis 0.1..0.2, whole-image strokes
// 0.2..0.6, mask layers 0.6..1. Runs alone, before the tile tasks of its run. T = unsigned
// char, unsigned short.
#pragma once

#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class SetupInkRenderStageTask : public RenderStageTask<T> {
public:
    using RenderStageTask<T>::RenderStageTask;
    void Run() override;
};

// The ink brush table: 4 groups; kind 0 the three hatching pens, kind 1 the contour pen.
constexpr int kInkBrushGroups = 4;
constexpr int kInkBrushKinds = 2;

extern template class SetupInkRenderStageTask<unsigned char>;
extern template class SetupInkRenderStageTask<unsigned short>;

}  // namespace pigmora
