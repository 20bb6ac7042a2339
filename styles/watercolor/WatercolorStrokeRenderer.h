// The strokes of one watercolor picture, placed once per parameter set by the setup task in
// working-rect pixels, and painted tile by tile: RenderTile paints the whole image's paint
// strokes (kind-0 brushes) and edge strokes (kind-1 brushes, three quarters of the brush size,
// half the paper's strength) as washes into the tile's work image (premultiplied while
// painting, straight when it returns), pulls the tile a little towards the blurred photograph
// ('PTet'), and then paints each drawn mask layer over its mask's bounds and blends it in
// through the mask. Working pixels become output pixels by imageWidth / (workWidth * the run's
// inverse scale); path k of a list takes operation k mod 20 in every tile.
//
// A work pixel depends only on where it lies: every path whose drawing bounds reach it is
// drawn, the paper and mask under it are the run's, and the photograph is blurred with a
// truncated Gaussian whose reach the render input covers. So a tile, a cell or a band gives
// the bytes of the same pixels of the whole picture.
//
// T is the pipeline's channel type (unsigned char, unsigned short); S, the colour type of the
// paths, is unsigned char in both pipelines. Filled by one setup task, then only read: many
// tile tasks call RenderTile at once, each with its own images and operations over the dabs
// and bounds the setup made once (PrepareDabs, PrepareBounds); without them a tile makes its own,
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
#include "strokes/StrokePath.h"
#include "strokes/StrokePathDrawing.h"
#include "strokes/TextureList.h"
#include "styles/watercolor/WatercolorOperation.h"
#include "styles/watercolor/WatercolorPipelineData.h"

namespace pigmora {

// The drawing bounds of one pass's paint and edge paths at the drawing scale.
struct WatercolorPassLookups {
    StrokePathListBounds strokes, edges;
};

template <typename T, typename S>
class WatercolorStrokeRenderer {
public:
    std::shared_ptr<TextureList> textures;
    std::vector<StrokePath> strokes;
    std::vector<StrokePath> edgePaths;
    std::vector<std::vector<StrokePath>> layerStrokes;
    std::vector<std::vector<StrokePath>> layerEdgePaths;

    // work covers the tile (or more), premultiplied and cleared; tileRect is the tile itself,
    // where the photorealism blend applies; source is the run's input at render scale; paper
    // the paper tile over the tile grown by one pixel, and over work. A paper tile 2 pixels
    // wide or high or less, or a renderer without textures, leaves work as it is.
    void RenderTile(StageRunInfo<T>* info, const StyleSettings& settings, Image<T>& work,
                    const Image<T>& source, const Rect& tileRect,
                    const WatercolorPipelineData<T>& data, const SingleChannelImage<T>& paper,
                    ProgressUpdateSink& progress) const;

    // The dabs of every pass for painting with these settings (the whole image's passes and
    // every drawn mask layer's, layerStrokes holding a list per layer): they depend on the
    // settings, the brushes and the layers alone, so the setup makes them beside the strokes.
    void PrepareDabs(const StyleSettings& settings, const LayerSet& layers);
    // Each of those passes' path bounds at this scale. Called by the setup once the lists are
    // complete.
    void PrepareBounds(const StyleSettings& settings, double inverseScale, const LayerSet& layers);

    // Mask layer i's lists (empty ones for a layer the setup made none for).
    const std::vector<StrokePath>& LayerStrokes(int layer) const;
    const std::vector<StrokePath>& LayerEdgePaths(int layer) const;

    DabImageCache dabs;
    std::vector<WatercolorPassLookups> lookups;  // 0 the whole image, i + 1 mask layer i

private:
    // 0 and i + 1 for each drawn mask layer i that has a list.
    std::vector<int> DrawnPasses(const LayerSet& layers) const;
};

// The sigma of the blurred photograph the tiles pull towards: 0.3 brush sizes times the blur
// factor, in output pixels.
float WatercolorPhotoSigma(const StyleSettings& settings);

// The wash opacity of a pass of coverage c (0..1): 0.5 c + 0.4.
double WatercolorOpacity(double coverage);

// A mask layer's opacity: 'PTco' moved by the layer's 'BEco' (not clamped), as a wash opacity.
double WatercolorLayerOpacity(const StyleSettings& settings, const ParameterMap& layer);

extern template class WatercolorStrokeRenderer<unsigned char, unsigned char>;
extern template class WatercolorStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
