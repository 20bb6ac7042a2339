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

constexpr int kOperations = 20;

float ClampUnit(float v) {
    return std::clamp(v, -1.0f, 1.0f);
}

template <typename T>
ColorOperationList<T> AsColorOperations(
    const std::vector<std::shared_ptr<PaintOperation<T>>>& ops) {
    return ColorOperationList<T>(ops.begin(), ops.end());
}

// What one drawing pass (the base layer or one mask layer) draws with.
struct PaintPass {
    float size = 0.0f;
    float thickness = 0.0f;
    float jitter = 0.0f;
    int group = 0;  // the brush texture group
};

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
    pass.size = std::max(settings.minBrushSize, (e + 1.0f) * settings.brushSize);
    pass.thickness = b >= 0 ? t + b * (1 - t) : t + b * t;
    pass.jitter = pass.thickness * 0.5f;
    pass.group = GetIntParameter(li, "BEbs"_key);
    return pass;
}

// The dabs of a pass: the quads' from the kind-0 brushes, the edge paths' from kind 1.
struct PassRecipes {
    std::vector<DabRecipe> quads, paths;
};

PassRecipes RecipesOf(const PaintPass& pass, const TextureList& textures, int seed) {
    const auto brush = textures.GetBrushTexture(pass.group);
    const float t = pass.thickness;
    return {PaintDabRecipes(kOperations, 2.0f * pass.size, t * 0.5 + 0.5, t * 0.4 + 0.6, seed,
                            pass.jitter, brush->GetTextures(0)),
            PaintDabRecipes(kOperations, pass.size, t * 0.4 + 0.6, t * 0.35 + 0.4, seed,
                            pass.jitter, brush->GetTextures(1))};
}

// One drawing pass of a layer: quads with the kind-0 brushes, then edge paths with kind 1. The
// pass's lookups (null when the setup made none) spare each tile the whole-list tests.
template <typename T>
void DrawPaintPass(const std::vector<StrokeRecord>& strokes, const std::vector<StrokePath>& paths,
                   const PassRecipes& recipes, const DabImageCache& dabs,
                   const PaintPassLookups* lookups, Image<T>& paint, Image<unsigned short>& height,
                   float scale, float reach, AbortTester& abort, ProgressUpdateSink& strokeProgress,
                   ProgressUpdateSink& edgeProgress) {
    std::vector<std::shared_ptr<PaintOperation<T>>> ops;
    BindDabOperations(paint, height, MakeDabImages(recipes.quads, &dabs), ops);
    RenderStrokeQuads(strokes, paint, height, QuadAnchorBounds(paint.GetRect(), reach, scale),
                      AsColorOperations(ops), scale, abort, strokeProgress,
                      lookups ? &lookups->strokes : nullptr);
    BindDabOperations(paint, height, MakeDabImages(recipes.paths, &dabs), ops);
    DrawStrokePathsWithProgress(paths, paint, AsColorOperations(ops), scale, abort, edgeProgress,
                                lookups ? lookups->paths.For(paths, scale) : nullptr);
}

}  // namespace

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
    const auto LookupsOf = [&](int pass) {
        return std::size_t(pass) < lookups.size() ? &lookups[std::size_t(pass)] : nullptr;
    };

    ProgressRange blurRange(&progress, 0.0, 0.1);
    const float sigma = (0.2f * bs) * float(settings.blurFactor);
    const std::shared_ptr<Image<T>> blurred =
        BlurredSourceRegion(source, tileRect, sigma, abort, &blurRange);

    const PaintPass base = BasePass(settings);
    {
        ProgressRange strokeRange(&progress, 0.1, 0.5);
        ProgressRange edgeRange(&progress, 0.5, 0.6);
        DrawPaintPass(strokes, edgePaths, RecipesOf(base, *textures, seed), dabs, LookupsOf(0),
                      paintLayer, heightMap, scale, strokeReach, abort, strokeRange, edgeRange);
    }
    {
        ProgressRange photoRange(&progress, 0.6, 0.7);
        const float x = std::clamp(float(GetIntParameter(p, "PTet"_key)) * 0.0025f, 0.0f, 1.0f);
        MultiplyBlendTexture(paintLayer, *blurred, tileRect, x, abort, &photoRange, 0.2);
    }

    const int n = layers.layerCount;
    for (int i = 0; i < n; ++i) {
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
        Image<T> layerPaint(paintLayer.format, R);
        layerPaint.Fill(T(0));
        Image<unsigned short> layerHeight(heightMap.format, R);
        layerHeight.Fill(0);

        const std::size_t index = std::size_t(i);
        static const std::vector<StrokeRecord> kNoStrokes;
        static const std::vector<StrokePath> kNoPaths;
        ProgressRange strokeRange = piece(0.1, 0.3), edgeRange = piece(0.3, 0.7);
        DrawPaintPass(index < layerStrokes.size() ? layerStrokes[index] : kNoStrokes,
                      index < layerEdgePaths.size() ? layerEdgePaths[index] : kNoPaths,
                      RecipesOf(LayerPass(settings, li), *textures, seed), dabs, LookupsOf(i + 1),
                      layerPaint, layerHeight, scale, strokeReach, abort, strokeRange, edgeRange);

        const float photo = float(GetIntParameter(p, "PTet"_key)) * 0.01f;
        const float q = ClampUnit(GetFloatParameter(li, "BEpr"_key) * 0.01f);
        const float pi = q >= 0 ? photo + q * (1 - photo) : photo + q * photo;
        ProgressRange photoRange = piece(0.7, 0.8), paintMask = piece(0.8, 0.9),
                      heightMask = piece(0.9, 1.0);
        MultiplyBlendTexture(layerPaint, *blurred, tileRect, pi * 0.25f, abort, &photoRange, 0.2);
        MultiplyByMask(layerPaint, *mask, R, &abort, &paintMask);
        CompositePremultipliedOver(R, layerPaint, paintLayer);
        MultiplyByScaledMask(layerHeight, *mask, R, 1.0f, &abort, &heightMask);
        CompositePremultipliedOver(R, layerHeight, heightMap);
    }
    paintLayer.Unpremultiply();
}

template <typename T, typename S>
void PaintStrokeRenderer<T, S>::PrepareTiles(const StyleSettings& settings, double inverseScale,
                                             const LayerSet& layers) {
    dabs.Clear();
    lookups.clear();
    if (!textures)
        return;
    const float scale = WorkingToOutputScale(settings, inverseScale);
    std::vector<DabRecipe> all;
    std::vector<PaintPassLookups> made(layerStrokes.size() + 1);
    struct Lists {
        std::size_t index;
        const std::vector<StrokeRecord>* strokes;
        const std::vector<StrokePath>* paths;
    };
    std::vector<Lists> passes;
    const auto add = [&](const PaintPass& pass, std::size_t index,
                         const std::vector<StrokeRecord>& list,
                         const std::vector<StrokePath>& paths) {
        PassRecipes r = RecipesOf(pass, *textures, settings.seed);
        all.insert(all.end(), r.quads.begin(), r.quads.end());
        all.insert(all.end(), r.paths.begin(), r.paths.end());
        passes.push_back({index, &list, &paths});
    };
    add(BasePass(settings), 0, strokes, edgePaths);
    static const std::vector<StrokePath> kNoPaths;
    for (int i = 0; i < layers.layerCount && std::size_t(i) < layerStrokes.size(); ++i)
        if (LayerIsDrawn(layers, i))
            add(LayerPass(settings, LayerParametersOf(layers, i)), std::size_t(i) + 1,
                layerStrokes[std::size_t(i)],
                std::size_t(i) < layerEdgePaths.size() ? layerEdgePaths[std::size_t(i)] : kNoPaths);
    // The dabs and each pass's lookups are made from separate lists into separate members.
    ParallelFor(int(passes.size()) + 1, [&](int job) {
        if (job == 0) {
            dabs.Hold(all);
            return;
        }
        const Lists& l = passes[std::size_t(job - 1)];
        made[l.index].strokes = StrokeAnchorIndex(*l.strokes);
        made[l.index].paths = StrokePathListBounds(*l.paths, scale);
    });
    lookups = std::move(made);
}

template class PaintStrokeRenderer<unsigned char, unsigned char>;
template class PaintStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
