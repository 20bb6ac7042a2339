// The strokes of one impasto render and their drawing into one tile. The setup task fills the
// six lists once (coordinates in the settings' working-rect units, 8-bit colours in both
// pipelines); afterwards the renderer is only read, by every tile task at once, without locks.
// T = unsigned char (M = 255) or unsigned short (M = 32768) is the tile's channel type.
//
// RenderTile draws, for the base layer and then for every drawn mask layer: the placed dabs
// (PaintOperation, kind-0 brushes), the impasto paths and the edge paths (ImpastoOperation,
// kind-1 and kind-2 brushes, each path picking up the canvas under its start), then pulls the
// paint towards a blurred copy of the photograph over the tile rect (photorealism). Positions
// are working units times the drawing scale image width / (working width x render scale).
//
// Images: the stroke layer (the tile's format with alpha, marked premultiplied, all zero) and
// the height map (grey + alpha, 16-bit 0..32768, all zero) cover the same padded rect; the
// stroke layer comes back straight. Only those two are written, and only inside their rect; a
// padded rect 2 pixels or less wide or high is left untouched. A mask layer is drawn on its own
// canvas over the stroke layer's rect and laid over the stroke layer and the height map through
// its mask, inside the mask's non-zero bounds only.
//
// Photorealism blurs the source only over what the tile rect samples of it (mirrored at the
// source's borders), with the truncated Gaussian of BlurredSourceRegion (reach ceil(4 sigma)):
// the blur costs the tile, not the image, and gives the bytes of a blur of the whole source.
//
// Tiling: every dab and path that can reach the padded rect is drawn, clipped to it (dabs by
// their anchor within their reach, paths by their outline bounds). A path takes the colour
// under its start from the pickups the setup read from the whole picture (ComputePickups), so a
// tile gives the bytes of the same region of any larger tile, and a padded rect one pixel
// wider than the tile is enough. A renderer without pickups (or drawn at another scale or
// format than they were read for) picks up from its own canvas instead, as close as the
// canvas around the tile allows.
//
// Failures are exceptions (RenderAbortException, std::bad_alloc, RenderException for strokes
// without brush images); the two images are then partly drawn.
#pragma once

#include <memory>
#include <vector>

#include "filter/LayerSet.h"
#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"
#include "strokes/DabImageCache.h"
#include "strokes/StrokeAnchorIndex.h"
#include "strokes/StrokeListStore.h"
#include "strokes/StrokePath.h"
#include "strokes/StrokePathDrawing.h"
#include "strokes/StrokeRecord.h"
#include "strokes/TextureList.h"
#include "styles/impasto/ImpastoOperation.h"
#include "styles/impasto/ImpastoPickups.h"
#include "styles/impasto/ImpastoPipelineData.h"

namespace pigmora {

template <typename T, typename S>
class ImpastoStrokeRenderer {
public:
    // The placed lists' storage goes back for the next placement (StrokeListStore.h).
    ~ImpastoStrokeRenderer() {
        GiveBackStrokeList(strokes);
        GiveBackStrokeLists(layerStrokes);
    }

    static constexpr int kOperationsPerSet = 20;

    std::shared_ptr<TextureList> textures;
    std::vector<StrokeRecord> strokes;
    std::vector<StrokePath> impastoPaths;
    std::vector<StrokePath> edgePaths;
    std::vector<std::vector<StrokeRecord>> layerStrokes;
    std::vector<std::vector<StrokePath>> layerImpastoPaths;
    std::vector<std::vector<StrokePath>> layerEdgePaths;

    // tileRect: where photorealism applies (the task's tile). source: the photograph at output
    // resolution. paperTile is not drawn into. The layer set and mask buffers come from data.
    void RenderTile(const StageRunInfo<T>* info, const StyleSettings& settings,
                    Image<T>& strokeLayer, const Image<T>& source, const Rect& tileRect,
                    const ImpastoPipelineData<T>& data, Image<unsigned short>& heightMap,
                    const SingleChannelImage<T>& paperTile, ProgressUpdateSink& progress) const;

    // Draws paths with pickup through the operations round-robin (path i takes operation
    // i mod count): every path that can reach the target is drawn, picking up the target pixel
    // nearest its scaled start; progress i / n and the abort test come at every drawn path
    // whose index is a multiple of 50.
    // With pickups (one per path), path i takes pickups[i] as its canvas colour instead; with
    // bounds (StrokePathDrawBounds of every path at this scale) they are not worked out again.
    void DrawPaths(const std::vector<StrokePath>& paths, Image<T>& target,
                   const std::vector<std::shared_ptr<ImpastoOperation<T>>>& operations, float scale,
                   AbortTester& abort, ProgressUpdateSink& progress,
                   const std::vector<PickupColor<T>>* pickups = nullptr,
                   const std::vector<Rect>* bounds = nullptr) const;

    // Reads every path's pickup from the whole picture for drawing at the run's scale into
    // paint layers of layerFormat (ImpastoPickups.h): the base pass and each drawn mask layer.
    // Called by the setup once the lists are complete; RenderTile then uses them whenever its
    // stroke layer has that format and its drawing that scale, and otherwise picks up from its
    // own canvas. Replaces the pickups held; an exception leaves none.
    void ComputePickups(const StyleSettings& settings, double inverseScale, const LayerSet& layers,
                        const PixelFormat& layerFormat, AbortTester& abort,
                        ProgressUpdateSink& progress);

    // Whether the pickups held were read for drawing with these settings at this scale into
    // paint layers of this format.
    bool HasPickupsFor(const StyleSettings& settings, double inverseScale,
                       const PixelFormat& layerFormat) const;

    // Makes what every tile would otherwise work out again for itself, for drawing with these
    // settings at this scale: the dabs of every pass's three sets, held in `dabs` (ComputePickups
    // draws with them too), and each pass's lookups. Called by the setup once the lists are
    // complete; without them a tile works them out itself, with the same bytes.
    void PrepareTiles(const StyleSettings& settings, double inverseScale, const LayerSet& layers);
    // PrepareTiles in two steps: the dabs, then the lookups. The lookups fill only `lookups`, so
    // a setup may make them beside ComputePickups, which needs the dabs. With everyKind the dabs
    // of all three sets of every drawn pass are made, whether its lists hold strokes or not: the
    // lists are then not read, so the dabs can be made while they are filled.
    void PrepareDabs(const StyleSettings& settings, const LayerSet& layers, bool everyKind = false);
    void PrepareLookups(const StyleSettings& settings, double inverseScale, const LayerSet& layers);

    // A pass's placed dabs by where they are anchored and their reach (StrokeReach), and its two
    // path lists' bounds at the drawing scale. A list changed after PrepareTiles needs PrepareTiles
    // again.
    struct PassLookups {
        StrokeAnchorIndex dabs;
        float dabReach = 0.0f;
        StrokePathListBounds paths, edges;
    };

    DabImageCache dabs;
    std::vector<PassLookups> lookups;            // pass 0 the base, pass i + 1 mask layer i
    std::vector<ImpastoPassPickups<T>> pickups;  // pass 0 the base, pass i + 1 mask layer i
    PixelFormat pickupFormat;
    float pickupScale = 0.0f;

    // The blur of the photorealism source: 0.30000001 x brush size x blur factor (float).
    static float BlurSigma(const StyleSettings& settings);
    // The part of a source over sourceRect that the blend over tileRect reads (mirrored where
    // the tile passes the source's border); it reaches that border on every side the tile
    // passes, so that the blurred part mirrors where the whole source would.
    static Rect PhotorealismRegion(const Rect& tileRect, const Rect& sourceRect);
};

extern template class ImpastoStrokeRenderer<unsigned char, unsigned char>;
extern template class ImpastoStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
