/*
 * Draws the placed dots into a tile's paint and height layers and blends the paint with a blurred
 * photograph. RenderTile handles the whole picture's strokes first, then gives BlendMaskLayers a
 * callback that draws a mask layer's strokes in the same way but without grain. PrepareTiles runs
 * during setup and fills the dabs and lookups that RenderTile later only reads. Both take their
 * recipes from RecipesOf with the same passes and seed, so a change to a pass reaches the prepared
 * dabs and the drawing together.
 */
#include "styles/pointillism/PointillismStrokeRenderer.h"

#include <algorithm>

#include "imageops/Lighting.h"
#include "imageops/MaskBlending.h"
#include "imageops/TextureApplication.h"
#include "strokes/CreatePaintOperations.h"
#include "styles/common/BlurredSource.h"
#include "styles/common/MediumLayers.h"

namespace pigmora {

namespace {

constexpr int kOperations = 20;

float ClampUnit(float v) {
    return std::clamp(v, -1.0f, 1.0f);
}

// Moves base towards 1 for a positive amount and towards 0 for a negative one: base 0.4 becomes
// 0.7 at 0.5 and 0.2 at -0.5. With base in 0..1 and the amount in -1..1 the result stays in 0..1.
float TowardsF(float base, float a) {
    return a >= 0.0f ? base + a * (1.0f - base) : base + a * base;
}

// What one drawing pass (the whole picture or one mask layer) draws with.
struct DotPass {
    float size = 0.0f;            // output pixels
    float thickness = 0.0f;       // 0..1
    float colorVariation = 0.0f;  // the dabs' grey mix range
};

DotPass BasePass(const StyleSettings& settings) {
    const ParameterMap& p = settings.parameters;
    return {settings.brushSize, float(GetIntParameter(p, "PTth"_key)) * 0.01f,
            float(GetIntParameter(p, "COcv"_key)) * 0.01f};
}

// Mask layer li's pass. Its size and colour variation are held to the sliders' range as the
// setup and the stroke margin hold them: a value from a setting file far beyond would ask for
// dabs thousands of pixels a side or greys far outside the dab's range.
DotPass LayerPass(const StyleSettings& settings, const ParameterMap& li) {
    const DotPass base = BasePass(settings);
    const float e = ClampUnit(GetFloatParameter(li, "BEsi"_key) * 0.01f);
    const float b = ClampUnit(GetFloatParameter(li, "BEbt"_key) * 0.01f);
    const float c = ClampUnit(GetFloatParameter(li, "BEcv"_key) * 0.01f);
    // The size factor runs from 0.5 to 1.5, as in PointillismLayerPlacement, so the drawn dabs
    // follow the placed dots: 'BEsi' 50 turns a brush size of 20 into 25. The colour variation is
    // halved after the effect, so a layer with neutral effects has half the base pass's range.
    return {std::max(settings.minBrushSize, (e * 0.5f + 1.0f) * settings.brushSize),
            TowardsF(base.thickness, b), TowardsF(base.colorVariation, c) * 0.5f};
}

// Dabs twice the dot size; the thickness deepens the paint and raises its height.
PassRecipes RecipesOf(const DotPass& pass, const TextureList& textures, int seed) {
    // A thickness of 0.5 passes 0.9 and 0.5: the first value never drops below 0.8 for a thickness
    // in 0..1, while the second goes down to 0.
    const double t = pass.thickness;
    return {PaintDabRecipes(kOperations, 2.0f * pass.size, 0.8 + t * 0.2, t, seed,
                            pass.colorVariation, textures.GetBrushTexture(0)->GetTextures(0)),
            {}};
}

// 'CVpa' 50 gives 0.1.
float GrainAmount(const ParameterMap& p) {
    return float(GetIntParameter(p, "CVpa"_key)) * 0.002f;
}

}  // namespace

// PointillismInputReach derives the tile's source margin from this same function, so the blur
// cannot outgrow the pixels provided for it. A brush size of 20 with blur factor 1 gives 6.
float PointillismPhotoSigma(const StyleSettings& settings) {
    return 0.3f * settings.brushSize * float(settings.blurFactor);
}

template <typename T, typename S>
void PointillismStrokeRenderer<T, S>::RenderTile(
    StageRunInfo<T>* info, const StyleSettings& settings, Image<T>& paintLayer,
    const Image<T>& source, const Rect& tileRect, const PointillismPipelineData<T>& data,
    Image<unsigned short>& heightMap, const SingleChannelImage<T>& paperTile,
    ProgressUpdateSink& progress) const {
    const LayerSet layers = data.layers;
    const Rect R = paintLayer.GetRect();
    // The paint layer carries one extra pixel on each side for the relief, so at 2 pixels or fewer
    // no tile pixel is left to paint.
    if (R.Width() <= 2 || R.Height() <= 2 || !textures)
        return;
    AbortTester& abort = *info->abortTester;
    const ParameterMap& p = settings.parameters;
    const int seed = settings.seed;
    const float scale = WorkingToOutputScale(settings, info->inverseScale);

    ProgressRange photoRange(&progress, 0.0, 0.1);
    // Made once and shared by the base pass and the mask layers. It may be null, and then the
    // photo blends are left out.
    const std::shared_ptr<Image<T>> photo =
        BlurredSourceRegion(source, tileRect, PointillismPhotoSigma(settings), abort, &photoRange);

    {
        ProgressRange dotRange(&progress, 0.1, 0.6);
        // The path range has no width, so drawing paths does not move the progress.
        ProgressRange drawRange(&dotRange, 0.0, 0.8), pathRange(&dotRange, 0.8, 0.8),
            grainRange(&dotRange, 0.8, 1.0);
        // Lookup 0 belongs to the whole picture; mask layer i uses i + 1.
        DrawPaintPass(strokes, edgePaths, RecipesOf(BasePass(settings), *textures, seed), dabs,
                      LookupsOf(0), paintLayer, heightMap, scale, strokeReach, abort, drawRange,
                      pathRange);
        // The grain goes in before the photo blend, which therefore acts on the grained paint.
        ApplyTextureGrain(paintLayer, paperTile, GrainAmount(p), seed, abort, &grainRange);
    }
    {
        ProgressRange blendRange(&progress, 0.6, 0.7);
        // 'PTet' 60 gives 0.15, and the amount never exceeds 0.25.
        const float x = std::clamp(float(GetIntParameter(p, "PTet"_key)) * 0.0025f, 0.0f, 1.0f);
        if (photo)
            MultiplyBlendTexture(paintLayer, *photo, tileRect, x, abort, &blendRange, 0.2);
    }

    ProgressRange layersRange(&progress, 0.7, 1.0);
    BlendMaskLayers<T>(data, layers, info->purpose, paintLayer, heightMap, 0.9, abort, layersRange,
                       [&](int i, const ParameterMap& li, Image<T>& layerPaint,
                           Image<unsigned short>& layerHeight, ProgressUpdateSink& share) {
                           ProgressRange drawRange(&share, 0.1, 0.3), pathRange(&share, 0.3, 0.3),
                               blendRange(&share, 0.7, 0.8);
                           DrawPaintPass(LayerStrokes(i), LayerEdgePaths(i),
                                         RecipesOf(LayerPass(settings, li), *textures, seed), dabs,
                                         LookupsOf(i + 1), layerPaint, layerHeight, scale,
                                         strokeReach, abort, drawRange, pathRange);
                           // The layer's dots take no grain.
                           const float q = ClampUnit(GetFloatParameter(li, "BEpr"_key) * 0.01f);
                           // The base pass's scale after the layer's shift: 'PTet' 60 with 'BEpr'
                           // 50 gives (0.6 + 0.5 * 0.4) * 0.25 = 0.2, and 'BEpr' 0 gives the base
                           // amount of 0.15.
                           const float photoAmount =
                               TowardsF(float(GetIntParameter(p, "PTet"_key)) * 0.01f, q) * 0.25f;
                           if (photo)
                               MultiplyBlendTexture(layerPaint, *photo, tileRect, photoAmount,
                                                    abort, &blendRange, 0.2);
                       });
    // Comes last, because the drawing and blending above work on premultiplied paint.
    paintLayer.Unpremultiply();
}

template <typename T, typename S>
void PointillismStrokeRenderer<T, S>::PrepareTiles(const StyleSettings& settings,
                                                   double inverseScale, const LayerSet& layers,
                                                   PassPart part) {
    // The callback gets null for the whole picture and the effect parameters for a mask layer. The
    // textures must be set before this call, as the recipes dereference them. Setup asks for the
    // dabs while the base dots are still being placed, and for the lookups only once the stroke
    // lists are complete and MeasureReach has run.
    PreparePasses(part, layers, WorkingToOutputScale(settings, inverseScale),
                  [&](const ParameterMap* layer) {
                      return RecipesOf(layer ? LayerPass(settings, *layer) : BasePass(settings),
                                       *textures, settings.seed);
                  });
}

// Both pixel depths keep unsigned char as the second type, matching the renderer that the pipeline
// data holds.
template class PointillismStrokeRenderer<unsigned char, unsigned char>;
template class PointillismStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
