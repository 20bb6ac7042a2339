// The pointillism medium's record across runs of one pipeline: the painting media's common
// members (its analysis: the blurred working image the dots take their colours from and the
// dominant gradient direction per working pixel) and the dots of the last complete setup.
#pragma once

#include <memory>

#include "styles/common/PaintingPipelineData.h"

namespace pigmora {

template <typename T, typename S>
class PointillismStrokeRenderer;

template <typename T>
class PointillismPipelineData : public PaintingPipelineData<T> {
public:
    std::shared_ptr<PointillismStrokeRenderer<T, unsigned char>> strokeRenderer;
};

}  // namespace pigmora
