// The single task of the impasto setup stage: keeps the mask layers current, loads the impasto
// brush textures (4 groups of 3 kinds: dabs, impasto strokes, edge strokes) and the paper,
// analyses the working source and places, for the base layer and each mask layer, the dabs,
// the impasto stroke paths and the edge stroke paths into a new ImpastoStrokeRenderer.
//
// Cached in ImpastoPipelineData as the oil paint setup caches its results: textures once, paper
// when 'CVpt' changes, the analysis when 'PTbs' changes, the strokes when any parameter changed;
// the snapshot is emptied before cached members are replaced and stored only at the end.
// Runs alone, before the tile tasks of its run. T = unsigned char, unsigned short.
#pragma once

#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class SetupImpastoRenderStageTask : public RenderStageTask<T> {
public:
    using RenderStageTask<T>::RenderStageTask;
    void Run() override;
};

constexpr int kImpastoBrushGroups = 4;
constexpr int kImpastoBrushKinds = 3;

extern template class SetupImpastoRenderStageTask<unsigned char>;
extern template class SetupImpastoRenderStageTask<unsigned short>;

}  // namespace pigmora
