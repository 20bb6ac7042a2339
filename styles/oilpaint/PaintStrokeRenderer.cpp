/*
 * Draws one tile's oil paint and its height map from strokes placed earlier. Each pass, base or
 * mask layer, is reduced to a size, thickness, jitter and texture group, from which RecipesOf
 * describes its dabs. RenderTile draws the base pass straight into the tile's images, then draws
 * each mask layer into images of its own, weakens them by the mask and lays them over.
 * PrepareTiles goes through the same recipes beforehand, so that tiles can share the dabs and
 * lookups.
 */
#include "styles/oilpaint/PaintStrokeRenderer.h"

#include <algorithm>

#include "image/ParallelFor.h"
#include "imageops/Lighting.h"
#include "imageops/MaskBlending.h"
#include "imageops/TextureApplication.h"
#include "strokes/BrushTexture.h"
#include "strokes/CreatePaintOperations.h"
#include "strokes/RenderStrokeQuads.h"
#include "strokes/StrokePathDrawing.h"
#include "styles/common/BlurredSource.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/StrokeBounds.h"

namespace pigmora {

namespace {

// The number of dabs asked for in each recipe set; a pass has two sets, one for strokes and one
// for edge strokes.
constexpr int kOperations = 20;

// Keeps a layer's offset within -1..1, so that mixing it with a base value in 0..1 stays in 0..1.
float ClampUnit(float v) {
    return std::clamp(v, -1.0f, 1.0f);
}

// What one drawing pass (the base layer or one mask layer) draws with.
struct PaintPass {
    float size = 0.0f;
    float thickness = 0.0f;
    float jitter = 0.0f;
    int group = 0;  // the brush texture group
};

// Jitter is half the thickness: PTth 60 gives 0.6 and 0.3. LayerPass keeps the same ratio.
PaintPass BasePass(const StyleSettings& settings) {
    const int thicknessValue = GetIntParameter(settings.parameters, "PTth"_key);
    PaintPass pass;
    pass.size = settings.brushSize;
    pass.thickness = float(thicknessValue) * 0.01f;
    pass.jitter = float(thicknessValue) * 0.005f;
    pass.group = GetIntParameter(settings.parameters, "PTbp"_key);
    return pass;
}

// Mask layer li's pass: its size and thickness offsets applied to the base pass.
PaintPass LayerPass(const StyleSettings& settings, const ParameterMap& li) {
    const float t = BasePass(settings).thickness;
    const float e = ClampUnit(GetFloatParameter(li, "BEsi"_key) * 0.01f);
    const float b = ClampUnit(GetFloatParameter(li, "BEbt"_key) * 0.01f);
    PaintPass pass;
    // An offset of -1 would shrink the brush to nothing, so the size stops at minBrushSize.
    pass.size = std::max(settings.minBrushSize, (e + 1.0f) * settings.brushSize);
    // With t = 0.6, b = 0.5 goes halfway to 1 and gives 0.8, while b = -0.5 goes halfway to 0 and
    // gives 0.3.
    pass.thickness = b >= 0 ? t + b * (1 - t) : t + b * t;
    pass.jitter = pass.thickness * 0.5f;
    pass.group = GetIntParameter(li, "BEbs"_key);
    return pass;
}

// The first set is for strokes, at twice the pass's size with textures of kind 0; the second is
// for edge strokes, at the plain size with kind 1. Tiles and PrepareTiles must both get their
// recipes here, or the prepared dabs would not match what a tile draws with. The group has to be
// one the textures hold.
PassRecipes RecipesOf(const PaintPass& pass, const TextureList& textures, int seed) {
    const auto brush = textures.GetBrushTexture(pass.group);
    const float t = pass.thickness;
    return {PaintDabRecipes(kOperations, 2.0f * pass.size, t * 0.5 + 0.5, t * 0.4 + 0.6, seed,
                            pass.jitter, brush->GetTextures(0)),
            PaintDabRecipes(kOperations, pass.size, t * 0.4 + 0.6, t * 0.35 + 0.4, seed,
                            pass.jitter, brush->GetTextures(1))};
}

}  // namespace

// Paint stays premultiplied through all passes because the mask layers are composited that way.
// Layers are laid on in index order, so a later one covers an earlier one.
template <typename T, typename S>
void PaintStrokeRenderer<T, S>::RenderTile(StageRunInfo<T>* info, const StyleSettings& settings,
                                           Image<T>& paintLayer, const Image<T>& source,
                                           const Rect& tileRect, const PaintPipelineData<T>& data,
                                           Image<unsigned short>& heightMap,
                                           ProgressUpdateSink& progress) const {
    const LayerSet layers = data.layers;
    const Rect R = paintLayer.GetRect();
    if (R.Width() < 3 || R.Height() < 3 || !textures)
        return;
    AbortTester& abort = *info->abortTester;
    const ParameterMap& p = settings.parameters;
    const float bs = settings.brushSize;
    const int seed = settings.seed;
    const float scale = WorkingToOutputScale(settings, info->inverseScale);

    ProgressRange blurRange(&progress, 0.0, 0.1);
    // The blur used by the photo blends grows with the brush: its sigma is a fifth of the brush
    // size times blurFactor.
    const float sigma = (0.2f * bs) * float(settings.blurFactor);
    const std::shared_ptr<Image<T>> blurred =
        BlurredSourceRegion(source, tileRect, sigma, abort, &blurRange);

    const PaintPass base = BasePass(settings);
    {
        ProgressRange strokeRange(&progress, 0.1, 0.5);
        ProgressRange edgeRange(&progress, 0.5, 0.6);
        // Lookups entry 0 belongs to the base pass, and mask layer i uses entry i + 1.
        DrawPaintPass(strokes, edgePaths, RecipesOf(base, *textures, seed), dabs, LookupsOf(0),
                      paintLayer, heightMap, scale, strokeReach, abort, strokeRange, edgeRange);
    }
    {
        ProgressRange photoRange(&progress, 0.6, 0.7);
        // PTet 100 gives a weight of 0.25. The base paint is blended before any layer is laid over
        // it, since each layer blends with a weight of its own.
        const float x = std::clamp(float(GetIntParameter(p, "PTet"_key)) * 0.0025f, 0.0f, 1.0f);
        MultiplyBlendTexture(paintLayer, *blurred, tileRect, x, abort, &photoRange, 0.2);
    }

    const int n = layers.layerCount;
    for (int i = 0; i < n; ++i) {
        // The layers share the last 0.3 of the progress equally. With two layers the second runs
        // from 0.85 to 1, and its piece(0.1, 0.3) covers 0.865 to 0.895.
        const double lo = 0.7 + 0.3 * double(float(i) / float(n));
        const double hi = 0.7 + 0.3 * double(float(i + 1) / float(n));
        auto piece = [&](double a, double b) {
            return ProgressRange(&progress, lo + (hi - lo) * a, lo + (hi - lo) * b);
        };
        if (!LayerIsDrawn(layers, i))
            continue;
        const auto mask = data.GetMaskBuffer(i, info->purpose);
        if (!mask || R.IsEmpty())
            continue;
        const ParameterMap li = LayerParametersOf(layers, i);
        // The layer needs cleared images of its own: masking the shared ones would also weaken the
        // paint and height already beneath it.
        Image<T> layerPaint(paintLayer.format, R);
        layerPaint.Fill(T(0));
        Image<unsigned short> layerHeight(heightMap.format, R);
        layerHeight.Fill(0);

        ProgressRange strokeRange = piece(0.1, 0.3), edgeRange = piece(0.3, 0.7);
        DrawPaintPass(LayerStrokes(i), LayerEdgePaths(i),
                      RecipesOf(LayerPass(settings, li), *textures, seed), dabs, LookupsOf(i + 1),
                      layerPaint, layerHeight, scale, strokeReach, abort, strokeRange, edgeRange);

        const float photo = float(GetIntParameter(p, "PTet"_key)) * 0.01f;
        const float q = ClampUnit(GetFloatParameter(li, "BEpr"_key) * 0.01f);
        // With photo = 0.4, q = 0.5 gives 0.7 and q = -0.5 gives 0.2; the factor 0.25 below brings
        // this to the base pass's scale, where q = 0 gives the base weight.
        const float pi = q >= 0 ? photo + q * (1 - photo) : photo + q * photo;
        ProgressRange photoRange = piece(0.7, 0.8), paintMask = piece(0.8, 0.9),
                      heightMask = piece(0.9, 1.0);
        MultiplyBlendTexture(layerPaint, *blurred, tileRect, pi * 0.25f, abort, &photoRange, 0.2);
        MultiplyByMask(layerPaint, *mask, R, &abort, &paintMask);
        CompositePremultipliedOver(R, layerPaint, paintLayer);
        // The height goes through the same mask and the same compositing as the paint, so the
        // relief fades where the layer does.
        MultiplyByScaledMask(layerHeight, *mask, R, 1.0f, &abort, &heightMask);
        CompositePremultipliedOver(R, layerHeight, heightMap);
    }
    // Has to come after the last composite, which still expects premultiplied paint.
    paintLayer.Unpremultiply();
}

template <typename T, typename S>
void PaintStrokeRenderer<T, S>::PrepareTiles(const StyleSettings& settings, double inverseScale,
                                             const LayerSet& layers, PassPart part) {
    // The callback gets a null layer for the base pass and the layer's parameters for a mask
    // layer.
    PreparePasses(part, layers, WorkingToOutputScale(settings, inverseScale),
                  [&](const ParameterMap* layer) {
                      return RecipesOf(layer ? LayerPass(settings, *layer) : BasePass(settings),
                                       *textures, settings.seed);
                  });
}

template class PaintStrokeRenderer<unsigned char, unsigned char>;
template class PaintStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
