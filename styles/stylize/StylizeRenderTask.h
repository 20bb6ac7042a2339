// One tile of a stylize drawing, on the road the painting media take (PaintingTile): the source
// copied into the tile; a work image over the tile grown by the stroke margin, in a coloured
// illustration the source blurred by max(0.5, 0.2 brush sizes) and reduced to the palette's
// flat colours (segmented a little wider than the work image, from the picture the render
// stage reads that much further, so that the joints between tiles hardly show), in "Line Art" the
// canvas colour; the shading and pen strokes of StylizeTileRenderer, colour adjustment and
// vignette over the tile alone (nothing reads the work image around it after the segmenting
// and the shading); then, pixel by pixel, the work image over the canvas colour, lit by the
// highlight of the paper's relief (height 'CVpa' x 0.01 x max(floor, paper scale / 2) / inverse
// scale per paper fraction, the floor 0.25 in the preview's low pass and 0.5 otherwise), written
// into the tile (its alpha too unless 'CVpr' keeps the source's).
//
// Without a completed setup (no renderer, or in colour no segmenter) the tile keeps the source
// pixels. Tasks of a run write disjoint cells and only read the pipeline data. T = unsigned
// char, unsigned short.
#pragma once

#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class StylizeRenderStageTask : public TileRenderStageTask<T> {
public:
    using TileRenderStageTask<T>::TileRenderStageTask;
    void Run() override;
};

// The relief height per paper value (0..max), in single precision.
template <typename T>
float StylizePaperRelief(double paperScale, bool lowPreview, int canvasThickness,
                         double inverseScale);

extern template class StylizeRenderStageTask<unsigned char>;
extern template class StylizeRenderStageTask<unsigned short>;

}  // namespace pigmora
