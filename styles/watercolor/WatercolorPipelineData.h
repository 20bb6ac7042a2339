// The watercolor medium's record across runs of one pipeline: the painting media's common
// members (textures, paper and its scale, mask layers, working source and its analysis, kept
// while 'PTbs' is) and the stroke renderer of the last complete setup.
#pragma once

#include <memory>

#include "styles/common/PaintingPipelineData.h"

namespace pigmora {

template <typename T, typename S>
class WatercolorStrokeRenderer;

template <typename T>
class WatercolorPipelineData : public PaintingPipelineData<T> {
public:
    std::shared_ptr<WatercolorStrokeRenderer<T, unsigned char>> strokeRenderer;
};

}  // namespace pigmora
