// One tile of a comics page, on the road the painting media take (PaintingTile): the source
// copied into the tile, a work image over the tile grown by the stroke margin (in "Color
// Comics" mode an opaque, blurred copy of the source reduced to flat tones by the segmenter,
// in black and white transparent), the halftone and ink of RenderComicsTile and the colour
// adjustment and vignette over the tile alone (nothing reads the work image around it after
// the segmenting), then, pixel by pixel, the work image over the canvas colour, lit by
// the highlight of the paper's relief, written into the tile (its alpha too unless 'CVpr'
// keeps the source's).
//
// Without a completed setup (no textures, renderer record or, in colour, segmenter) the tile
// keeps the source pixels; a segmenter that cannot segment fails the tile. Tasks of a run write
// disjoint cells and only read the pipeline data. T = unsigned char, unsigned short.
#pragma once

#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class ComicsRenderStageTask : public TileRenderStageTask<T> {
public:
    using TileRenderStageTask<T>::TileRenderStageTask;
    void Run() override;
};

// The relief height per paper value: 'CVpa' / 100 x max(floor, paper scale / 2) / inverse
// scale over the channel maximum, the floor 0.25 for the preview's low pass and 0.5 otherwise,
// in single precision.
template <typename T>
float ComicsPaperRelief(double paperScale, bool lowPreview, int canvasThickness,
                        double inverseScale);

extern template class ComicsRenderStageTask<unsigned char>;
extern template class ComicsRenderStageTask<unsigned short>;

}  // namespace pigmora
