// The oil paint medium's record across runs of one pipeline: the painting media's common
// members and the stroke renderer of the last complete setup.
#pragma once

#include <memory>

#include "styles/common/PaintingPipelineData.h"

namespace pigmora {

template <typename T, typename S>
class PaintStrokeRenderer;

template <typename T>
class PaintPipelineData : public PaintingPipelineData<T> {
public:
    std::shared_ptr<PaintStrokeRenderer<T, unsigned char>> strokeRenderer;
};

}  // namespace pigmora
