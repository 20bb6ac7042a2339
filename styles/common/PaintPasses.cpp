/*
 * Prepares and draws paintings made of stroke quads and edge paths, with mask layers blended over
 * a base. Once the lists are placed, their reach is measured and the lookups are built; the dabs
 * depend only on recipes and can be made earlier. Tiles then draw a pass by laying edge paths over
 * quads in the same paint and height images. Pass numbers run one ahead of layer numbers, pass 0
 * being the base, and that offset ties lookups to layer lists. Mask layers are painted into images
 * of their own and merged in layer order.
 */
#include "styles/common/PaintPasses.h"

#include <algorithm>

#include "image/ParallelFor.h"
#include "imageops/MaskBlending.h"
#include "strokes/CreatePaintOperations.h"
#include "strokes/PaintOperation.h"
#include "strokes/RenderStrokeQuads.h"
#include "strokes/StrokeListStore.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/StrokeBounds.h"

namespace pigmora {

// Only the stroke records go back to the store; the edge paths are simply freed with the object.
PaintStrokeLists::~PaintStrokeLists() {
    GiveBackStrokeList(strokes);
    GiveBackStrokeLists(layerStrokes);
}

// Starts again from the base list, so a larger value from earlier lists does not linger. Call it
// after the lists are placed: drawing picks quads by anchor within a given reach, and too small a
// value would lose strokes at tile borders.
void PaintStrokeLists::MeasureReach() {
    strokeReach = StrokeReach(strokes);
    for (const auto& list : layerStrokes)
        strokeReach = std::max(strokeReach, StrokeReach(list));
}

// Not null does not mean filled: a layer that was not drawn at setup still has a default-made
// entry here. The pointer is into the vector and becomes invalid when PrepareLookups runs again.
const PaintPassLookups* PaintStrokeLists::LookupsOf(int pass) const {
    return pass >= 0 && std::size_t(pass) < lookups.size() ? &lookups[std::size_t(pass)] : nullptr;
}

const std::vector<StrokeRecord>& PaintStrokeLists::LayerStrokes(int layer) const {
    // Static, so that the returned reference outlives the call. It is never written, and C++ makes
    // its first construction safe across threads.
    static const std::vector<StrokeRecord> kNone;
    return layer >= 0 && std::size_t(layer) < layerStrokes.size() ? layerStrokes[std::size_t(layer)]
                                                                  : kNone;
}

const std::vector<StrokePath>& PaintStrokeLists::LayerEdgePaths(int layer) const {
    static const std::vector<StrokePath> kNone;
    return layer >= 0 && std::size_t(layer) < layerEdgePaths.size()
               ? layerEdgePaths[std::size_t(layer)]
               : kNone;
}

void PaintStrokeLists::PreparePasses(const LayerSet& layers, float scale,
                                     const PassRecipesOf& recipesOf) {
    PreparePasses(PassPart::kDabsAndLookups, layers, scale, recipesOf);
}

void PaintStrokeLists::PreparePasses(PassPart part, const LayerSet& layers, float scale,
                                     const PassRecipesOf& recipesOf) {
    if (part == PassPart::kDabs)
        return PrepareDabs(layers, recipesOf);
    if (part == PassPart::kLookups)
        return PrepareLookups(layers, scale);
    // The dabs and the lookups are made from separate lists into separate members.
    ParallelFor(2, [&](int job) {
        if (job == 0)
            PrepareDabs(layers, recipesOf);
        else
            PrepareLookups(layers, scale);
    });
}

void PaintStrokeLists::PrepareDabs(const LayerSet& layers, const PassRecipesOf& recipesOf) {
    // Cleared before the texture test, so dabs of earlier textures do not survive when there are
    // none now.
    dabs.Clear();
    if (!textures)
        return;
    std::vector<DabRecipe> all;
    // The layer pointer refers to a local map in the loop below, so recipesOf must not keep it
    // beyond the call.
    const auto add = [&](const ParameterMap* layer) {
        const PassRecipes r = recipesOf(layer);
        all.insert(all.end(), r.quads.begin(), r.quads.end());
        all.insert(all.end(), r.paths.begin(), r.paths.end());
    };
    add(nullptr);
    for (int i = 0; i < layers.layerCount; ++i)
        if (LayerIsDrawn(layers, i)) {
            const ParameterMap li = LayerParametersOf(layers, i);
            add(&li);
        }
    // Recipes of all passes are handed over in one call, after the loop, so the cache is filled
    // once for the base and the drawn layers together.
    dabs.Hold(all);
}

void PaintStrokeLists::PrepareLookups(const LayerSet& layers, float scale) {
    lookups.clear();
    if (!textures)
        return;
    // The base is always prepared. With layers 0 and 2 of three drawn, the passes are 0, 1 and 3.
    std::vector<int> passes{0};
    for (int i = 0; i < layers.layerCount && std::size_t(i) < layerStrokes.size(); ++i)
        if (LayerIsDrawn(layers, i))
            passes.push_back(i + 1);
    // Sized for every pass, drawn or not, so that a pass number is also its index: three layer
    // lists give 4 entries. The size is fixed before the jobs start, so none of them moves
    // another's entry.
    std::vector<PaintPassLookups> made(layerStrokes.size() + 1);
    // Each pass's lookups are made from its own lists into its own entry.
    ParallelFor(int(passes.size()), [&](int job) {
        const int pass = passes[std::size_t(job)];
        made[std::size_t(pass)].strokes =
            StrokeAnchorIndex(pass == 0 ? strokes : LayerStrokes(pass - 1));
        made[std::size_t(pass)].paths =
            StrokePathListBounds(pass == 0 ? edgePaths : LayerEdgePaths(pass - 1), scale);
    });
    // Stored only when every job has finished. If one throws, lookups stays empty from the clear
    // above and LookupsOf returns null, which drawing accepts.
    lookups = std::move(made);
}

namespace {

template <typename T>
ColorOperationList<T> AsColorOperations(
    const std::vector<std::shared_ptr<PaintOperation<T>>>& ops) {
    return ColorOperationList<T>(ops.begin(), ops.end());
}

}  // namespace

template <typename T>
void DrawPaintPass(const std::vector<StrokeRecord>& strokes, const std::vector<StrokePath>& paths,
                   const PassRecipes& recipes, const DabImageCache& dabs,
                   const PaintPassLookups* lookups, Image<T>& paint, Image<unsigned short>& height,
                   float scale, float reach, AbortTester& abort, ProgressUpdateSink& strokeProgress,
                   ProgressUpdateSink& edgeProgress) {
    std::vector<std::shared_ptr<PaintOperation<T>>> ops;
    // Kind by kind, the operations are bound to this tile's own paint and height, while the dab
    // cache is shared and only read. That lets several tiles draw from the same lists at once.
    BindDabOperations(paint, height, MakeDabImages(recipes.quads, &dabs), ops);
    // The rect is in output pixels and the reach in working pixels, so the scale is needed to find
    // which anchors can touch this tile. Null lookups are allowed.
    RenderStrokeQuads(strokes, paint, height, QuadAnchorBounds(paint.GetRect(), reach, scale),
                      AsColorOperations(ops), scale, abort, strokeProgress,
                      lookups ? &lookups->strokes : nullptr);
    // The vector of operations is used again, so this must wait until the quads are drawn. The
    // order also puts the edge paths on top of them.
    BindDabOperations(paint, height, MakeDabImages(recipes.paths, &dabs), ops);
    DrawStrokePathsWithProgress(paths, paint, AsColorOperations(ops), scale, abort, edgeProgress,
                                lookups ? &lookups->paths : nullptr);
}

template <typename T>
void BlendMaskLayers(const PigmoraPipelineData<T>& data, const LayerSet& layers, int purpose,
                     Image<T>& paint, Image<unsigned short>& height, double maskStart,
                     AbortTester& abort, ProgressUpdateSink& progress,
                     const MaskLayerDraw<T>& draw) {
    const Rect R = paint.GetRect();
    const int n = layers.layerCount;
    for (int i = 0; i < n; ++i) {
        if (!LayerIsDrawn(layers, i))
            continue;
        const auto mask = data.GetMaskBuffer(i, purpose);
        if (!mask)
            continue;
        // Limits the layer's images to where the mask has an effect: if it is set only in a 40 by
        // 30 area of a 256 by 256 tile, just 40 by 30 pixels are painted and blended.
        const Rect r = NonZeroBoundingRect(*mask, R);
        if (r.IsEmpty())
            continue;
        // Shares go by layer number, not by the count of drawn layers. With n = 3, layer 1 reports
        // from 1/3 to 2/3, and a skipped layer leaves a jump in the progress.
        ProgressRange share(&progress, double(float(i) / float(n)),
                            double(float(i + 1) / float(n)));
        Image<T> layerPaint(paint.format, r);
        // Zero in a premultiplied image means nothing painted, so both images must be cleared
        // before the strokes are composited into them.
        layerPaint.Fill(T(0));
        Image<unsigned short> layerHeight(height.format, r);
        layerHeight.Fill(0);
        draw(i, LayerParametersOf(layers, i), layerPaint, layerHeight, share);
        ProgressRange maskRange(&share, maskStart, 1.0);
        // The height must be weakened before it is composited, since that step takes no mask and
        // would lay the full relief over the layers below.
        MultiplyByScaledMask(layerHeight, *mask, r, 1.0f, &abort, &maskRange);
        CompositePremultipliedOver(r, layerHeight, height);
        // The mask is applied here and not to layerPaint beforehand, or it would count twice. The
        // result stays in paint, so a later layer is blended over this one.
        BlendThroughMask(r, paint, layerPaint, *mask);
    }
}

template void BlendMaskLayers(const PigmoraPipelineData<unsigned char>&, const LayerSet&, int,
                              Image<unsigned char>&, Image<unsigned short>&, double, AbortTester&,
                              ProgressUpdateSink&, const MaskLayerDraw<unsigned char>&);
template void BlendMaskLayers(const PigmoraPipelineData<unsigned short>&, const LayerSet&, int,
                              Image<unsigned short>&, Image<unsigned short>&, double, AbortTester&,
                              ProgressUpdateSink&, const MaskLayerDraw<unsigned short>&);
template void DrawPaintPass(const std::vector<StrokeRecord>&, const std::vector<StrokePath>&,
                            const PassRecipes&, const DabImageCache&, const PaintPassLookups*,
                            Image<unsigned char>&, Image<unsigned short>&, float, float,
                            AbortTester&, ProgressUpdateSink&, ProgressUpdateSink&);
template void DrawPaintPass(const std::vector<StrokeRecord>&, const std::vector<StrokePath>&,
                            const PassRecipes&, const DabImageCache&, const PaintPassLookups*,
                            Image<unsigned short>&, Image<unsigned short>&, float, float,
                            AbortTester&, ProgressUpdateSink&, ProgressUpdateSink&);

}  // namespace pigmora
