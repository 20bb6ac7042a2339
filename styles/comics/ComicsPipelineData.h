// The comics medium's record across runs of one pipeline: the painting media's common members
// (textures, paper and its measured range, mask layers, working source, paper scale starting
// at 0, the snapshot of the last complete setup), the renderer record of the last setup and
// the flat-colour palette of the last complete colour setup.
//
// Written only by the setup task; the tile tasks read it after the setup stage. The segmenter
// is replaced only by one whose Setup has finished, so a tile never sees a half-built palette.
#pragma once

#include <memory>

#include "styles/comics/ComicsStrokeRenderer.h"
#include "styles/common/PaintingPipelineData.h"
#include "styles/segmenter/Segmenter.h"

namespace pigmora {

template <typename T>
class ComicsPipelineData : public PaintingPipelineData<T> {
public:
    std::shared_ptr<ComicsStrokeRenderer<T, unsigned char>> strokeRenderer;
    std::shared_ptr<Segmenter<T, unsigned char>> segmenter;
};

}  // namespace pigmora
