/*
 * Draws one tile of the picture from the placed lists. RenderTile paints the whole picture's pass
 * first, then each drawn mask layer into an image of its own that is blended in through the mask,
 * so layers build up in index order, and the paper grain goes over the result at the end. A pass
 * is strokes, then edge paths, then a tint towards the blurred photograph. PrepareTiles builds its
 * recipes through the same functions as RenderTile, so the dabs made ahead fit what the tiles ask
 * for.
 */
#include "styles/colorpencil/ColorPencilStrokeRenderer.h"

#include <algorithm>

#include "imageops/Lighting.h"
#include "imageops/MaskBlending.h"
#include "imageops/TextureApplication.h"
#include "strokes/RenderStrokeQuadsWithOperations.h"
#include "styles/colorpencil/PencilOperation.h"
#include "styles/common/BlurredSource.h"
#include "styles/common/MediumLayers.h"

namespace pigmora {

namespace {

constexpr int kOperations = 20;
// Every dab of the medium shows the whole of its brush's grain.
constexpr float kGrain = 1.0f;

double ClampUnit(double v) {
    return std::clamp(v, -1.0, 1.0);
}

double Percent(const ParameterMap& p, ParameterKey key) {
    return GetIntParameter(p, key) * 0.01;
}

// The pencil strokes take the kind-0 brushes of the one group, the edge paths its kind-1 brush.
PassRecipes RecipesOf(const ColorPencilPass& pass, const TextureList& textures, int seed) {
    const auto brush = textures.GetBrushTexture(0);
    return {PencilDabRecipesFor(kOperations, pass.size, pass.quadStrength, seed, kGrain,
                                brush->GetTextures(0)),
            PencilDabRecipesFor(kOperations, pass.size, pass.edgeStrength, seed, kGrain,
                                brush->GetTextures(1))};
}

// The operations are bound to one target image, so each pass of each tile makes its own, while the
// dab images are made with the shared cache at hand. The returned list shares ownership of the
// operations, which outlive the local vector.
template <typename T>
ColorOperationList<T> Operations(Image<T>& target, const std::vector<DabRecipe>& recipes,
                                 const DabImageCache& dabs) {
    std::vector<std::shared_ptr<PencilOperation<T>>> ops;
    BindDabOperations(target, MakeDabImages(recipes, &dabs), ops);
    return ColorOperationList<T>(ops.begin(), ops.end());
}

// What a pass reads besides its lists: the dabs and lookups of the setup where it made them.
struct PassContext {
    const DabImageCache& dabs;
    const StrokeAnchorIndex* strokeIndex;
    const StrokePathListBounds* pathBounds;
    float scale;  // working pixels to output pixels
    float reach;  // of the pencil strokes, working pixels
    AbortTester& abort;
};

// The pencil strokes that can reach the target, then the edge paths over it at their own width.
template <typename T>
void DrawPencilPass(const std::vector<StrokeRecord>& strokes, const std::vector<StrokePath>& paths,
                    const PassRecipes& recipes, const PassContext& c, Image<T>& target,
                    ProgressUpdateSink& strokeProgress, ProgressUpdateSink& edgeProgress) {
    // Anchors are looked for in the target's rect widened by the strokes' reach, since a stroke
    // anchored outside can still cross it. The paths come second so that they lie over the pencil
    // strokes.
    RenderStrokeQuadsWithOperations(strokes, target,
                                    QuadAnchorBounds(target.GetRect(), c.reach, c.scale),
                                    Operations(target, recipes.quads, c.dabs), c.scale, c.abort,
                                    strokeProgress, c.strokeIndex, kPencilMinimumWidth);
    DrawStrokePathsWithProgress(paths, target, Operations(target, recipes.paths, c.dabs), c.scale,
                                c.abort, edgeProgress, c.pathBounds);
}

// The colours pulled towards the blurred photograph (which leaves the layer straight), then
// premultiplied again for what is drawn over them.
template <typename T>
void TintTowardsPhotograph(Image<T>& layer, const Image<T>& blurred, double amount,
                           AbortTester& abort, ProgressUpdateSink& progress) {
    // Only a band outside the source has no photograph under it.
    if (blurred.IsEmpty())
        return;
    ApplyTextureToColorPencil(layer, blurred, abort, &progress, amount);
    layer.Premultiply();
}

}  // namespace

ColorPencilPass ColorPencilBasePass(const StyleSettings& s) {
    const ParameterMap& p = s.parameters;
    // A 'PTth' of 50 gives strengths of 0.8 for the strokes and 0.75 for the edges; at 0 they are
    // still 0.6 and 0.5.
    const double thickness = Percent(p, "PTth"_key);
    return {s.brushSize, thickness * 0.4 + 0.6, thickness * 0.5 + 0.5,
            std::clamp(Percent(p, "PTet"_key), 0.0, 1.0)};
}

ColorPencilPass ColorPencilLayerPass(const StyleSettings& s, const ParameterMap& li) {
    const ParameterMap& p = s.parameters;
    const double thickness = Percent(p, "PTth"_key);
    const float e = std::clamp(GetFloatParameter(li, "BEsi"_key) * 0.01f, -1.0f, 1.0f);
    // With a brush of 40 pixels, 'BEsi' 50 gives dabs of 60, and -100 gives 0, which is raised to
    // 3. 'BEbt' shifts the strength of the strokes alone: the edges keep the picture's.
    return {
        std::max(3.0f, (e + 1.0f) * s.brushSize),
        AdjustTowards(thickness, ClampUnit(GetFloatParameter(li, "BEbt"_key) * 0.01)) * 0.4 + 0.6,
        thickness * 0.5 + 0.5,
        AdjustTowards(Percent(p, "PTet"_key), ClampUnit(GetFloatParameter(li, "BEpr"_key) * 0.01))};
}

template <typename T, typename S>
void ColorPencilStrokeRenderer<T, S>::RenderTile(StageRunInfo<T>* info,
                                                 const StyleSettings& settings, Image<T>& layer,
                                                 const Image<T>& source,
                                                 const ColorPencilPipelineData<T>& data,
                                                 const SingleChannelImage<T>& paper,
                                                 ProgressUpdateSink& progress) const {
    const LayerSet layers = data.layers;
    const Rect R = layer.GetRect();
    if (R.IsEmpty() || !textures)
        return;
    AbortTester& abort = *info->abortTester;
    const ParameterMap& p = settings.parameters;
    const int seed = settings.seed;
    const float scale = WorkingToOutputScale(settings, info->inverseScale);
    ProgressRange blurRange(&progress, 0.0, 0.1), baseRange(&progress, 0.1, 0.6),
        tintRange(&progress, 0.6, 0.7), layerRange(&progress, 0.7, 0.9),
        grainRange(&progress, 0.9, 1.0);

    // A brush of 40 with a blur factor of 0.5 gives a sigma of 4. One blurred region over R serves
    // the whole picture and the mask layers, whose rects lie inside R.
    const float sigma = 0.2f * settings.brushSize * float(settings.blurFactor);
    const std::shared_ptr<Image<T>> blurred =
        BlurredSourceRegion(source, R, sigma, abort, &blurRange);

    // Slot 0 holds the whole picture's lookups and slot i + 1 those of layer i. The path bounds of
    // slot 0 serve the layers as well, because they draw the same edge paths.
    const PaintPassLookups* base = LookupsOf(0);
    const StrokePathListBounds* pathBounds = base ? &base->paths : nullptr;
    const ColorPencilPass whole = ColorPencilBasePass(settings);
    {
        ProgressRange strokeRange(&baseRange, 0.0, 0.8), edgeRange(&baseRange, 0.8, 1.0);
        const PassContext c{dabs, base ? &base->strokes : nullptr, pathBounds, scale, strokeReach,
                            abort};
        DrawPencilPass(strokes, edgePaths, RecipesOf(whole, *textures, seed), c, layer, strokeRange,
                       edgeRange);
    }
    TintTowardsPhotograph(layer, *blurred, whole.tint, abort, tintRange);

    const int n = layers.layerCount;
    for (int i = 0; i < n; ++i) {
        // With four layers, layer 1 owns 0.25..0.5 of the layer range, and its strokes, piece(0.1,
        // 0.3), report 0.275..0.325.
        const double lo = double(i) / n, hi = double(i + 1) / n;
        auto piece = [&](double a, double b) {
            return ProgressRange(&layerRange, lo + (hi - lo) * a, lo + (hi - lo) * b);
        };
        if (!LayerIsDrawn(layers, i))
            continue;
        const auto mask = data.GetMaskBuffer(i, info->purpose);
        if (!mask)
            continue;
        // Where the mask is 0 the layer changes nothing: it is drawn over the rest alone.
        const Rect r = NonZeroBoundingRect(*mask, R).Intersected(R);
        if (r.IsEmpty())
            continue;
        const ColorPencilPass pass = ColorPencilLayerPass(settings, LayerParametersOf(layers, i));
        const PaintPassLookups* own = LookupsOf(i + 1);
        // An image of the layer's own, cleared to transparent, keeps its strokes off the picture
        // until the mask decides how much of them comes through.
        Image<T> layerImage(layer.format, r);
        layerImage.Fill(T(0));
        ProgressRange strokeRange = piece(0.1, 0.3), edgeRange = piece(0.3, 0.5),
                      tint = piece(0.5, 1.0);
        const PassContext c{dabs, own ? &own->strokes : nullptr, pathBounds, scale, strokeReach,
                            abort};
        // The strokes are the layer's own, but the edge paths are the picture's, redrawn at this
        // pass's dab size so that the contours lie over the layer's strokes too.
        DrawPencilPass(LayerStrokes(i), edgePaths, RecipesOf(pass, *textures, seed), c, layerImage,
                       strokeRange, edgeRange);
        TintTowardsPhotograph(layerImage, *blurred, pass.tint, abort, tint);
        BlendThroughMask(r, layer, layerImage, *mask);
    }

    // Comes after the mask layers so that the grain reaches them as well; a 'CVpa' of 100 gives an
    // amount of 0.3.
    ApplyTextureGrain(layer, paper, float(GetIntParameter(p, "CVpa"_key)) * 0.003f, seed, abort,
                      &grainRange);
    // The steps above pass the layer on premultiplied, so the change to straight colours has to
    // come last.
    layer.Unpremultiply();
}

template <typename T, typename S>
void ColorPencilStrokeRenderer<T, S>::PrepareTiles(const StyleSettings& settings,
                                                   double inverseScale, const LayerSet& layers) {
    PreparePasses(
        layers, WorkingToOutputScale(settings, inverseScale), [&](const ParameterMap* layer) {
            // A null layer stands for the whole picture. The textures are read here without a
            // test, so they must be set before PrepareTiles is called.
            return RecipesOf(
                layer ? ColorPencilLayerPass(settings, *layer) : ColorPencilBasePass(settings),
                *textures, settings.seed);
        });
}

template class ColorPencilStrokeRenderer<unsigned char, unsigned char>;
template class ColorPencilStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
