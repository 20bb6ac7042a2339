// The single task of the pastel setup stage: keeps the mask layers current, loads the pastel
// brush and paper textures, analyses the working source and places every chalk stroke and
// edge stroke of the picture, for the base layer and each mask layer, into a new
// PastelStrokeRenderer.
//
// Cached in PastelPipelineData across runs: textures once, paper when 'CVpt' changes, the
// analysis when 'PTbs' changes, the strokes when any parameter changed since the last complete
// setup. The snapshot is emptied before cached members are replaced and stored only at the
// end, so an aborted or failed setup is rebuilt by the next run whatever its parameters.
// Runs alone, before the tile tasks of its run. T = unsigned char, unsigned short.
#pragma once

#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class SetupPastelRenderStageTask : public RenderStageTask<T> {
public:
    using RenderStageTask<T>::RenderStageTask;
    void Run() override;
};

// The pastel brush texture table: 4 groups, kind 0 for strokes, kind 1 for edge strokes.
constexpr int kPastelBrushGroups = 4;
constexpr int kPastelBrushKinds = 2;

// How long the strokes of a 0..100 stroke length run, in brush sizes: (L 0.008 + 0.2) 3.
double PastelLengthFactor(int length);
// A mask layer's stroke length factor for 'PTma' m (0..1) and its 'BEbl' k (-100..100).
double PastelLayerLengthFactor(double m, int k);
// The placement's coverage for a paint thickness t (0..1): 0.6 + 0.35 t, in single precision.
double PastelCoverage(float t);

extern template class SetupPastelRenderStageTask<unsigned char>;
extern template class SetupPastelRenderStageTask<unsigned short>;

}  // namespace pigmora
