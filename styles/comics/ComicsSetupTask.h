// The single task of the comics setup stage: keeps the mask layers current, loads the 16
// shading textures (4 groups; kind 0 three variants, kind 1 one) and the paper, makes the
// run's renderer record, and in "Color Comics" mode clusters the colours of the working
// source (blurred first when it was reduced) into a new Segmenter.
//
// Cached in ComicsPipelineData across runs: textures once (all 16 again after a failure),
// paper when 'CVpt' changes, the segmenter while the parameters match the last complete
// setup; the renderer record and the scaled paper are new every run. Textures, paper and
// segmentation run side by side. The snapshot is emptied before anything cached is replaced
// and stored last, and a segmenter enters the record only once its Setup finished, so an
// aborted or failed setup is rebuilt by the next run whatever its parameters. A black and white
// setup stores the snapshot and leaves the segmenter as it was. Runs alone, before the tile
// tasks of its run. T = unsigned char, unsigned short.
#pragma once

#include "render/RenderStage.h"
#include "styles/common/MediumSetup.h"

namespace pigmora {

template <typename T>
class SetupComicsRenderStageTask : public RenderStageTask<T> {
public:
    using RenderStageTask<T>::RenderStageTask;
    void Run() override;
};

constexpr int kComicsTextureGroups = 4;
constexpr int kComicsTextureKinds = 2;
// Group by group, 00, 01, 10 to kind 0 and 11 to kind 1.
extern const BrushTextureFile kComicsTextureFiles[16];

extern template class SetupComicsRenderStageTask<unsigned char>;
extern template class SetupComicsRenderStageTask<unsigned short>;

}  // namespace pigmora
