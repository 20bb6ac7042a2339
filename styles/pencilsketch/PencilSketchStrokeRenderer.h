// The strokes of one pencil sketch, generated once per parameter set by the setup task in
// working-rect pixels, and drawn tile by tile into a grey drawing image (grey and alpha, alpha
// last; premultiplied on entry, straight when RenderTile returns): hatching, cross-hatching,
// tone strokes and edge lines, the tone of the photograph worked into the pencil's coverage,
// then each mask layer's own passes blended in through its mask, and the paper's grain.
// Working pixels become output pixels by imageWidth / (workWidth * the run's inverse scale).
//
// A drawing pixel depends only on where it lies: every stroke that can reach it is drawn
// whatever its anchor, and the tone image under it is a truncated blur of the source within
// the blur's reach (the source covers the tile grown by the stroke margin, which is wider).
// So a tile, a cell or a band of one row gives the same bytes as the whole picture.
//
// T is the pipeline's channel type (unsigned char, unsigned short); S, the colour type of the
// strokes, is unsigned char in both pipelines. Filled by one setup task, then only read: many
// tile tasks call RenderTile at once, each with its own images and operations over the dabs
// and lookups the setup made once (PrepareTiles); without them a tile works them out itself,
// with the same bytes.
#pragma once

#include <memory>
#include <vector>

#include "filter/LayerSet.h"
#include "image/Image.h"
#include "image/Progress.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"
#include "strokes/DabImageCache.h"
#include "strokes/StrokeAnchorIndex.h"
#include "strokes/StrokePath.h"
#include "strokes/StrokePathDrawing.h"
#include "strokes/StrokeRecord.h"
#include "strokes/TextureList.h"
#include "styles/pencilsketch/PencilSketchPipelineData.h"

namespace pigmora {

// What the tiles look up per pass instead of walking whole lists: the tone strokes by anchor
// and the path lists' bounds at the drawing scale.
struct PencilPassLookups {
    StrokeAnchorIndex tones;
    StrokePathListBounds hatch, crossHatch, edges;
};

template <typename T, typename S>
class PencilSketchStrokeRenderer {
public:
    ~PencilSketchStrokeRenderer();

    std::shared_ptr<TextureList> textures;
    std::vector<StrokePath> edgePaths;
    std::vector<StrokePath> crossHatchPaths;
    std::vector<StrokePath> hatchPaths;
    std::vector<StrokeRecord> toneStrokes;
    std::vector<std::vector<StrokeRecord>> layerToneStrokes;
    std::vector<std::vector<StrokePath>> layerHatchPaths;
    // Working pixels: no tone stroke of any list reaches further from its anchor.
    float strokeReach = 0.0f;

    // drawing covers the pixels the caller keeps and starts cleared; source is the run's input
    // at render scale; paper is the paper tile over (at least) the drawing's rect. An empty
    // drawing, or a renderer without textures, leaves the drawing as it is.
    void RenderTile(StageRunInfo<T>* info, const StyleSettings& settings, Image<T>& drawing,
                    const Image<T>& source, const PencilSketchPipelineData<T>& data,
                    const SingleChannelImage<T>& paper, ProgressUpdateSink& progress) const;

    // Makes what every tile would otherwise work out again for itself, for drawing with these
    // settings at this scale (the base passes and every drawn mask layer's): the dabs, held in
    // `dabs`, and the lookups. The dabs need only the settings and textures, so the setup makes
    // them (PrepareDabs) while the lists are generated, and the lookups once they are complete.
    void PrepareTiles(const StyleSettings& settings, double inverseScale, const LayerSet& layers);
    void PrepareDabs(const StyleSettings& settings, const LayerSet& layers);
    void PrepareLookups(const StyleSettings& settings, double inverseScale, const LayerSet& layers);

    DabImageCache dabs;
    std::vector<PencilPassLookups> lookups;  // 0 the base passes, i + 1 mask layer i
};

// The drawing image's format: grey, alpha last, premultiplied.
PixelFormat PencilDrawingFormat();

extern template class PencilSketchStrokeRenderer<unsigned char, unsigned char>;
extern template class PencilSketchStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
