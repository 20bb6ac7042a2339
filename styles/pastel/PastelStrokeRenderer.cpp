/*
 * Draws the chalk of one tile from strokes placed beforehand. The settings become a small pass
 * description (size, thickness, texture group), and RecipesOf turns that into dab recipes.
 * PrepareTiles and RenderTile both go through these functions, so the dabs made at setup are the
 * ones a tile asks for. RenderTile draws the base strokes, applies grain and photograph, then has
 * each mask layer drawn the same way and blended in, and ends by making the paint straight.
 */
#include "styles/pastel/PastelStrokeRenderer.h"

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

// What one drawing pass (the base layer or one mask layer) draws with.
struct ChalkPass {
    float size = 0.0f;       // output pixels
    double thickness = 0.0;  // 0..1
    int group = 0;           // the brush texture group
};

// 'PTth' 50 becomes thickness 0.5. The size is already in output pixels, while the setup places
// strokes with the working brush size.
ChalkPass BasePass(const StyleSettings& settings) {
    return {settings.brushSize,
            double(float(GetIntParameter(settings.parameters, "PTth"_key)) * 0.01f),
            GetIntParameter(settings.parameters, "PTbp"_key)};
}

// Mask layer li's pass. 'BEsi' is held to -100..100 as the setup and the stroke margin hold
// it: a value far beyond would ask for dabs of tens of thousands of pixels a side.
ChalkPass LayerPass(const StyleSettings& settings, const ParameterMap& li) {
    const ChalkPass base = BasePass(settings);
    const float e = ClampUnit(GetFloatParameter(li, "BEsi"_key) * 0.01f);
    const float b = ClampUnit(GetFloatParameter(li, "BEbt"_key) * 0.01f);
    // With 'BEsi' at -100 the product is 0, so the minimum brush size takes over. Size and
    // thickness are offsets from the base pass, but the texture group is the layer's own and
    // replaces the base's.
    return {std::max(settings.minBrushSize, (e + 1.0f) * settings.brushSize),
            AdjustTowards(base.thickness, b), GetIntParameter(li, "BEbs"_key)};
}

// Chalk sticks twice the brush size wide for the quads and the edge strokes alike; the
// thickness deepens the colour, the heights are fixed.
PassRecipes RecipesOf(const ChalkPass& pass, const TextureList& textures, int seed) {
    const auto brush = textures.GetBrushTexture(pass.group);
    const double t = pass.thickness;
    // The first list serves the stroke quads with the kind 0 textures, the second the edge strokes
    // with kind 1. At brush size 10 and thickness 0.5 the dabs are 20 wide, with strength 0.7 for
    // the quads and 0.55 for the edges.
    return {PaintDabRecipes(kOperations, 2.0f * pass.size, 0.5 + 0.4 * t, 0.7, seed, 0.2f,
                            brush->GetTextures(0)),
            PaintDabRecipes(kOperations, 2.0f * pass.size, 0.4 + (0.7 - 0.4) * t, 0.9, seed, 0.2f,
                            brush->GetTextures(1))};
}

// 'CVpa' 100 gives 0.3. The base paint and every mask layer use the same amount.
float GrainAmount(const ParameterMap& p) {
    return float(GetIntParameter(p, "CVpa"_key)) * 0.003f;
}

}  // namespace

template <typename T, typename S>
void PastelStrokeRenderer<T, S>::RenderTile(StageRunInfo<T>* info, const StyleSettings& settings,
                                            Image<T>& paintLayer, const Image<T>& source,
                                            const Rect& tileRect, const PastelPipelineData<T>& data,
                                            Image<unsigned short>& heightMap,
                                            const SingleChannelImage<T>& paperTile,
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
    const float sigma = 0.4f * bs * float(settings.blurFactor);
    // The blurred photograph covers the tile itself and not the margin of the paint layer. Both
    // blends below test the pointer, and without an image they are skipped.
    const std::shared_ptr<Image<T>> blurred =
        BlurredSourceRegion(source, tileRect, sigma, abort, &blurRange);

    {
        ProgressRange baseRange(&progress, 0.1, 0.6);
        ProgressRange strokeRange(&baseRange, 0.0, 0.8), edgeRange(&baseRange, 0.8, 1.0);
        // Lookup 0 belongs to the base pass and lookup i + 1 to mask layer i; a shift here would
        // pair strokes with another list's lookup.
        DrawPaintPass(strokes, edgePaths, RecipesOf(BasePass(settings), *textures, seed), dabs,
                      LookupsOf(0), paintLayer, heightMap, scale, strokeReach, abort, strokeRange,
                      edgeRange);
    }
    {
        ProgressRange grainRange(&progress, 0.6, 0.7);
        ApplyTextureGrain(paintLayer, paperTile, GrainAmount(p), seed, abort, &grainRange);
        // 'PTet' 50 gives 0.15 and 100 gives 0.3, so the photograph never takes over the chalk's
        // colour completely.
        const float x = std::clamp(float(GetIntParameter(p, "PTet"_key)) * 0.003f, 0.0f, 1.0f);
        if (blurred)
            MultiplyBlendTexture(paintLayer, *blurred, tileRect, x, abort, &grainRange, 0.2);
    }

    // The callback draws one layer into images of its own. Grain and photograph are applied there,
    // before the blend, so a layer's photorealism does not touch the base paint.
    ProgressRange layersRange(&progress, 0.7, 1.0);
    BlendMaskLayers<T>(
        data, layers, info->purpose, paintLayer, heightMap, 0.9, abort, layersRange,
        [&](int i, const ParameterMap& li, Image<T>& layerPaint, Image<unsigned short>& layerHeight,
            ProgressUpdateSink& share) {
            // The ranges use 0.1 to 0.9 of the layer's share and leave both ends to
            // BlendMaskLayers.
            ProgressRange strokeRange(&share, 0.1, 0.3), edgeRange(&share, 0.3, 0.7);
            DrawPaintPass(LayerStrokes(i), LayerEdgePaths(i),
                          RecipesOf(LayerPass(settings, li), *textures, seed), dabs,
                          LookupsOf(i + 1), layerPaint, layerHeight, scale, strokeReach, abort,
                          strokeRange, edgeRange);
            ProgressRange grainRange(&share, 0.7, 0.8), photoRange(&share, 0.8, 0.9);
            ApplyTextureGrain(layerPaint, paperTile, GrainAmount(p), seed, abort, &grainRange);
            const float q = ClampUnit(GetFloatParameter(li, "BEpr"_key) * 0.01f);
            // The layer's offset acts on the plain 0..1 value; the factor 0.3 follows in the
            // blend, matching the base's 0.003 per unit of 'PTet'.
            const float photo = float(AdjustTowards(GetIntParameter(p, "PTet"_key) * 0.01, q));
            if (blurred)
                MultiplyBlendTexture(layerPaint, *blurred, tileRect, photo * 0.3f, abort,
                                     &photoRange, 0.2);
        });
    // This stays last because the strokes and layers above are composited with premultiplied
    // colours.
    paintLayer.Unpremultiply();
}

template <typename T, typename S>
void PastelStrokeRenderer<T, S>::PrepareTiles(const StyleSettings& settings, double inverseScale,
                                              const LayerSet& layers, PassPart part) {
    // The callback gets null for the base pass and the layer's parameters otherwise. It must
    // choose the same pass and seed as RenderTile, or the prepared dabs would not fit the recipes
    // the tiles ask for.
    PreparePasses(part, layers, WorkingToOutputScale(settings, inverseScale),
                  [&](const ParameterMap* layer) {
                      return RecipesOf(layer ? LayerPass(settings, *layer) : BasePass(settings),
                                       *textures, settings.seed);
                  });
}

// Both pipelines use 8-bit stroke colours, so only the channel type varies.
template class PastelStrokeRenderer<unsigned char, unsigned char>;
template class PastelStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
