/*
 * Turns the analysed working source into what the impasto tile tasks draw from: a new stroke
 * renderer holding the stroke lists of the base layer and of the drawn mask layers.
 * BeginPaintingSetup fills the settings and decides whether there is work left; PlaceLayer then
 * fills one layer's three lists side by side from the shared analysis. The dab cache is made
 * beside the base strokes, while pickups and lookups wait until the lists of all layers are
 * finished, since both read them. The parameter snapshot is stored as the last step, so a run
 * ended by an exception does not record its parameters.
 */
#include "styles/impasto/ImpastoSetupTask.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "imageops/Lighting.h"
#include "render/Media.h"
#include "render/RenderPipeline.h"
#include "strokes/ImpastoStrokes.h"
#include "strokes/PaintEdgeStrokes.h"
#include "strokes/StrokePlacement.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/MediumSetup.h"
#include "styles/common/PaintingSetup.h"
#include "styles/common/PaintingTile.h"
#include "styles/impasto/ImpastoPipelineData.h"
#include "styles/impasto/ImpastoStrokeRenderer.h"

namespace pigmora {

namespace {

constexpr ParameterKey kImpasto = "FiIM"_key;

// Each entry is group, kind, file, with both numbers counted from 0 although the file names count
// groups from 1. Entries that share group and kind are variants: group 0 has three textures for
// kind 1, the other groups two. RecipesOf asks for kind 0 for dabs, 1 for impasto strokes and 2
// for edge strokes.
constexpr BrushTextureFile kImpastoBrushFiles[] = {
    {0, 0, "ImpastoBrush1-00.png"}, {0, 1, "ImpastoBrush1-10.png"}, {0, 1, "ImpastoBrush1-11.png"},
    {0, 1, "ImpastoBrush1-12.png"}, {0, 2, "ImpastoBrush1-20.png"}, {1, 0, "ImpastoBrush2-00.png"},
    {1, 1, "ImpastoBrush2-10.png"}, {1, 1, "ImpastoBrush2-11.png"}, {1, 2, "ImpastoBrush2-20.png"},
    {2, 0, "ImpastoBrush3-00.png"}, {2, 1, "ImpastoBrush3-10.png"}, {2, 1, "ImpastoBrush3-11.png"},
    {2, 2, "ImpastoBrush3-20.png"}, {3, 0, "ImpastoBrush4-00.png"}, {3, 1, "ImpastoBrush4-10.png"},
    {3, 1, "ImpastoBrush4-11.png"}, {3, 2, "ImpastoBrush4-20.png"},
};

// The single-precision lerp from 0.85 to 0.95 by the coverage.
float Density(float coverage) {
    // The factor is the difference of the floats 0.95f and 0.85f, slightly below 0.1. A coverage
    // of 0.5 gives about 0.9.
    return 0.85f + 0.099999964f * coverage;
}

// One layer's three stroke sets.
struct ImpastoLayerValues {
    // Brush size in units of the working image, not of the output.
    float size;
    float colorVariation;
    // Runs from 0.2 to 1.0 for a length parameter of 0 to 100. Dabs and edge strokes get three
    // times this value, impasto paths the value itself.
    float lengthF;
    float coverage;
    float curvature;
};

// Fills the three lists of one layer. The jobs run at the same time, so `beside` must neither read
// nor write these lists.
void PlaceLayer(std::vector<StrokeRecord>& dabs, std::vector<StrokePath>& paths,
                std::vector<StrokePath>& edges, const AnalysisImages& a, const StyleSettings& s,
                const ImpastoLayerValues& v, double edgeDensity, float minimumWorking,
                AbortTester& abort, ProgressUpdateSink& progress, bool edgesFirst,
                const std::function<void()>& beside = nullptr) {
    const StrokeImageSet guides = a.Guides();
    const float length3 = 3.0f * v.lengthF;
    auto traceEdges = [&](ProgressUpdateSink& range) {
        PaintEdgeStrokes<unsigned char> generator(a.working.get(), a.luminance.get(), a.edges.get(),
                                                  a.strength.get(), 0.05, 0.5, 0.5, length3,
                                                  edgeDensity, 0.75, v.colorVariation, s.seed);
        // Edge curves are traced with a size of at least 4 working units: a brush of 2.5 is traced
        // as 4, one of 6 stays 6.
        generator.TraceEdgeCurves(edges, std::max(4.0f, v.size), abort, &range, 4.0f, 2);
    };
    // The three kinds read the same analysis and fill their own lists, so they are made side
    // by side, with `beside` when given; the order only sets their shares of the progress (and
    // which failure is told).
    const double e0 = edgesFirst ? 0.0 : 0.8, e1 = edgesFirst ? 0.4 : 1.0;
    const double d0 = edgesFirst ? 0.4 : 0.0, d1 = edgesFirst ? 0.8 : 0.5;
    const double p0 = edgesFirst ? 0.8 : 0.5, p1 = edgesFirst ? 1.0 : 0.8;
    ProgressRange edgeRange(&progress, e0, e1), dabRange(&progress, d0, d1),
        pathRange(&progress, p0, p1);
    CallingThreadProgress edgeProgress(&edgeRange), dabProgress(&dabRange),
        pathProgress(&pathRange);
    // Job numbers follow the order of the progress shares; the paths take the number left over, 2
    // with edges first and 1 otherwise. Job 3 exists only when `beside` is set, so an empty
    // function is not called.
    const int edgeJob = edgesFirst ? 0 : 2, dabJob = edgesFirst ? 1 : 0;
    ParallelFor(beside ? 4 : 3, [&](int job) {
        if (job == 3)
            beside();
        else if (job == edgeJob)
            traceEdges(edgeProgress);
        else if (job == dabJob)
            PlaceStrokes(dabs, v.size, abort, guides, s.seed, Density(v.coverage), minimumWorking,
                         length3, v.colorVariation, dabProgress);
        else
            GenerateImpastoStrokes(paths, minimumWorking, abort, guides, s.seed, v.coverage,
                                   v.curvature, v.size, v.lengthF, v.colorVariation, pathProgress);
    });
}

// The working source blurred by the brush size, the edge threshold over 95 % of the gradient
// magnitudes, the structure tensor from the blurred working image.
AnalysisOptions AnalysisOptionsOf(const StyleSettings& s) {
    return {s.workBrushSize * float(s.blurFactor), 0.95f, true};
}

}  // namespace

template <typename T>
void SetupImpastoRenderStageTask<T>::Run() {
    StageRunInfo<T>* info = this->runInfo;
    AbortTester& abort = *info->abortTester;
    auto* data = this->stage->pipeline->template DataAs<ImpastoPipelineData<T>>();
    const ParameterMap& p = *info->parameters;
    StyleSettings s;
    SetupProgress progress(this->progress.get());
    const BrushTextureTable table{kImpastoBrushGroups, kImpastoBrushKinds, kImpastoBrushFiles,
                                  int(std::size(kImpastoBrushFiles))};
    // On false the run ends before the renderer is replaced, so the strokes, pickups and lookups
    // of an earlier setup stay in use.
    if (!BeginPaintingSetup(kImpasto, table, AnalysisOptionsOf, *data, info, s, progress))
        return;
    auto renderer = std::make_shared<ImpastoStrokeRenderer<T, unsigned char>>();
    // The renderer is already reachable through the pipeline data while it is being filled. That
    // relies on the tile tasks starting only after this task.
    data->strokeRenderer = renderer;
    // Must come before PrepareDabs, ComputePickups and PrepareLookups, which return without making
    // anything when there are no textures.
    renderer->textures = data->brushTextures;

    // Converts the smallest brush from picture to working units: 4 pixels in a picture 4000 wide
    // with a working width of 1000 become 1.
    const float minimumWorking =
        s.minBrushSize / float(double(s.imageRect.Width()) / double(s.workRect.Width()));
    const double edgeDensity = 0.8 - 0.2 * double(s.brushSizeFraction);
    const int ptma = GetIntParameter(p, "PTma"_key);

    ImpastoLayerValues base;
    base.size = s.workBrushSize;
    // The square root lifts small settings: a variation of 0.04 becomes 0.1, one of 1 becomes 0.5.
    base.colorVariation = std::sqrt(s.GetColorVariation()) * 0.5f;
    base.lengthF = float(ptma) * 0.008f + 0.2f;
    base.coverage = s.GetCoverage();
    base.curvature = s.GetStrokeCurvature();
    // The dabs depend on the settings and layers alone, so they are made beside the base
    // layer's strokes, for every kind of every drawn pass.
    const LayerSet& layers = data->layers;
    // PrepareDabs is told to take every kind because the other jobs are writing the base lists at
    // that moment and the layers' lists do not exist yet; asking whether a list is empty would
    // race with its filling.
    PlaceLayer(renderer->strokes, renderer->impastoPaths, renderer->edgePaths, data->analysis, s,
               base, edgeDensity, minimumWorking, abort, progress.base, true,
               [&] { renderer->PrepareDabs(s, layers, true); });

    const int n = std::max(layers.layerCount, 0);
    // The last part of the layers' share goes to reading the pickups of every pass.
    ProgressRange layersProgress(&progress.layers, 0.0, 0.8), pickups(&progress.layers, 0.8, 1.0);
    // Sized for all layers, drawn or not, so that index i is layer i in the renderer too. Undrawn
    // layers keep empty lists.
    renderer->layerStrokes.resize(std::size_t(n));
    renderer->layerImpastoPaths.resize(std::size_t(n));
    renderer->layerEdgePaths.resize(std::size_t(n));
    const double cv0 = GetIntParameter(s.parameters, "COcv"_key) * 0.01;
    const double co0 = GetIntParameter(s.parameters, "PTco"_key) * 0.01;
    for (int i = 0; i < n; ++i) {
        ProgressRange range(&layersProgress, double(float(i) / float(n)),
                            double(float(i + 1) / float(n)));
        if (!LayerIsDrawn(layers, i))
            continue;
        const ParameterMap li = LayerParametersOf(layers, i);
        ImpastoLayerValues v;
        // The layer's size is a percentage offset on the base brush: 50 gives 1.5 times the size,
        // -50 half of it.
        v.size = s.workBrushSize * (GetFloatParameter(li, "BEsi"_key) * 0.01f + 1.0f);
        v.colorVariation =
            float(std::sqrt(AdjustTowards(cv0, GetFloatParameter(li, "BEcv"_key) * 0.01))) * 0.5f;
        const int L = LayerStrokeLength(ptma * 0.01, GetIntParameter(li, "BEbl"_key) * 0.01);
        // The same mapping as the base layer's, so a length of 50 gives 0.6 in both.
        v.lengthF = float(L) * 0.008f + 0.2f;
        v.coverage = float(AdjustTowards(co0, GetFloatParameter(li, "BEco"_key) * 0.01));
        v.curvature =
            float(AdjustTowards(s.GetStrokeCurvature(), GetFloatParameter(li, "BEcu"_key) * 0.01));
        const std::size_t k = std::size_t(i);
        PlaceLayer(renderer->layerStrokes[k], renderer->layerImpastoPaths[k],
                   renderer->layerEdgePaths[k], data->analysis, s, v, edgeDensity, minimumWorking,
                   abort, range, false);
    }
    // The pickups draw with the dabs; the tiles' lookups are made beside them. The tiles have
    // the pipeline's pixel format, which the working source was made with.
    CallingThreadProgress pickupProgress(&pickups);
    // The two jobs share no output: one writes the pickups with their scale and format, the other
    // the lookups. Both only read the stroke lists, which are complete by now.
    ParallelFor(2, [&](int job) {
        if (job == 0)
            renderer->ComputePickups(s, info->inverseScale, layers,
                                     PaintLayerFormat(data->sourceImage->format), abort,
                                     pickupProgress);
        else
            renderer->PrepareLookups(s, info->inverseScale, layers);
    });
    // The inverse scale is stored with the parameters because the pickups and lookups hold for the
    // drawing scale derived from it.
    data->setupParameters.Store(p, info->inverseScale);
}

template class SetupImpastoRenderStageTask<unsigned char>;
template class SetupImpastoRenderStageTask<unsigned short>;

}  // namespace pigmora
