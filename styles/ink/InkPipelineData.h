// The pen-and-ink medium's record across runs of one pipeline: the painting media's common
// members (textures, paper, mask layers, working source, paper scale) and the stroke renderer
// of the last complete setup. Ink analyses its source again whenever it places its strokes:
// the inherited analysis stays empty.
#pragma once

#include <memory>

#include "styles/common/PaintingPipelineData.h"

namespace pigmora {

template <typename T, typename S>
class InkStrokeRenderer;

template <typename T>
class InkPipelineData : public PaintingPipelineData<T> {
public:
    std::shared_ptr<InkStrokeRenderer<T, unsigned char>> strokeRenderer;
};

}  // namespace pigmora
