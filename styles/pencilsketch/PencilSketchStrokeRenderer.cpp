/*
 * Draws one tile of a pencil sketch from strokes placed beforehand. Four passes (hatching,
 * cross-hatching, tones, edges) go into the grey drawing, which then takes on the photograph's
 * tone. Each mask layer is drawn into an image of its own and blended in, and the paper grain
 * closes the tile. PrepareTiles must have run on complete stroke lists first; it makes the dabs
 * and lookups that RenderTile, being const, only reads. Both sides derive their passes from the
 * same functions, so the prepared dabs match what the tiles ask for.
 */
#include "styles/pencilsketch/PencilSketchStrokeRenderer.h"

#include <algorithm>

#include "image/ParallelFor.h"
#include "imageops/ColorAdjuster.h"
#include "imageops/GrayConversion.h"
#include "imageops/Lighting.h"
#include "imageops/MaskBlending.h"
#include "imageops/TextureApplication.h"
#include "strokes/BrushTexture.h"
#include "strokes/RenderStrokeQuadsWithOperations.h"
#include "strokes/StrokeListStore.h"
#include "styles/common/BlurredSource.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/StrokeBounds.h"
#include "styles/pencilsketch/PencilSketchOperation.h"

namespace pigmora {

namespace {

constexpr int kOperations = 20;

double ClampUnit(double v) {
    return std::clamp(v, -1.0, 1.0);
}

// One drawing pass: the dab size (output pixels), the dab strength and the brushes.
struct PencilPass {
    float size = 0.0f;
    double scale = 0.0;
    int group = 0;
    int kind = 0;  // 0 the hatching pencils, 1 the edge pencil
};

// The four passes of the base drawing or of one mask layer, in drawing order.
struct PassSet {
    PencilPass hatch, crossHatch, tones, edges;
};

// 'PTth' 50 gives the strengths 0.65 for the hatching, 0.7 for the cross-hatching and 0.65 for
// tones and edges. The hatching dabs are twice the brush size, the others once.
PassSet BasePasses(const StyleSettings& s) {
    const float brush = s.brushSize;
    const double th = GetIntParameter(s.parameters, "PTth"_key) * 0.01;
    const int group = GetIntParameter(s.parameters, "PTbp"_key);
    return {{2.0f * brush, th * 0.3 + 0.5, group, 0},
            {brush, th * 0.4 + 0.5, group, 0},
            {brush, th * 0.5 + 0.4, group, 0},
            {brush, th * 0.5 + 0.4, group, 1}};
}

// A mask layer's look: its size, thickness and photorealism offsets laid over the base's.
struct LayerLook {
    float size = 0.0f;
    double thickness = 0.0;
    int group = 0;
    double photorealism = 0.0;
};

LayerLook LayerLookOf(const StyleSettings& s, const ParameterMap& li) {
    const ParameterMap& p = s.parameters;
    LayerLook look;
    const float e = std::clamp(GetFloatParameter(li, "BEsi"_key) * 0.01f, -1.0f, 1.0f);
    // With a brush size of 12, 'BEsi' -50 gives 6. At -100 the product is 0 and the minimum brush
    // size holds.
    look.size = std::max(s.minBrushSize, s.brushSize * (1.0f + e));
    // The offset is brought to -1..1 before it is applied, so a value beyond 100 acts like 100.
    look.thickness = AdjustTowards(GetIntParameter(p, "PTth"_key) * 0.01,
                                   ClampUnit(GetFloatParameter(li, "BEbt"_key) * 0.01));
    look.group = GetIntParameter(li, "BEbs"_key);  // the texture list clamps it to its groups
    look.photorealism = AdjustTowards(GetIntParameter(p, "PTet"_key) * 0.01,
                                      ClampUnit(GetFloatParameter(li, "BEpr"_key) * 0.01));
    return look;
}

PassSet LayerPasses(const LayerLook& look) {
    const double t = look.thickness;
    return {{look.size, t * 0.3 + 0.5, look.group, 0},
            {look.size, t * 0.4 + 0.5, look.group, 0},
            {look.size, t * 0.2 + 0.8, look.group, 0},
            {look.size, t * 0.5 + 0.4, look.group, 1}};
}

// The result depends only on the pass, the textures and the seed. PrepareDabs and PassOperations
// therefore get equal recipes for the same pass, which lets a tile find its dabs in the cache.
std::vector<DabRecipe> RecipesOf(const PencilPass& pass, const TextureList& textures, int seed) {
    return PencilDabRecipes(kOperations, pass.size, pass.scale, seed,
                            textures.GetBrushTexture(pass.group)->GetTextures(pass.kind));
}

void AddRecipes(const PassSet& passes, const TextureList& textures, int seed,
                std::vector<DabRecipe>& out) {
    for (const PencilPass* pass :
         {&passes.hatch, &passes.crossHatch, &passes.tones, &passes.edges}) {
        const std::vector<DabRecipe> r = RecipesOf(*pass, textures, seed);
        out.insert(out.end(), r.begin(), r.end());
    }
}

// What a pass draws with, shared by all its strokes: the dabs of the setup where it made them.
struct PassContext {
    // The context holds references into the renderer and the run, so it must not outlive the
    // RenderTile call that builds it.
    const TextureList& textures;
    const DabImageCache& dabs;
    int seed;
    float scale;  // working pixels to output pixels
    float reach;  // of the tone strokes, working pixels
    AbortTester& abort;
};

template <typename T>
ColorOperationList<T> PassOperations(const PencilPass& pass, const PassContext& c,
                                     Image<T>& target) {
    // An operation keeps a pointer to the image it draws on, so the base drawing and every layer
    // image need operations of their own; only the dabs are shared. The list is then copied into
    // one of the base operation type, which the stroke drawing functions take.
    std::vector<std::shared_ptr<PencilSketchOperation<T>>> ops;
    BindPencilOperations(target, MakeDabImages(RecipesOf(pass, c.textures, c.seed), &c.dabs), ops);
    return ColorOperationList<T>(ops.begin(), ops.end());
}

template <typename T>
void DrawPaths(const std::vector<StrokePath>& paths, const PencilPass& pass, const PassContext& c,
               const StrokePathListBounds* bounds, Image<T>& target, ProgressUpdateSink& progress) {
    const ColorOperationList<T> ops = PassOperations(pass, c, target);
    // There are no operations when the texture group has no brushes of this kind. The pass then
    // leaves the target as it was.
    if (ops.empty() || paths.empty())
        return;
    DrawStrokePathsWithProgress(paths, target, ops, c.scale, c.abort, progress, bounds);
}

// Every tone stroke that can reach the target is drawn, wherever its anchor lies.
template <typename T>
void DrawTones(const std::vector<StrokeRecord>& strokes, const PencilPass& pass,
               const PassContext& c, const StrokeAnchorIndex* index, Image<T>& target,
               ProgressUpdateSink& progress) {
    const ColorOperationList<T> ops = PassOperations(pass, c, target);
    if (ops.empty() || strokes.empty())
        return;
    // The target rectangle is turned into bounds for stroke anchors with the strokes' reach and
    // the scale, so strokes anchored outside the tile are still found. The reach must cover the
    // longest tone stroke, or neighbouring tiles would disagree at their border.
    RenderStrokeQuadsWithOperations(strokes, target,
                                    QuadAnchorBounds(target.GetRect(), c.reach, c.scale), ops,
                                    c.scale, c.abort, progress, index);
}

// Entry returns a reference, so its fallback has to be an object that outlives the call; a
// temporary would dangle.
const std::vector<StrokeRecord> kNoStrokes;
const std::vector<StrokePath> kNoPaths;

template <typename V>
const V& Entry(const std::vector<V>& lists, int i, const V& none) {
    return i >= 0 && std::size_t(i) < lists.size() ? lists[std::size_t(i)] : none;
}

}  // namespace

PixelFormat PencilDrawingFormat() {
    // Grey at index 0 and alpha at index 1 is the layout that ApplySpan's fast loop asks for. With
    // another order every span would be drawn pixel by pixel.
    return PixelFormat(kColorSpaceGray, 1, true, 0, 1);
}

template <typename T, typename S>
PencilSketchStrokeRenderer<T, S>::~PencilSketchStrokeRenderer() {
    // Only the tone stroke lists are given back; the path lists are freed with the object's other
    // members.
    GiveBackStrokeLists(layerToneStrokes);
    GiveBackStrokeList(toneStrokes);
}

template <typename T, typename S>
void PencilSketchStrokeRenderer<T, S>::RenderTile(StageRunInfo<T>* info,
                                                  const StyleSettings& settings, Image<T>& drawing,
                                                  const Image<T>& source,
                                                  const PencilSketchPipelineData<T>& data,
                                                  const SingleChannelImage<T>& paper,
                                                  ProgressUpdateSink& progress) const {
    const Rect R = drawing.GetRect();
    const LayerSet layers = data.layers;
    if (R.IsEmpty() || !textures)
        return;
    AbortTester& abort = *info->abortTester;
    const ParameterMap& p = settings.parameters;
    ProgressRange P0(&progress, 0.0, 0.1), P1(&progress, 0.1, 0.6), P2(&progress, 0.6, 0.7),
        P3(&progress, 0.7, 0.9), P4(&progress, 0.9, 1.0);

    // The tone of the photograph under the drawing: grey, its tone curve, blurred within the
    // blur's reach of each pixel only, so that neighbouring tiles agree on it.
    const float sigma =
        settings.brushSize * (float(GetIntParameter(p, "PTet"_key)) * 0.01f * -0.1f + 0.2f);
    // At brush size 10 sigma runs from 2 at 'PTet' 0 down to 1 at 100, so more photorealism means
    // a sharper tone. The rectangle is grown by the blur's reach so that pixels at the tile's edge
    // see their real neighbours, then cut to what the source has.
    const Rect read = R.Inflated(BlurReach(sigma)).Intersected(source.GetRect());
    std::shared_ptr<Image<T>> grey;
    {
        ProgressRange grayRange(&P0, 0.0, 0.1), blurRange(&P0, 0.2, 1.0);
        const Image<T> view = source.View(read);
        ConvertToGray(view, grey, float(GetIntParameter(p, "PSrc"_key)) * 0.01f,
                      float(GetIntParameter(p, "PSgc"_key)) * 0.01f,
                      float(GetIntParameter(p, "PSbc"_key)) * 0.01f,
                      GetBoolParameter(p, "PSau"_key), abort, grayRange);
        AdjustBrightnessContrast(*grey, GetIntParameter(p, "COcb"_key) * 0.01,
                                 GetIntParameter(p, "CObb"_key) * 0.01);
        // The tone curve comes before the blur. The call reads the larger grey image, and only its
        // result replaces the pointer, so grey covers the drawing's rectangle from here on.
        grey = BlurredSourceRegion(*grey, R, sigma, abort, &blurRange);
    }
    // Tone and grey are computed once and used for the base and for every layer.
    SingleChannelImage<unsigned short> tone(grey->GetRect());
    ExtractLuminance(*grey, tone, abort);

    const PassContext context{*textures,     dabs,
                              settings.seed, WorkingToOutputScale(settings, info->inverseScale),
                              strokeReach,   abort};
    const auto LookupsOf = [&](int pass) {
        // Null means that no lookups were prepared for this pass; the strokes are then drawn
        // without them. Entry 0 is the base and entry i + 1 is mask layer i.
        return std::size_t(pass) < lookups.size() ? &lookups[std::size_t(pass)] : nullptr;
    };
    const PencilPassLookups* base = LookupsOf(0);
    {
        const PassSet passes = BasePasses(settings);
        ProgressRange a(&P1, 0.0, 0.2), b(&P1, 0.2, 0.4), c(&P1, 0.4, 0.7), d(&P1, 0.7, 1.0);
        // Each pass is laid over the ones before it, so the edges end up on top.
        DrawPaths(hatchPaths, passes.hatch, context, base ? &base->hatch : nullptr, drawing, a);
        DrawPaths(crossHatchPaths, passes.crossHatch, context, base ? &base->crossHatch : nullptr,
                  drawing, b);
        DrawTones(toneStrokes, passes.tones, context, base ? &base->tones : nullptr, drawing, c);
        DrawPaths(edgePaths, passes.edges, context, base ? &base->edges : nullptr, drawing, d);
    }
    // The base takes its photographic tone before any layer is blended in, so a layer's area
    // carries that layer's own amount and is not toned twice.
    ApplyTextureToSketch(drawing, tone, *grey, abort, &P2, GetIntParameter(p, "PTet"_key) * 0.01);

    const int n = layers.layerCount;
    for (int i = 0; i < n; ++i) {
        // Each layer has an equal part of the range: with two layers, piece(0.2, 0.4) of the
        // second covers 0.6 to 0.7. A skipped layer leaves its part unreported.
        const double lo = double(i) / n, hi = double(i + 1) / n;
        auto piece = [&](double a, double b) {
            return ProgressRange(&P3, lo + (hi - lo) * a, lo + (hi - lo) * b);
        };
        if (!LayerIsDrawn(layers, i))
            continue;
        const auto mask = data.GetMaskBuffer(i, info->purpose);
        if (!mask)
            continue;
        // Only where this drawing and the painted part of the mask meet.
        const Rect r = NonZeroBoundingRect(*mask, R.Intersected(mask->GetRect())).Intersected(R);
        // Leaving here saves the layer image and all four passes for tiles the mask does not
        // touch.
        if (r.IsEmpty())
            continue;
        const LayerLook look = LayerLookOf(settings, LayerParametersOf(layers, i));
        const PassSet passes = LayerPasses(look);
        const PencilPassLookups* own = LookupsOf(i + 1);
        Image<T> layer(PencilDrawingFormat(), r);
        // The strokes are composited over what is there, so the layer has to start fully
        // transparent.
        layer.Fill(T(0));
        ProgressRange a = piece(0.0, 0.2), b = piece(0.2, 0.4), c = piece(0.4, 0.7),
                      d = piece(0.7, 0.9), e = piece(0.9, 1.0);
        // A layer has its own hatching and tone strokes but reuses the base's cross-hatching and
        // edge paths, drawn with the layer's dabs. Each lookup has to come from the list it is
        // passed with: own for the layer's lists, base for the shared ones.
        DrawPaths(Entry(layerHatchPaths, i, kNoPaths), passes.hatch, context,
                  own ? &own->hatch : nullptr, layer, a);
        DrawPaths(crossHatchPaths, passes.crossHatch, context, base ? &base->crossHatch : nullptr,
                  layer, b);
        DrawTones(Entry(layerToneStrokes, i, kNoStrokes), passes.tones, context,
                  own ? &own->tones : nullptr, layer, c);
        DrawPaths(edgePaths, passes.edges, context, base ? &base->edges : nullptr, layer, d);
        ApplyTextureToSketch(layer, tone, *grey, abort, &e, look.photorealism);
        // Layers are blended in index order, each into the result of those before it.
        BlendThroughMask(r, drawing, layer, *mask);
    }
    // The grain is applied once, after all layers, so the paper runs evenly through base and
    // layers. 'CVpa' 100 gives 0.5.
    ApplyTextureGrain(drawing, paper, float(GetIntParameter(p, "CVpa"_key)) * 0.01f * 0.5f,
                      settings.seed, abort, &P4);
}

template <typename T, typename S>
void PencilSketchStrokeRenderer<T, S>::PrepareDabs(const StyleSettings& settings,
                                                   const LayerSet& layers) {
    // Cleared before the texture test, so dabs of earlier settings do not survive when there are
    // no textures.
    dabs.Clear();
    if (!textures)
        return;
    std::vector<DabRecipe> all;
    AddRecipes(BasePasses(settings), *textures, settings.seed, all);
    for (int i = 0; i < layers.layerCount; ++i)
        if (LayerIsDrawn(layers, i))
            AddRecipes(LayerPasses(LayerLookOf(settings, LayerParametersOf(layers, i))), *textures,
                       settings.seed, all);
    // Every pass can add kOperations recipes: 80 for the base and 80 for each drawn layer. They
    // are handed over together, for all passes at once.
    dabs.Hold(all);
}

template <typename T, typename S>
void PencilSketchStrokeRenderer<T, S>::PrepareLookups(const StyleSettings& settings,
                                                      double inverseScale, const LayerSet& layers) {
    lookups.clear();
    if (!textures)
        return;
    // Path bounds are made for one scale, so this must be the scale RenderTile draws with; both
    // get it from WorkingToOutputScale.
    const float scale = WorkingToOutputScale(settings, inverseScale);
    std::vector<int> drawn;
    for (int i = 0; i < layers.layerCount; ++i)
        if (LayerIsDrawn(layers, i))
            drawn.push_back(i);
    // One entry for the base plus one per layer. Layers that are not drawn keep an empty entry, so
    // that layer i is still found at i + 1. The vector has its final size before the jobs start,
    // since growing it would move entries being written.
    std::vector<PencilPassLookups> made(std::size_t(std::max(layers.layerCount, 0)) + 1);
    // Each list's lookup is made from its own list into its own member.
    ParallelFor(int(drawn.size()) + 4, [&](int job) {
        PencilPassLookups& base = made[0];
        switch (job) {
            case 0:
                base.tones = StrokeAnchorIndex(toneStrokes);
                return;
            case 1:
                base.hatch = StrokePathListBounds(hatchPaths, scale);
                return;
            case 2:
                base.crossHatch = StrokePathListBounds(crossHatchPaths, scale);
                return;
            case 3:
                base.edges = StrokePathListBounds(edgePaths, scale);
                return;
            default: {
                // Jobs 0 to 3 belong to the base and the rest to the drawn layers. If layers 0 and
                // 2 are drawn, job 5 takes layer 2 and fills made[3].
                const int i = drawn[std::size_t(job - 4)];
                PencilPassLookups& own = made[std::size_t(i) + 1];
                // Only these two lists exist per layer. The layer's other two lookups stay at
                // their defaults, and RenderTile uses the base's for those passes.
                own.tones = StrokeAnchorIndex(Entry(layerToneStrokes, i, kNoStrokes));
                own.hatch = StrokePathListBounds(Entry(layerHatchPaths, i, kNoPaths), scale);
            }
        }
    });
    // Moved in only when every job is done, so a failure on the way leaves lookups empty and not
    // half filled.
    lookups = std::move(made);
}

template <typename T, typename S>
void PencilSketchStrokeRenderer<T, S>::PrepareTiles(const StyleSettings& settings,
                                                    double inverseScale, const LayerSet& layers) {
    // The dabs need only settings and layers, but the lookups read the stroke lists, so those must
    // be complete by now. A later change to a list would leave its lookup out of step.
    PrepareDabs(settings, layers);
    PrepareLookups(settings, inverseScale, layers);
}

// The tile and setup tasks use these two channel types, and the members are defined only in this
// source file.
template class PencilSketchStrokeRenderer<unsigned char, unsigned char>;
template class PencilSketchStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
