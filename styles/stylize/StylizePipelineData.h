// The stylize medium's record across runs of one pipeline: the painting media's common members
// (paper and its measured range, mask layers, working source, paper scale starting at 0, the
// snapshot of the last complete setup), and what the last complete setup made: its pen
// strokes, the premultiplied blurred working source and the last edge mask it traced on, and
// the flat-colour palette of the last complete colour setup.
//
// Written only by the setup task, which replaces these members only with complete ones and
// stores the snapshot after them; the tile tasks read the renderer and the segmenter after the
// setup stage.
#pragma once

#include <memory>

#include "styles/common/PaintingPipelineData.h"
#include "styles/segmenter/Segmenter.h"
#include "styles/stylize/StylizeStrokeRenderer.h"

namespace pigmora {

template <typename T>
class StylizePipelineData : public PaintingPipelineData<T> {
public:
    std::shared_ptr<StylizeStrokeRenderer<T, unsigned char>> strokeRenderer;
    std::shared_ptr<Image<unsigned char>> smoothedImage;
    std::shared_ptr<SingleChannelImage<unsigned char>> edgeMask;
    std::shared_ptr<Segmenter<T, unsigned char>> segmenter;
};

}  // namespace pigmora
