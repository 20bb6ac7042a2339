/*
 * Runs the setup stage of the colour pencil medium: a shared preparation step brings the cached
 * brushes and analysis up to date and fills the settings, and the placement functions here turn
 * those settings into the numbers strokes are laid with. Run then fills the lists of a fresh
 * renderer side by side, one job per list, all reading the same analysis. Once the jobs are back
 * it measures the reach, prepares the tile lookups, publishes the renderer and records the
 * parameters, in that order.
 */
#include "styles/colorpencil/ColorPencilSetupTask.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "image/ParallelFor.h"
#include "imageops/Lighting.h"
#include "render/RenderPipeline.h"
#include "styles/colorpencil/ColorPencilPipelineData.h"
#include "styles/colorpencil/ColorPencilStrokeRenderer.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/PaintingSetup.h"

namespace pigmora {

namespace {

constexpr ParameterKey kColorPencil = "FiCP"_key;

constexpr BrushTextureFile kColorPencilBrushFiles[] = {
    {0, 0, "ColorPencilBrush-00.png"},
    {0, 0, "ColorPencilBrush-01.png"},
    {0, 1, "ColorPencilBrush-10.png"},
};

float ClampUnit(float v) {
    return std::clamp(v, -1.0f, 1.0f);
}

}  // namespace

AnalysisOptions ColorPencilAnalysisOptions(const StyleSettings& s) {
    AnalysisOptions options;
    options.sigma = float(double(s.workBrushSize) * s.blurFactor);
    options.edgeFraction = 0.9f;
    options.structureTensor = false;
    return options;
}

PencilPlacement ColorPencilBasePlacement(const StyleSettings& s) {
    PencilPlacement placement;
    placement.size = s.workBrushSize;
    // The floor is 3 pixels of the image rect, turned into working pixels: with an image 4000 wide
    // and a working rect 1000 wide the ratio is 4 and the floor 0.75. Both widths must be above
    // zero.
    placement.minimumSize = 3.0f / (float(s.imageRect.Width()) / float(s.workRect.Width()));
    placement.lengthFactor = 2.0;
    placement.coverage = s.GetCoverage();
    placement.curvature = s.GetStrokeCurvatureSquared();
    placement.direction = GetIntParameter(s.parameters, "PIsd"_key);
    placement.colorVariation = s.GetColorVariation();
    placement.seed = s.seed;
    return placement;
}

PencilPlacement ColorPencilLayerPlacement(const StyleSettings& s, const ParameterMap& li) {
    PencilPlacement placement = ColorPencilBasePlacement(s);
    // The signed percentage becomes a factor from 0 to 2: 50 gives 1.5 brush sizes, and -100 gives
    // 0, where the minimum size taken over from the base placement acts as the floor.
    placement.size = s.workBrushSize * (ClampUnit(GetFloatParameter(li, "BEsi"_key) * 0.01f) + 1);
    placement.colorVariation = float(
        AdjustTowards(s.GetColorVariation(), double(GetFloatParameter(li, "BEcv"_key) * 0.01f)));
    placement.curvature =
        float(AdjustTowards(s.GetStrokeCurvatureSquared(),
                            double(ClampUnit(GetFloatParameter(li, "BEcu"_key) * 0.01f))));
    placement.coverage = float(AdjustTowards(
        s.GetCoverage(), double(ClampUnit(GetFloatParameter(li, "BEco"_key) * 0.01f))));
    // Added to the picture's direction, so a layer's strokes turn along with the whole picture.
    placement.direction += GetIntParameter(li, "BEsd"_key);
    return placement;
}

template <typename T>
void SetupColorPencilRenderStageTask<T>::Run() {
    StageRunInfo<T>* info = this->runInfo;
    AbortTester& abort = *info->abortTester;
    auto* data = this->stage->pipeline->template DataAs<ColorPencilPipelineData<T>>();
    const ParameterMap& p = *info->parameters;
    StyleSettings s;
    SetupProgress progress(this->progress.get());
    const BrushTextureTable table{kColorPencilBrushGroups, kColorPencilBrushKinds,
                                  kColorPencilBrushFiles, int(std::size(kColorPencilBrushFiles))};
    if (!BeginPaintingSetup(kColorPencil, table, ColorPencilAnalysisOptions, *data, info, s,
                            progress))
        return;
    // Built aside and published only when complete: no tile ever sees a half-made renderer.
    auto renderer = std::make_shared<ColorPencilStrokeRenderer<T, unsigned char>>();
    renderer->textures = data->brushTextures;
    const AnalysisImages& analysis = data->analysis;
    const LayerSet& layers = data->layers;
    const int n = layers.layerCount;
    // One slot per layer, drawn or not, so a layer's index finds its list directly. The resize has
    // to come before the jobs, which hold references into this vector.
    renderer->layerStrokes.resize(std::size_t(std::max(n, 0)));
    {
        // Every list reads the same analysis and fills its own list; each reports its progress
        // through a sink made here, which forwards on this thread only.
        std::vector<int> drawn;
        for (int i = 0; i < n; ++i)
            if (LayerIsDrawn(layers, i))
                drawn.push_back(i);
        std::vector<std::unique_ptr<ProgressRange>> ranges;
        // The order of these ranges is the job numbering below: 0 the edge paths, 1 the whole
        // picture's strokes, 2 + k the layer drawn[k].
        ranges.push_back(std::make_unique<ProgressRange>(&progress.base, 0.0, 0.5));
        ranges.push_back(std::make_unique<ProgressRange>(&progress.base, 0.5, 1.0));
        // Shares are cut by layer index over all n layers: with n = 4, layer 2 reports from 0.5 to
        // 0.75, whether or not its neighbours are drawn.
        for (const int i : drawn)
            ranges.push_back(std::make_unique<ProgressRange>(
                &progress.layers, double(float(i) / float(n)), double(float(i + 1) / float(n))));
        std::vector<std::unique_ptr<CallingThreadProgress>> sinks;
        for (const auto& range : ranges)
            sinks.push_back(std::make_unique<CallingThreadProgress>(range.get()));
        ParallelFor(int(sinks.size()), [&](int job) {
            ProgressUpdateSink& sink = *sinks[std::size_t(job)];
            if (job == 0) {
                TracePaintEdges(analysis, 10.0, 0.75, s.GetColorVariation() * 0.5f, s.seed,
                                s.workBrushSize, 2, renderer->edgePaths, abort, sink, 1.0f);
            } else if (job == 1) {
                PlaceColorPencilStrokes(renderer->strokes, analysis, ColorPencilBasePlacement(s),
                                        abort, sink);
            } else {
                const int i = drawn[std::size_t(job - 2)];
                PlaceColorPencilStrokes(renderer->layerStrokes[std::size_t(i)], analysis,
                                        ColorPencilLayerPlacement(s, LayerParametersOf(layers, i)),
                                        abort, sink);
            }
        });
    }
    // Both calls work on the finished lists, so they wait for the jobs, and they change the
    // renderer, so they come before it is handed to the tile tasks.
    renderer->MeasureReach();
    renderer->PrepareTiles(s, info->inverseScale, layers);
    data->strokeRenderer = renderer;
    data->setupParameters.Store(p, info->inverseScale);
}

template class SetupColorPencilRenderStageTask<unsigned char>;
template class SetupColorPencilRenderStageTask<unsigned short>;

}  // namespace pigmora
