// The pencil sketch medium's record across runs of one pipeline: the painting media's common
// members (textures, paper, mask layers, working source, paper scale) and the stroke renderer
// of the last complete setup. The pencil keeps no analysis images across runs: the inherited
// analysis stays empty.
#pragma once

#include <memory>

#include "styles/common/PaintingPipelineData.h"

namespace pigmora {

template <typename T, typename S>
class PencilSketchStrokeRenderer;

template <typename T>
class PencilSketchPipelineData : public PaintingPipelineData<T> {
public:
    std::shared_ptr<PencilSketchStrokeRenderer<T, unsigned char>> strokeRenderer;
};

}  // namespace pigmora
