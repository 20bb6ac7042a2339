// What the impasto medium keeps across runs of one pipeline: the analysis images of the
// working source, the paper scale and the stroke renderer of the last complete setup (the
// brush textures, paper, mask layers and working source are the common record's). Written
// only by the setup task; the tile tasks read it after the setup stage has finished.
#pragma once

#include <memory>

#include "render/PipelineData.h"
#include "styles/common/MediumSetup.h"

namespace pigmora {

template <typename T, typename S>
class ImpastoStrokeRenderer;

template <typename T>
class ImpastoPipelineData : public PigmoraPipelineData<T> {
public:
    std::shared_ptr<ImpastoStrokeRenderer<T, unsigned char>> strokeRenderer;
    double paperScale = 0;
    // Over the working rect, 8-bit or float in both pipelines.
    AnalysisImages analysis;
};

}  // namespace pigmora
