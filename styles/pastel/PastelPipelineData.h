// The pastel medium's record across runs of one pipeline: the painting media's common members
// and the stroke renderer of the last complete setup.
#pragma once

#include <memory>

#include "styles/common/PaintingPipelineData.h"

namespace pigmora {

template <typename T, typename S>
class PastelStrokeRenderer;

template <typename T>
class PastelPipelineData : public PaintingPipelineData<T> {
public:
    std::shared_ptr<PastelStrokeRenderer<T, unsigned char>> strokeRenderer;
};

}  // namespace pigmora
