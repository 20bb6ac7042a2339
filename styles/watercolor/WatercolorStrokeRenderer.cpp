/*
 * Paints the placed stroke lists into a tile as washes and prepares what the tiles share. Small
 * helpers turn the settings into a WashPass and that into operation recipes; PrepareDabs and
 * RenderTile both go through them, so the dabs held beforehand are those the tiles ask for.
 * RenderTile paints the whole image first, blends in the blurred photograph, then paints each
 * drawn mask layer in an image of its own and blends it over. Passes are numbered 0 for the whole
 * image and i + 1 for layer i. The strokes must be complete before PrepareBounds, and both
 * preparations done before tiles run at once.
 */
#include "styles/watercolor/WatercolorStrokeRenderer.h"

#include <algorithm>

#include "image/ParallelFor.h"
#include "imageops/Lighting.h"
#include "imageops/MaskBlending.h"
#include "imageops/TextureApplication.h"
#include "styles/common/BlurredSource.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/StrokeBounds.h"

namespace pigmora {

namespace {

// Recipes in each pass and kind. Preparation and painting share this count through RecipesOf.
constexpr int kOperations = 20;

// What one painting pass draws its washes with.
struct WashPass {
    float size = 0.0f;  // output pixels
    double opacity = 0.0;
    double paperStrength = 0.0;
    int group = 0;
};

double PaperStrength(const StyleSettings& settings) {
    return double(float(GetIntParameter(settings.parameters, "CVpa"_key)) * 0.01f);
}

// The coverage sets the opacity: 0.5 gives 0.65. The size is already in output pixels, unlike the
// stroke paths, which are scaled while they are drawn.
WashPass BasePass(const StyleSettings& s) {
    return {s.brushSize, WatercolorOpacity(double(s.GetCoverage())), PaperStrength(s),
            GetIntParameter(s.parameters, "PTbp"_key)};
}

// 'BEsi' is held to -100..100: a layer size far beyond would ask for enormous dabs.
WashPass LayerPass(const StyleSettings& s, const ParameterMap& li, int groups) {
    // With a brush size of 20, a 'BEsi' of 50 gives 30 pixels; -100 gives 0, which the minimum
    // brush size replaces. The brush group is held to the groups that exist, as it indexes the
    // texture list.
    const float b = std::clamp(GetFloatParameter(li, "BEsi"_key) * 0.01f, -1.0f, 1.0f);
    return {std::max(s.minBrushSize, (b + 1.0f) * s.brushSize), WatercolorLayerOpacity(s, li),
            PaperStrength(s), std::clamp(GetIntParameter(li, "BEbs"_key), 0, groups - 1)};
}

// The edge strokes of a pass: three quarters of its size on the kind-1 brushes, half the paper.
WashPass EdgePass(const StyleSettings& s, const WashPass& pass) {
    // Opacity and brush group carry over from the paint pass unchanged.
    WashPass e = pass;
    e.size = std::max(s.minBrushSize, 0.75f * pass.size);
    e.paperStrength = pass.paperStrength * 0.5;
    return e;
}

// The recipes follow from the pass, the kind, the brushes and the seed, with nothing of the tile
// in them. This lets neighbouring tiles paint the same stroke alike and lets the dabs be made once
// for all of them.
WatercolorPassRecipes RecipesOf(const WashPass& pass, int kind, const TextureList& textures,
                                int seed) {
    return WatercolorOperationRecipes(kOperations, pass.size, pass.opacity, pass.paperStrength,
                                      seed,
                                      textures.GetBrushTexture(pass.group)->GetTextures(kind));
}

template <typename T>
ColorOperationList<T> AsColorOperations(
    const std::vector<std::shared_ptr<WatercolorOperation<T>>>& ops) {
    return ColorOperationList<T>(ops.begin(), ops.end());
}

// One list painted into target through the pass's operations; clip is target's rect.
template <typename T>
void PaintWashes(const std::vector<StrokePath>& paths, const WatercolorPassRecipes& recipes,
                 const DabImageCache& dabs, const StrokePathListBounds* bounds, Image<T>& target,
                 const SingleChannelImage<T>& paper, float scale, AbortTester& abort,
                 ProgressUpdateSink& progress) {
    // Operations are bound to one target and its paper, so each call makes its own; only the
    // recipes' dabs and the bounds are shared between tiles.
    std::vector<std::shared_ptr<WatercolorOperation<T>>> ops;
    BindWatercolorOperations(target, paper, recipes, &dabs, ops);
    DrawStrokePathsWithProgress(paths, target, AsColorOperations(ops), scale, abort, progress,
                                bounds);
}

}  // namespace

float WatercolorPhotoSigma(const StyleSettings& settings) {
    return 0.3f * settings.brushSize * float(settings.blurFactor);
}

double WatercolorOpacity(double coverage) {
    return coverage * 0.5 + 0.4;
}

double WatercolorLayerOpacity(const StyleSettings& settings, const ParameterMap& layer) {
    return WatercolorOpacity(AdjustTowards(double(settings.GetCoverage()),
                                           double(GetFloatParameter(layer, "BEco"_key) * 0.01f)));
}

template <typename T, typename S>
const std::vector<StrokePath>& WatercolorStrokeRenderer<T, S>::LayerStrokes(int layer) const {
    // Static, because the reference returned for a layer without a list must outlive the call.
    static const std::vector<StrokePath> kNone;
    return layer >= 0 && std::size_t(layer) < layerStrokes.size() ? layerStrokes[std::size_t(layer)]
                                                                  : kNone;
}

template <typename T, typename S>
const std::vector<StrokePath>& WatercolorStrokeRenderer<T, S>::LayerEdgePaths(int layer) const {
    static const std::vector<StrokePath> kNone;
    return layer >= 0 && std::size_t(layer) < layerEdgePaths.size()
               ? layerEdgePaths[std::size_t(layer)]
               : kNone;
}

template <typename T, typename S>
void WatercolorStrokeRenderer<T, S>::RenderTile(StageRunInfo<T>* info,
                                                const StyleSettings& settings, Image<T>& work,
                                                const Image<T>& source, const Rect& tileRect,
                                                const WatercolorPipelineData<T>& data,
                                                const SingleChannelImage<T>& paper,
                                                ProgressUpdateSink& progress) const {
    const LayerSet layers = data.layers;
    const Rect R = work.GetRect();
    // Only a tile with no pixel paints nothing: its paper reaches a pixel further all round.
    if (paper.GetRect().Width() <= 2 || paper.GetRect().Height() <= 2 || !textures)
        return;
    AbortTester& abort = *info->abortTester;
    const ParameterMap& p = settings.parameters;
    const int seed = settings.seed;
    const float scale = WorkingToOutputScale(settings, info->inverseScale);
    // Null while PrepareBounds has stored nothing; the drawing then works without prepared bounds.
    const auto lookupsOf = [&](int pass) {
        return std::size_t(pass) < lookups.size() ? &lookups[std::size_t(pass)] : nullptr;
    };

    ProgressRange blurRange(&progress, 0.0, 0.1);
    // Blurred once from the run's input, not from the painted work, and used again by every layer
    // below.
    const std::shared_ptr<Image<T>> photo =
        BlurredSourceRegion(source, tileRect, WatercolorPhotoSigma(settings), abort, &blurRange);

    {
        ProgressRange baseRange(&progress, 0.1, 0.6);
        ProgressRange strokeRange(&baseRange, 0.0, 0.8), edgeRange(&baseRange, 0.8, 1.0);
        // Edge strokes come second, so they lie over the paint strokes.
        const WashPass base = BasePass(settings);
        const WatercolorPassLookups* l = lookupsOf(0);
        PaintWashes(strokes, RecipesOf(base, 0, *textures, seed), dabs, l ? &l->strokes : nullptr,
                    work, paper, scale, abort, strokeRange);
        PaintWashes(edgePaths, RecipesOf(EdgePass(settings, base), 1, *textures, seed), dabs,
                    l ? &l->edges : nullptr, work, paper, scale, abort, edgeRange);
    }
    {
        ProgressRange photoRange(&progress, 0.6, 0.7);
        // 'PTet' at 100 gives a blend of 0.25, at 40 one of 0.1.
        const float k = std::clamp(float(GetIntParameter(p, "PTet"_key)) * 0.0025f, 0.0f, 1.0f);
        if (photo && !photo->IsEmpty())
            MultiplyBlendTexture(work, *photo, tileRect, k, abort, &photoRange, 0.2);
    }

    const int n = layers.layerCount;
    for (int i = 0; i < n; ++i) {
        // The layers share the last 0.3 of the progress equally: with two layers the first runs
        // from 0.7 to 0.85. piece maps a fraction of one layer's work into its share. Skipped
        // layers report nothing.
        const double lo = 0.7 + 0.3 * double(float(i) / float(n));
        const double hi = 0.7 + 0.3 * double(float(i + 1) / float(n));
        const auto piece = [&](double a, double b) {
            return ProgressRange(&progress, lo + (hi - lo) * a, lo + (hi - lo) * b);
        };
        if (!LayerIsDrawn(layers, i))
            continue;
        const auto mask = data.GetMaskBuffer(i, info->purpose);
        if (!mask)
            continue;
        // Where the mask is 0 the layer changes nothing: it is painted over the rest alone.
        const Rect r = NonZeroBoundingRect(*mask, R);
        if (r.IsEmpty())
            continue;
        const ParameterMap li = LayerParametersOf(layers, i);
        // The layer starts fully transparent and covers only the mask's bounds, in the same pixel
        // coordinates as work, so paths, paper and photograph need no shifting.
        Image<T> layer(work.format, r);
        layer.Fill(T(0));
        const WashPass pass = LayerPass(settings, li, textures->GroupCount());
        const WatercolorPassLookups* l = lookupsOf(i + 1);
        ProgressRange strokeRange = piece(0.1, 0.3), edgeRange = piece(0.3, 0.7),
                      photoRange = piece(0.7, 0.8);
        PaintWashes(LayerStrokes(i), RecipesOf(pass, 0, *textures, seed), dabs,
                    l ? &l->strokes : nullptr, layer, paper, scale, abort, strokeRange);
        PaintWashes(LayerEdgePaths(i), RecipesOf(EdgePass(settings, pass), 1, *textures, seed),
                    dabs, l ? &l->edges : nullptr, layer, paper, scale, abort, edgeRange);
        // The layer moves the picture's 'PTet' by its own 'BEpr'. q is already in hundredths, so
        // the factor 0.25 below matches the base pass's 0.0025 per unit.
        const double v = std::clamp(GetFloatParameter(li, "BEpr"_key) * 0.01, -1.0, 1.0);
        const double q = AdjustTowards(GetIntParameter(p, "PTet"_key) * 0.01, v);
        if (photo && !photo->IsEmpty())
            MultiplyBlendTexture(layer, *photo, tileRect, float(q * 0.25), abort, &photoRange, 0.2);
        // Layers go in one after another, so a later one lies over an earlier one where their
        // masks overlap.
        BlendThroughMask(r, work, layer, *mask);
    }
    // Must stay last: the washes and layer blends above work on premultiplied pixels.
    work.Unpremultiply();
}

template <typename T, typename S>
std::vector<int> WatercolorStrokeRenderer<T, S>::DrawnPasses(const LayerSet& layers) const {
    std::vector<int> passes{0};
    // The second bound keeps every pass number below layerStrokes.size() + 1, the size
    // PrepareBounds gives its table.
    for (int i = 0; i < layers.layerCount && std::size_t(i) < layerStrokes.size(); ++i)
        if (LayerIsDrawn(layers, i))
            passes.push_back(i + 1);
    return passes;
}

template <typename T, typename S>
void WatercolorStrokeRenderer<T, S>::PrepareDabs(const StyleSettings& settings,
                                                 const LayerSet& layers) {
    dabs.Clear();
    if (!textures)
        return;
    const int seed = settings.seed;
    std::vector<DabRecipe> all;
    // Walks the same passes and kinds as RenderTile, with the same sizes and seed. A change to how
    // a tile derives a pass must be made here too, or the held dabs no longer fit its recipes.
    for (const int pass : DrawnPasses(layers)) {
        const WashPass wash = pass == 0 ? BasePass(settings)
                                        : LayerPass(settings, LayerParametersOf(layers, pass - 1),
                                                    textures->GroupCount());
        for (int kind = 0; kind < 2; ++kind) {
            const WatercolorPassRecipes r =
                RecipesOf(kind == 0 ? wash : EdgePass(settings, wash), kind, *textures, seed);
            all.insert(all.end(), r.dabs.begin(), r.dabs.end());
        }
    }
    dabs.Hold(all);
}

template <typename T, typename S>
void WatercolorStrokeRenderer<T, S>::PrepareBounds(const StyleSettings& settings,
                                                   double inverseScale, const LayerSet& layers) {
    lookups.clear();
    if (!textures)
        return;
    // The tiles must run with this same inverse scale, as the bounds are made in output pixels.
    const float scale = WorkingToOutputScale(settings, inverseScale);
    const std::vector<int> passes = DrawnPasses(layers);
    // Sized before the parallel loop, so no job moves another's element. A layer not drawn keeps
    // default bounds, and RenderTile would still pass these on, so the tiles need the same layer
    // set as this call.
    std::vector<WatercolorPassLookups> made(layerStrokes.size() + 1);
    // Each pass's bounds are made from its own lists into its own member.
    ParallelFor(int(passes.size()), [&](int job) {
        const int pass = passes[std::size_t(job)];
        made[std::size_t(pass)].strokes =
            StrokePathListBounds(pass == 0 ? strokes : LayerStrokes(pass - 1), scale);
        made[std::size_t(pass)].edges =
            StrokePathListBounds(pass == 0 ? edgePaths : LayerEdgePaths(pass - 1), scale);
    });
    // Stored only when every pass is done: if a job throws, lookups stays empty and no tile sees
    // half-made bounds.
    lookups = std::move(made);
}

// The header declares these two extern, so their code is made here; another channel type needs its
// own line in both places.
template class WatercolorStrokeRenderer<unsigned char, unsigned char>;
template class WatercolorStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
