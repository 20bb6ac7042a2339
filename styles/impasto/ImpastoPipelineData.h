// The impasto medium's record across runs of one pipeline: the painting media's common
// members and the stroke renderer of the last complete setup.
#pragma once

#include <memory>

#include "styles/common/PaintingPipelineData.h"

namespace pigmora {

template <typename T, typename S>
class ImpastoStrokeRenderer;

template <typename T>
class ImpastoPipelineData : public PaintingPipelineData<T> {
public:
    std::shared_ptr<ImpastoStrokeRenderer<T, unsigned char>> strokeRenderer;
};

}  // namespace pigmora
