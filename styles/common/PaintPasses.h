// The stroke lists and drawing passes of the media that paint with brush quads and edge paths
// through PaintOperation (oil paint, pastel). A renderer holds the base layer's strokes and
// edge paths and each mask layer's, placed once per parameter set in working-rect pixels; a
// pass draws one layer's quads with its kind-0 dabs, then its edge paths with its kind-1 dabs,
// into a paint layer (premultiplied) and a 16-bit height map.
//
// What every tile would otherwise work out for itself is made once by the setup: the dabs of
// every pass (DabImageCache) and each pass's lookups (strokes by anchor, paths' bounds at the
// drawing scale). A tile without them makes its own, with the same bytes.
//
// Filled by one setup task, then only read: any number of tiles draw from one renderer at once,
// each with its own images and operations.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "filter/LayerSet.h"
#include "filter/ParameterMap.h"
#include "image/Image.h"
#include "image/Progress.h"
#include "render/PipelineData.h"
#include "render/StyleSettings.h"
#include "strokes/DabImageCache.h"
#include "strokes/StrokeAnchorIndex.h"
#include "strokes/StrokePath.h"
#include "strokes/StrokePathDrawing.h"
#include "strokes/StrokeRecord.h"
#include "strokes/TextureList.h"
#include "styles/common/StrokeBounds.h"

namespace pigmora {

// The dabs of one pass: its quads' and its edge paths'.
struct PassRecipes {
    std::vector<DabRecipe> quads, paths;
};

// The strokes of one pass by where they are anchored, and its edge paths' bounds at the
// drawing scale.
struct PaintPassLookups {
    StrokeAnchorIndex strokes;
    StrokePathListBounds paths;
};

// What PreparePasses makes.
enum class PassPart { kDabsAndLookups, kDabs, kLookups };

class PaintStrokeLists {
public:
    PaintStrokeLists() = default;
    PaintStrokeLists(const PaintStrokeLists&) = delete;
    PaintStrokeLists& operator=(const PaintStrokeLists&) = delete;
    // The placed lists' storage goes back for the next placement (StrokeListStore.h).
    ~PaintStrokeLists();

    std::shared_ptr<TextureList> textures;
    std::vector<StrokeRecord> strokes;
    std::vector<StrokePath> edgePaths;
    std::vector<std::vector<StrokeRecord>> layerStrokes;
    std::vector<std::vector<StrokePath>> layerEdgePaths;
    // Working pixels: no placed stroke of any list reaches further from its anchor.
    float strokeReach = 0.0f;

    DabImageCache dabs;
    std::vector<PaintPassLookups> lookups;  // pass 0 the base, pass i + 1 mask layer i

    // Sets strokeReach from every list.
    void MeasureReach();
    // The pass's lookups, or null when the setup made none.
    const PaintPassLookups* LookupsOf(int pass) const;
    // Mask layer i's lists (empty ones for a layer that has none).
    const std::vector<StrokeRecord>& LayerStrokes(int layer) const;
    const std::vector<StrokePath>& LayerEdgePaths(int layer) const;

    // Makes the dabs of every pass and each pass's lookups at `scale` output pixels per working
    // pixel, side by side: the base pass with recipesOf(nullptr), each drawn mask layer with
    // recipesOf(its parameters). Without textures nothing is made.
    using PassRecipesOf = std::function<PassRecipes(const ParameterMap* layer)>;
    void PreparePasses(const LayerSet& layers, float scale, const PassRecipesOf& recipesOf);
    // The same, or only the dabs or only the lookups: the dabs read no list, so a setup may
    // make them while the lists are filled, and the lookups once they are complete.
    void PreparePasses(PassPart part, const LayerSet& layers, float scale,
                       const PassRecipesOf& recipesOf);

private:
    void PrepareDabs(const LayerSet& layers, const PassRecipesOf& recipesOf);
    void PrepareLookups(const LayerSet& layers, float scale);
};

// One pass over paint and height: quads anchored within the reach of paint's rect, then the
// edge paths.
template <typename T>
void DrawPaintPass(const std::vector<StrokeRecord>& strokes, const std::vector<StrokePath>& paths,
                   const PassRecipes& recipes, const DabImageCache& dabs,
                   const PaintPassLookups* lookups, Image<T>& paint, Image<unsigned short>& height,
                   float scale, float reach, AbortTester& abort, ProgressUpdateSink& strokeProgress,
                   ProgressUpdateSink& edgeProgress);

// The mask layers of a tile painted over its paint layer, for the media that blend a layer in
// through its mask (pastel, pointillism): for each drawn layer with a mask set somewhere over
// paint's rect, a fresh layer paint and height over the mask's bounds there, painted by
// draw(layer, its parameters, layer paint, layer height, its share of the progress), then its
// height weakened by the mask and laid over height, and paint moved towards the layer paint by
// the mask. Layer i of n has the part i/n..(i+1)/n of `progress`; the mask work takes maskStart..1
// of that part. Where the mask is 0 a layer changes nothing, so the bounds are all it needs.
template <typename T>
using MaskLayerDraw = std::function<void(int layer, const ParameterMap& parameters, Image<T>& paint,
                                         Image<unsigned short>& height, ProgressUpdateSink& share)>;
template <typename T>
void BlendMaskLayers(const PigmoraPipelineData<T>& data, const LayerSet& layers, int purpose,
                     Image<T>& paint, Image<unsigned short>& height, double maskStart,
                     AbortTester& abort, ProgressUpdateSink& progress,
                     const MaskLayerDraw<T>& draw);

}  // namespace pigmora
