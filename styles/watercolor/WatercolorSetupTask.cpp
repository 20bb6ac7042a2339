/*
 * Prepares what the tiles of a watercolor picture are painted from: the stroke and edge paths of
 * the base painting and of each drawn layer, and the dabs. Run first lets the common painting
 * setup load and analyse the source, then turns the settings into list shapes with
 * WatercolorShapeOf and fills a new renderer from them. Base lists and dabs are made in parallel,
 * layers one after another. The renderer reaches the pipeline data only at the end, followed by
 * the parameters it was built for.
 */
#include "styles/watercolor/WatercolorSetupTask.h"

#include <algorithm>
#include <cmath>

#include "image/ParallelFor.h"
#include "imageops/Lighting.h"
#include "render/RenderPipeline.h"
#include "strokes/PaintEdgeStrokes.h"
#include "strokes/StrokePathOrder.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/PaintingSetup.h"
#include "styles/watercolor/WatercolorPipelineData.h"
#include "styles/watercolor/WatercolorStrokeRenderer.h"

namespace pigmora {

namespace {

constexpr ParameterKey kWatercolor = "FiWA"_key;

// Run takes the row count with std::size, so a row can be added here alone as long as its two
// indices stay within the group and kind tables.
constexpr BrushTextureFile kWatercolorBrushFiles[] = {
    {0, 0, "WatercolorBrush1-00.png"}, {0, 0, "WatercolorBrush1-01.png"},
    {0, 0, "WatercolorBrush1-02.png"}, {0, 1, "WatercolorBrush1-10.png"},
    {1, 0, "WatercolorBrush2-00.png"}, {1, 0, "WatercolorBrush2-01.png"},
    {1, 0, "WatercolorBrush2-02.png"}, {1, 1, "WatercolorBrush2-10.png"},
    {2, 0, "WatercolorBrush3-00.png"}, {2, 0, "WatercolorBrush3-01.png"},
    {2, 1, "WatercolorBrush3-10.png"}, {3, 0, "WatercolorBrush4-00.png"},
    {3, 0, "WatercolorBrush4-01.png"}, {3, 0, "WatercolorBrush4-02.png"},
    {3, 1, "WatercolorBrush4-10.png"},
};

// The working image blurred by 0.2 brush sizes (the product in double), edges over 85 % of the
// colour gradient's magnitudes, the structure tensor of the unblurred source.
AnalysisOptions AnalysisOptionsOf(const StyleSettings& s) {
    AnalysisOptions o;
    o.sigma = float(double(s.workBrushSize) * s.blurFactor);
    o.edgeFraction = 0.85f;
    o.tensorFromWorking = false;
    return o;
}

void TraceWatercolorEdges(const AnalysisImages& a, const StyleSettings& s,
                          const WatercolorListShape& shape, std::vector<StrokePath>& out,
                          AbortTester& abort, ProgressUpdateSink& progress) {
    // Falls linearly from 0.8 at a brush size fraction of 0 to 0.6 at 1; a fraction of 0.5 gives
    // 0.7.
    const double edgeValue = 0.8 + (0.6 - 0.8) * double(s.brushSizeFraction);
    PaintEdgeStrokes<unsigned char> edges(a.working.get(), a.luminance.get(), a.edges.get(),
                                          a.strength.get(), 0.1, 0.5, 1.0, shape.edgeLength,
                                          edgeValue, 0.75, shape.edgeColorVariation, s.seed);
    edges.TraceEdgeCurves(out, shape.edgeWidth, abort, &progress, 4.0f, 2);
}

}  // namespace

int WatercolorLayerLength(int strokeLength, int layerLength) {
    const float q = float(strokeLength) * 0.01f;
    const float f = float(layerLength) * 0.01f;
    // A positive layer value moves the length towards 100 by that share of the room left, a
    // negative one towards 0 by that share of the length itself. From a stroke length of 50, +20
    // gives 0.5 + 0.2 * 0.5 = 60 %, and -20 gives 40 %.
    const float r = q + f * (layerLength < 0 ? q : 1.0f - q);
    const float l = std::floor(r * 100.0f + 0.5f);
    if (!(l > 0.0f))
        return 0;
    return l >= 100.0f ? 100 : int(l);
}

// A null layer gives the shape of the base strokes; otherwise the layer's values modify the
// picture's settings, and edges and paint of that layer share one colour variation.
WatercolorListShape WatercolorShapeOf(const StyleSettings& s, const ParameterMap* layer,
                                      float minimumSize) {
    const ParameterMap& p = s.parameters;
    const int ptma = GetIntParameter(p, "PTma"_key);
    WatercolorListShape shape;
    WatercolorPlacement& paint = shape.paint;
    paint.minimumSize = minimumSize;
    paint.colorTolerance = 0.05f;
    const float edgeBase = s.workBrushSize * 0.7f;
    if (!layer) {
        paint.size = s.workBrushSize;
        paint.coverage = s.GetCoverage();
        // A stroke length of 0 gives a factor of 0.75 and 100 gives 3; the edges below vary far
        // less, from 2.25 to 3.
        paint.lengthFactor = 3.0f * (0.25f + 0.0075f * float(ptma));
        paint.colorVariation = s.GetColorVariation();
        shape.edgeLength = double(3.0f * (0.75f + 0.25f * float(ptma) * 0.01f));
        shape.edgeColorVariation = s.GetColorVariation() * 0.6f;
        shape.edgeWidth = edgeBase;
    } else {
        const ParameterMap& li = *layer;
        // A relative size in percent: 0 keeps the brush, 50 makes it 1.5 times as large. With a
        // working brush of 20 that means paint of size 30 and edges 21 wide.
        const float size = GetFloatParameter(li, "BEsi"_key) * 0.01f + 1.0f;
        const int length = WatercolorLayerLength(ptma, GetIntParameter(li, "BEbl"_key));
        // The 0.6 applies to the paint as well here, whereas the base paint takes the full
        // variation and only its edges are reduced.
        const float variation =
            float(AdjustTowards(double(s.GetColorVariation()),
                                double(GetFloatParameter(li, "BEcv"_key) * 0.01f))) *
            0.6f;
        paint.size = s.workBrushSize * size;
        paint.coverage = float(AdjustTowards(double(s.GetCoverage()),
                                             double(GetFloatParameter(li, "BEco"_key) * 0.01f)));
        paint.lengthFactor = 3.0f * (0.25f + 0.0075f * float(length));
        paint.colorVariation = variation;
        shape.edgeLength = double(3.0f * (0.75f + 0.25f * float(length) * 0.01f));
        shape.edgeColorVariation = variation;
        shape.edgeWidth = size * edgeBase;
    }
    // Denser coverage sets strokes closer: 0.3 at coverage 0, 0.25 at 0.5, 0.2 at 1. It must
    // follow both branches, which set the coverage.
    paint.spacingFactor = double(0.3f + (0.2f - 0.3f) * paint.coverage);
    return shape;
}

template <typename T>
void SetupWatercolorRenderStageTask<T>::Run() {
    StageRunInfo<T>* info = this->runInfo;
    AbortTester& abort = *info->abortTester;
    auto* data = this->stage->pipeline->template DataAs<WatercolorPipelineData<T>>();
    const ParameterMap& p = *info->parameters;
    StyleSettings s;
    SetupProgress progress(this->progress.get());
    const BrushTextureTable table{kWatercolorBrushGroups, kWatercolorBrushKinds,
                                  kWatercolorBrushFiles, int(std::size(kWatercolorBrushFiles))};
    if (!BeginPaintingSetup(kWatercolor, table, AnalysisOptionsOf, *data, info, s, progress))
        return;
    // Built aside and published only when complete: no tile ever sees a half-made renderer.
    auto renderer = std::make_shared<WatercolorStrokeRenderer<T, unsigned char>>();
    renderer->textures = data->brushTextures;

    const AnalysisImages& analysis = data->analysis;
    // Converts the minimum from image to working pixels: with an image 4000 wide worked on at
    // 1000, a minimum of 8 becomes 2.
    const float minimumSize =
        s.minBrushSize / (float(s.imageRect.Width()) / float(s.workRect.Width()));
    const LayerSet& layers = data->layers;
    // A negative count must become 0 before the casts below, which would turn it into a huge size.
    const int n = std::max(layers.layerCount, 0);
    // Each layer gets a slot, drawn or not, so that index i means the same layer in these lists as
    // in the layer set.
    renderer->layerStrokes.resize(std::size_t(n));
    renderer->layerEdgePaths.resize(std::size_t(n));
    {
        const WatercolorListShape base = WatercolorShapeOf(s, nullptr, minimumSize);
        ProgressRange edgeRange(&progress.base, 0.0, 0.5), strokeRange(&progress.base, 0.5, 1.0);
        CallingThreadProgress edgeProgress(&edgeRange), strokeProgress(&strokeRange);
        // The edges and the paint strokes read the same analysis and fill their own lists; the
        // dabs need none of them, and fill the threads the edge tracing leaves idle.
        ParallelFor(3, [&](int job) {
            if (job == 0) {
                TraceWatercolorEdges(analysis, s, base, renderer->edgePaths, abort, edgeProgress);
                // Sorting belongs in the same job as the tracing, because it needs the finished
                // list.
                SortStrokePathsByPointCount(renderer->edgePaths);
            } else if (job == 1) {
                PlaceWatercolorStrokePaths(renderer->strokes, base.paint, analysis, s,
                                           strokeProgress, abort);
            } else {
                renderer->PrepareDabs(s, layers);
            }
        });
    }

    for (int i = 0; i < n; ++i) {
        // An abort leaves by exception before anything is published below, and the half-filled
        // renderer goes with its local pointer.
        abort.ThrowIfAborted();
        // Each layer owns an equal share of the progress, strokes first and edges second: layer 1
        // of 4 spans 0.25 to 0.5, split at 0.375.
        const double lo = double(float(i) / float(n)), hi = double(float(i + 1) / float(n));
        ProgressRange strokeRange(&progress.layers, lo, lo + (hi - lo) * 0.5),
            edgeRange(&progress.layers, lo + (hi - lo) * 0.5, hi);
        if (!LayerIsDrawn(layers, i))
            continue;
        const ParameterMap li = LayerParametersOf(layers, i);
        const WatercolorListShape shape = WatercolorShapeOf(s, &li, minimumSize);
        PlaceWatercolorStrokePaths(renderer->layerStrokes[std::size_t(i)], shape.paint, analysis, s,
                                   strokeRange, abort);
        TraceWatercolorEdges(analysis, s, shape, renderer->layerEdgePaths[std::size_t(i)], abort,
                             edgeRange);
    }
    // Comes after the loop because the stroke and edge lists of all drawn layers must be complete
    // by then.
    renderer->PrepareBounds(s, info->inverseScale, layers);
    data->strokeRenderer = renderer;
    // Stored last, so that an abort or failure while the lists are being built never records these
    // parameters for a renderer that was not published.
    data->setupParameters.Store(p, info->inverseScale);
}

template class SetupWatercolorRenderStageTask<unsigned char>;
template class SetupWatercolorRenderStageTask<unsigned short>;

}  // namespace pigmora
