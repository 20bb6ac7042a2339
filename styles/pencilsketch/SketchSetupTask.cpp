/*
 * Prepares the data a pencil sketch is drawn from: it analyses the tone of the source, generates
 * the stroke lists for the base drawing and for each drawn mask layer, and hands the finished
 * renderer to the pipeline data the tiles read. Small formulas turn style parameters into the edge
 * quantile, stroke length and layer shape the generators take. The base lists and the dabs are
 * made in parallel; the layers follow one after another, then the reach and the lookups, which
 * need the completed lists.
 */
#include "styles/pencilsketch/SketchSetupTask.h"

#include <algorithm>
#include <cmath>

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "imageops/ColorAdjuster.h"
#include "imageops/CopyAndGaussianBlur.h"
#include "imageops/EdgeDetector.h"
#include "imageops/GaussianBlur.h"
#include "imageops/Gradients.h"
#include "imageops/GrayConversion.h"
#include "imageops/Lighting.h"
#include "render/Media.h"
#include "render/RenderPipeline.h"
#include "strokes/GenerateToneStrokes.h"
#include "strokes/HatchStrokes.h"
#include "strokes/LineEdgeStrokes.h"
#include "strokes/StrokePathOrder.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/PaintingSetup.h"
#include "styles/common/StrokeBounds.h"
#include "styles/common/ToneAnalysis.h"
#include "styles/pencilsketch/PencilSketchPipelineData.h"
#include "styles/pencilsketch/PencilSketchStrokeRenderer.h"

namespace pigmora {

namespace {

constexpr ParameterKey kPencilSketch = "FiPS"_key;

// For each first number there are two files with second number 0 and one with 1. The table's
// length follows this array through std::size, but its group and kind counts are separate
// constants.
constexpr BrushTextureFile kPencilBrushFiles[] = {
    {0, 0, "PencilBrush1-00.png"}, {0, 0, "PencilBrush1-01.png"}, {0, 1, "PencilBrush1-10.png"},
    {1, 0, "PencilBrush2-00.png"}, {1, 0, "PencilBrush2-01.png"}, {1, 1, "PencilBrush2-10.png"},
    {2, 0, "PencilBrush3-00.png"}, {2, 0, "PencilBrush3-01.png"}, {2, 1, "PencilBrush3-10.png"},
    {3, 0, "PencilBrush4-00.png"}, {3, 0, "PencilBrush4-01.png"}, {3, 1, "PencilBrush4-10.png"},
};

}  // namespace

// The tile task calls this for each band, while the setup passes the same medium key to
// BeginPaintingSetup, so strokes and tiles work from settings of one medium.
template <typename T>
void InitSketchStyleSettings(StyleSettings& settings, const ParameterMap& parameters,
                             const StageRunInfo<T>* info, double inverseScale) {
    InitStyleSettings(kPencilSketch, settings, parameters, info->imageRect, inverseScale);
}

// Falls linearly as the squared curvature rises: 0.95 at 0, 0.90 at 0.5 and 0.85 at 1.
float SketchEdgeQuantile(const StyleSettings& settings) {
    return 0.95f + (0.85f - 0.95f) * settings.GetStrokeCurvatureSquared();
}

// Linear in the length parameter: 0 gives 0.4, 50 gives 1.2 and 100 gives 2. Base strokes and
// layer strokes both go through it, so equal lengths mean the same in either.
float SketchStrokeLength(int length) {
    return 2.0f * (0.2f + 0.008f * float(length));
}

// Derives a layer's shape from the base settings, reading the layer's offsets as percentages.
// Size, curvature and coverage offsets are held to -100..100 %: with a base size of 8, an offset
// of 50 gives 12, and -100 or less gives 0.
SketchLayerShape SketchLayerShapeOf(const StyleSettings& s, const ParameterMap& li) {
    const ParameterMap& p = s.parameters;
    SketchLayerShape shape;
    shape.size = s.workBrushSize *
                 (1.0f + std::clamp(GetFloatParameter(li, "BEsi"_key) * 0.01f, -1.0f, 1.0f));
    // The layer's length offset is not limited; the length that results is.
    shape.length = LayerStrokeLength(GetIntParameter(p, "PTma"_key) * 0.01,
                                     GetFloatParameter(li, "BEbl"_key) * 0.01);
    shape.curvature =
        float(AdjustTowards(s.GetStrokeCurvatureSquared(),
                            std::clamp(GetFloatParameter(li, "BEcu"_key) * 0.01, -1.0, 1.0)));
    shape.coverage = float(AdjustTowards(
        s.GetCoverage(), std::clamp(GetFloatParameter(li, "BEco"_key) * 0.01, -1.0, 1.0)));
    // The sum of layer and base angles loses its fraction towards zero before it is taken from 90:
    // 30.7 gives 60, and -30.7 gives 120.
    shape.direction =
        StrokeDirectionOf(90.0 - std::trunc(double(GetFloatParameter(li, "BEsd"_key)) +
                                            double(GetIntParameter(p, "PIsd"_key))));
    return shape;
}

template <typename T>
void SetupSketchRenderStageTask<T>::Run() {
    StageRunInfo<T>* info = this->runInfo;
    AbortTester& abort = *info->abortTester;
    auto* data = this->stage->pipeline->template DataAs<PencilSketchPipelineData<T>>();
    const ParameterMap& p = *info->parameters;
    StyleSettings s;
    SetupProgress progress(this->progress.get(), 0.4, 0.8);
    const BrushTextureTable table{kPencilBrushGroups, kPencilBrushKinds, kPencilBrushFiles,
                                  int(std::size(kPencilBrushFiles))};
    ToneAnalysis analysis;
    const AnalysisStep analyse = [&](const StyleSettings& settings, ProgressUpdateSink& sink) {
        AnalyseTone(*data->sourceImage, settings, SketchEdgeQuantile(settings), analysis, abort,
                    sink);
    };
    // Fills the settings as well as running the analysis, so neither may be read before this
    // returns true. On false nothing below runs and no new renderer is published.
    if (!BeginPaintingSetup<T>(kPencilSketch, table, analyse, *data, info, s, progress))
        return;
    // Built aside and published only when complete: no tile ever sees a half-made renderer.
    auto renderer = std::make_shared<PencilSketchStrokeRenderer<T, unsigned char>>();
    // Must be set before the parallel jobs start, because the dabs made in one of them need the
    // textures.
    renderer->textures = data->brushTextures;

    const StrokeImageSet guides = analysis.Guides();
    const float w = s.workBrushSize;
    const int seed = s.seed;
    const float cov = s.GetCoverage();
    const float c2 = s.GetStrokeCurvatureSquared();
    const DoublePoint dir = s.GetStrokeDirection();
    // The minimum brush size converted from image to working pixels: 4 in an image 2000 wide
    // becomes 1 at a working width of 500.
    const float m =
        float(double(s.minBrushSize) * double(s.workRect.Width()) / double(s.imageRect.Width()));
    const int ptma = GetIntParameter(p, "PTma"_key);
    const float L = SketchStrokeLength(ptma);
    {
        ProgressRange S1(&progress.base, 0.0, 0.2), S2(&progress.base, 0.2, 0.4),
            S3(&progress.base, 0.4, 0.7), S4(&progress.base, 0.7, 1.0);
        CallingThreadProgress edgeProgress(&S1), hatchProgress(&S2), crossProgress(&S3),
            toneProgress(&S4);
        // Each generator reads the same analysis and fills its own list; the dabs, which need
        // none of the lists, are made beside them on the threads the hatching leaves idle.
        ParallelFor(5, [&](int job) {
            // Each job writes only its own members of the renderer, so they need no lock. They use
            // locals of Run by reference, and the code after the loop relies on all of them having
            // finished.
            switch (job) {
                case 0: {
                    SingleEdgeStrokes<unsigned char> edges(
                        analysis.edges.get(), analysis.tone.get(), analysis.blurred.get(), 1.0);
                    edges.TraceEdgeCurves(renderer->edgePaths, w, abort, &edgeProgress, 3.0f, 2);
                    // Shuffling needs the complete list, so it stays in the job that traces it;
                    // the seed decides the order.
                    ShuffleStrokePaths(renderer->edgePaths.begin(), renderer->edgePaths.end(),
                                       seed);
                    return;
                }
                case 1:
                    GenerateHatchStrokes(renderer->hatchPaths, w, abort, guides, seed,
                                         0.8f + (0.9f - 0.8f) * cov, 0.03 - 0.03 * double(cov), dir,
                                         c2, m, L, hatchProgress);
                    return;
                case 2:
                    // The base direction turned by a right angle, (1, 0) becoming (0, 1), makes
                    // these strokes cross the hatching. Both coverage-driven values grow from 0
                    // and 0.1 at no coverage to 0.5 and 0.7 at full coverage.
                    GenerateCrossHatchStrokes(renderer->crossHatchPaths, w, abort, guides, seed,
                                              0.5 * double(cov), 0.1f + (0.7f - 0.1f) * cov,
                                              DoublePoint{-dir.y, dir.x}, c2, m, L, crossProgress);
                    return;
                case 4:
                    renderer->PrepareDabs(s, data->layers);
                    return;
                // Job 3, the tone strokes, generated at twice the brush size of the hatching.
                default:
                    GenerateToneStrokes(renderer->toneStrokes, 2.0f * w, abort, guides, seed, cov,
                                        0.6f + (0.8f - 0.6f) * cov, m, L, dir, c2, toneProgress);
            }
        });
    }

    const LayerSet& layers = data->layers;
    const int n = layers.layerCount;
    // Sized for every layer, drawn or not, so index i stays layer i; skipped layers keep empty
    // lists. A negative count must become 0 before the cast to an unsigned size.
    renderer->layerToneStrokes.resize(std::size_t(std::max(n, 0)));
    renderer->layerHatchPaths.resize(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        // Each layer gets an equal share of the progress, halved between tone and hatching: layer
        // 1 of 4 runs from 0.25 to 0.375, then to 0.5.
        const double lo = std::clamp(double(i) / n, 0.0, 1.0);
        const double hi = std::clamp(std::min(1.0, lo + 1.0 / n), 0.0, 1.0);
        ProgressRange toneRange(&progress.layers, lo, lo + (hi - lo) * 0.5),
            hatchRange(&progress.layers, lo + (hi - lo) * 0.5, hi);
        if (!LayerIsDrawn(layers, i))
            continue;
        const SketchLayerShape shape = SketchLayerShapeOf(s, LayerParametersOf(layers, i));
        const float length = SketchStrokeLength(shape.length);
        GenerateToneStrokes(renderer->layerToneStrokes[std::size_t(i)], 2.0f * shape.size, abort,
                            guides, seed, shape.coverage, 0.6 + 0.2 * double(shape.coverage), m,
                            length, shape.direction, shape.curvature, toneRange);
        GenerateHatchStrokes(renderer->layerHatchPaths[std::size_t(i)], shape.size, abort, guides,
                             seed, 0.8f + (0.9f - 0.8f) * shape.coverage,
                             0.03 - 0.03 * double(shape.coverage), shape.direction, shape.curvature,
                             m, length, hatchRange);
    }
    // Taken over the base and all layer lists, so it has to wait until the last one is generated.
    renderer->strokeReach = StrokeReach(renderer->toneStrokes);
    for (const auto& list : renderer->layerToneStrokes)
        renderer->strokeReach = std::max(renderer->strokeReach, StrokeReach(list));
    renderer->PrepareLookups(s, info->inverseScale, layers);
    // An abort thrown during generation skips both this and the parameter record, so the
    // parameters are stored only once their renderer is in place.
    data->strokeRenderer = renderer;
    data->setupParameters.Store(p, info->inverseScale);
}

// The definition is in this source file while the tile task calls it from another, so both channel
// types must be instantiated here to link.
template void InitSketchStyleSettings(StyleSettings&, const ParameterMap&,
                                      const StageRunInfo<unsigned char>*, double);
template void InitSketchStyleSettings(StyleSettings&, const ParameterMap&,
                                      const StageRunInfo<unsigned short>*, double);
template class SetupSketchRenderStageTask<unsigned char>;
template class SetupSketchRenderStageTask<unsigned short>;

}  // namespace pigmora
