// What every painting medium keeps across runs of one pipeline besides the common record (brush
// textures, paper, mask layers, working source): the analysis images of the working source and
// the paper scale of the last setup. Each medium derives its own record with its stroke
// renderer. Written only by the setup task; the tile tasks read it after the setup stage.
#pragma once

#include "imageops/PaperTile.h"
#include "render/PipelineData.h"
#include "styles/common/MediumSetup.h"

namespace pigmora {

template <typename T>
class PaintingPipelineData : public PigmoraPipelineData<T> {
public:
    double paperScale = 0;
    // The value range of the scaled paper it was measured on, for every tile of the run.
    std::shared_ptr<SingleChannelImage<unsigned char>> measuredPaper;
    PaperValueRange paperRange;
    // Over the working rect, 8-bit or float in both pipelines.
    AnalysisImages analysis;
};

}  // namespace pigmora
