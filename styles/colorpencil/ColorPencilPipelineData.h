// The colour pencil medium's record across runs of one pipeline: the painting media's common
// members (textures, paper, mask layers, working source, the analysis kept while 'PTbs' is) and
// the stroke renderer of the last complete setup.
#pragma once

#include <memory>

#include "styles/common/PaintingPipelineData.h"

namespace pigmora {

template <typename T, typename S>
class ColorPencilStrokeRenderer;

template <typename T>
class ColorPencilPipelineData : public PaintingPipelineData<T> {
public:
    std::shared_ptr<ColorPencilStrokeRenderer<T, unsigned char>> strokeRenderer;
};

}  // namespace pigmora
