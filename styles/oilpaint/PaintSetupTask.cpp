#include "styles/oilpaint/PaintSetupTask.h"

#include <cmath>

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "imageops/Lighting.h"
#include "render/Media.h"
#include "render/RenderPipeline.h"
#include "strokes/PaintEdgeStrokes.h"
#include "strokes/StrokePlacement.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/MediumSetup.h"
#include "styles/common/PaintingSetup.h"
#include "styles/common/StrokeBounds.h"
#include "styles/oilpaint/PaintPipelineData.h"
#include "styles/oilpaint/PaintStrokeRenderer.h"

namespace pigmora {

namespace {

constexpr ParameterKey kOilPaint = "FiOP"_key;

constexpr BrushTextureFile kPaintBrushFiles[] = {
    {0, 0, "PaintBrush1-00.png"}, {0, 0, "PaintBrush1-01.png"}, {0, 0, "PaintBrush1-02.png"},
    {0, 0, "PaintBrush1-03.png"}, {0, 1, "PaintBrush1-10.png"}, {1, 0, "PaintBrush2-00.png"},
    {1, 0, "PaintBrush2-01.png"}, {1, 1, "PaintBrush2-10.png"}, {2, 0, "PaintBrush3-00.png"},
    {2, 0, "PaintBrush3-01.png"}, {2, 1, "PaintBrush3-10.png"}, {3, 0, "PaintBrush4-00.png"},
    {3, 0, "PaintBrush4-01.png"}, {3, 0, "PaintBrush4-02.png"}, {3, 0, "PaintBrush4-03.png"},
    {3, 1, "PaintBrush1-10.png"},
};

// The edge strokes of a layer: the base numbers, the layer's colour variation and width.
void TraceEdges(const AnalysisImages& a, double lengthFactor, double brushFactor,
                float colorVariation, int seed, float width, std::vector<StrokePath>& out,
                AbortTester& abort, ProgressUpdateSink& progress) {
    PaintEdgeStrokes<unsigned char> edges(a.working.get(), a.luminance.get(), a.edges.get(),
                                          a.strength.get(), 0.05, 0.5, 0.0, lengthFactor,
                                          brushFactor, 0.75, colorVariation, seed);
    edges.TraceEdgeCurves(out, width, abort, &progress, 4.0f, 2);
}

// The working source blurred by the brush size, the edge threshold over 90 % of the gradient
// magnitudes, the structure tensor from the working source.
AnalysisOptions AnalysisOptionsOf(const StyleSettings& s) {
    return {s.workBrushSize * float(s.blurFactor), 0.9f, false};
}

}  // namespace

template <typename T>
void SetupPaintRenderStageTask<T>::Run() {
    StageRunInfo<T>* info = this->runInfo;
    AbortTester& abort = *info->abortTester;
    auto* data = this->stage->pipeline->template DataAs<PaintPipelineData<T>>();
    const ParameterMap& p = *info->parameters;
    StyleSettings s;
    SetupProgress progress(this->progress.get());
    const BrushTextureTable table{kPaintBrushGroups, kPaintBrushKinds, kPaintBrushFiles,
                                  int(std::size(kPaintBrushFiles))};
    if (!BeginPaintingSetup(kOilPaint, table, AnalysisOptionsOf, *data, info, s, progress))
        return;
    auto renderer = std::make_shared<PaintStrokeRenderer<T, unsigned char>>();
    data->strokeRenderer = renderer;
    renderer->textures = data->brushTextures;

    const StrokeImageSet guides = data->analysis.Guides();
    const int ptma = GetIntParameter(p, "PTma"_key);
    const float lengthFactorSingle = (float(ptma) * 0.009f + 0.1f) * 3.0f;
    const double lengthFactorDouble = double(float(ptma) * 0.009f + 0.1f) * 3.0;
    const double brushFactor = 0.8 - 0.2 * double(s.brushSizeFraction);
    const float colorVariation = s.GetColorVariation() * 0.75f;
    const float minimumWorking =
        5.0f / float(double(s.imageRect.Width()) / double(s.workRect.Width()));
    const float edgeWidth = s.workBrushSize * 0.7f;
    const double density = double(0.9f);

    {
        // The edges and the placed strokes read the same analysis and fill their own lists.
        ProgressRange edgeRange(&progress.base, 0.0, 0.5), strokeRange(&progress.base, 0.5, 1.0);
        CallingThreadProgress edgeProgress(&edgeRange), strokeProgress(&strokeRange);
        ParallelFor(2, [&](int i) {
            if (i == 0)
                TraceEdges(data->analysis, lengthFactorDouble, brushFactor, colorVariation, s.seed,
                           edgeWidth, renderer->edgePaths, abort, edgeProgress);
            else
                PlaceStrokes(renderer->strokes, s.workBrushSize, abort, guides, s.seed, density,
                             minimumWorking, lengthFactorSingle, colorVariation, strokeProgress);
        });
    }

    const LayerSet& layers = data->layers;
    const int n = layers.layerCount;
    renderer->layerStrokes.resize(std::size_t(std::max(n, 0)));
    renderer->layerEdgePaths.resize(std::size_t(std::max(n, 0)));
    const float c = float(GetIntParameter(s.parameters, "COcv"_key)) * 0.01f;
    const double m = ptma * 0.01;
    for (int i = 0; i < n; ++i) {
        const double lo = double(float(i) / float(n)), hi = double(float(i + 1) / float(n));
        ProgressRange strokeRange(&progress.layers, lo, lo + (hi - lo) * 0.5),
            edgeRange(&progress.layers, lo + (hi - lo) * 0.5, hi);
        if (!LayerIsDrawn(layers, i))
            continue;
        const ParameterMap li = LayerParametersOf(layers, i);
        const float e = GetFloatParameter(li, "BEsi"_key);
        const float v = GetFloatParameter(li, "BEcv"_key);
        const int k = GetIntParameter(li, "BEbl"_key);
        const float b = v * 0.01f;
        const float cv = (b >= 0 ? c + b * (1 - c) : c + b * c) * 0.75f;
        const int L = LayerStrokeLength(m, k * 0.01);
        const float layerLength = (float(L) * 0.009f + 0.1f) * 3.0f;
        const float sizeFactor = e * 0.01f + 1.0f;
        PlaceStrokes(renderer->layerStrokes[std::size_t(i)], s.workBrushSize * sizeFactor, abort,
                     guides, s.seed, density, minimumWorking, layerLength, cv, strokeRange);
        TraceEdges(data->analysis, lengthFactorDouble, brushFactor, cv * 0.5f, s.seed,
                   sizeFactor * edgeWidth, renderer->layerEdgePaths[std::size_t(i)], abort,
                   edgeRange);
    }
    renderer->PrepareTiles(s, info->inverseScale, layers);
    renderer->MeasureReach();
    data->setupParameters.Store(p, info->inverseScale);
}

template class SetupPaintRenderStageTask<unsigned char>;
template class SetupPaintRenderStageTask<unsigned short>;

}  // namespace pigmora
