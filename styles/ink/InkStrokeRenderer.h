// The strokes of one pen-and-ink drawing, placed once per parameter set by the setup task in
// working-rect pixels, and drawn tile by tile into an ink image (grey and alpha, alpha last;
// black and transparent, premultiplied on entry, straight when RenderTile returns): hatching
// and cross-hatching cut to the tones the coverage allows, contour strokes where the
// photograph has edges, then each mask layer's own three families blended in through its mask,
// and the coverage bent by the tone of the photograph.
// Working pixels become output pixels by imageWidth / (workWidth * the run's inverse scale).
//
// An ink pixel depends only on where it lies: every stroke that can reach it is drawn whatever
// its anchor, and the grey, tone and gradient under it come from a truncated blur of the source
// within the blur's reach. So a tile, a cell or a band gives the same bytes as the whole
// picture, given a source that covers the ink image grown by 1 and the blur's reach.
//
// T is the pipeline's channel type (unsigned char, unsigned short); S, the colour type of the
// stroke records, is unsigned char in both pipelines. Filled by one setup task, then only read:
// many tile tasks call RenderTile at once, each with its own images and operations over the
// dabs and anchor indices the setup made once (PrepareTiles); without them a tile makes its
// dabs itself and tests every stroke, with the same bytes.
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
#include "strokes/StrokeRecord.h"
#include "strokes/TextureList.h"
#include "styles/ink/InkPipelineData.h"

namespace pigmora {

// The stroke lists of the base drawing or of one mask layer by where they are anchored.
struct InkPassLookups {
    StrokeAnchorIndex hatch, crossHatch, contours;
};

template <typename T, typename S>
class InkStrokeRenderer {
public:
    ~InkStrokeRenderer();

    std::shared_ptr<TextureList> textures;
    std::vector<StrokeRecord> hatchStrokes;
    std::vector<StrokeRecord> crossHatchStrokes;
    std::vector<StrokeRecord> contourStrokes;
    std::vector<std::vector<StrokeRecord>> layerHatchStrokes;
    std::vector<std::vector<StrokeRecord>> layerCrossHatchStrokes;
    std::vector<std::vector<StrokeRecord>> layerContourStrokes;
    // Working pixels: no stroke of any list reaches further from its anchor.
    float strokeReach = 0.0f;

    // ink: over the pixels the caller keeps grown by 2 or more, cleared; source: the run's input
    // at render scale. An ink image 2 pixels wide or high or less, or a renderer without
    // textures, leaves the ink as it is. Layer lists missing for a layer draw nothing.
    void RenderTile(StageRunInfo<T>* info, const StyleSettings& settings, Image<T>& ink,
                    const Image<T>& source, const InkPipelineData<T>& data,
                    ProgressUpdateSink& progress) const;

    // Makes what every tile would otherwise make again for itself, for drawing with these
    // settings (the base passes and every drawn mask layer's): the dabs, held in `dabs`, and
    // the anchor indices. Called by the setup once the lists are complete.
    void PrepareTiles(const StyleSettings& settings, const LayerSet& layers);

    DabImageCache dabs;
    std::vector<InkPassLookups> lookups;  // 0 the base passes, i + 1 mask layer i
};

// The ink image's format: grey, alpha last, premultiplied.
PixelFormat InkImageFormat();

// How far beyond its own rect an ink image reads the source, in output pixels: one pixel for
// the gradient and the tone blur's reach (sigma = 0.25 brush size x blur factor).
int InkSourceReach(const StyleSettings& settings);

// The contour mask over its own rect: M x the source's alpha fraction (1 without alpha) where
// gradient > 0.08 - 0.02 p and tone / 32768 < 0.3 + 0.55 p^2, else 0 (also outside the
// gradient's or the tone's rect). The source must cover the gradient's rect.
template <typename T>
void InkEdgeMask(const SingleChannelImage<float>& gradient,
                 const SingleChannelImage<unsigned short>& tone, const Image<T>& source,
                 float photorealism, SingleChannelImage<T>& mask, AbortTester& abort);

extern template class InkStrokeRenderer<unsigned char, unsigned char>;
extern template class InkStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
