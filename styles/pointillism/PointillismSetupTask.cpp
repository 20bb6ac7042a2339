#include "styles/pointillism/PointillismSetupTask.h"

#include <algorithm>

#include "image/ParallelFor.h"
#include "imageops/Lighting.h"
#include "render/RenderPipeline.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/PaintingSetup.h"
#include "styles/pointillism/PointillismPipelineData.h"
#include "styles/pointillism/PointillismStrokeRenderer.h"

namespace pigmora {

namespace {

constexpr ParameterKey kPointillism = "FiPO"_key;

constexpr BrushTextureFile kDotBrushFiles[] = {
    {0, 0, "PointillismBrush-1.png"},
    {0, 0, "PointillismBrush-2.png"},
    {0, 0, "PointillismBrush-3.png"},
};

// The dots take their colours from the working source blurred by the brush size; their
// directions come from the structure tensor of the unblurred source.
AnalysisOptions AnalysisOptionsOf(const StyleSettings& s) {
    AnalysisOptions options;
    options.sigma = s.workBrushSize * float(s.blurFactor);
    options.tensorFromWorking = false;
    options.structureTensor = true;
    return options;
}

float ClampUnit(float v) {
    return std::clamp(v, -1.0f, 1.0f);
}

float TowardsF(float base, float a) {
    return a >= 0.0f ? base + a * (1.0f - base) : base + a * base;
}

// The minimum brush size of the image in working pixels.
float MinimumDotSize(const StyleSettings& s) {
    return s.minBrushSize / float(double(s.imageRect.Width()) / double(s.workRect.Width()));
}

}  // namespace

DotPlacement PointillismBasePlacement(const StyleSettings& s) {
    DotPlacement d;
    d.size = s.workBrushSize;
    d.coverage = s.GetCoverage();
    d.colorVariation = s.GetColorVariation();
    d.lengthFactor = PointillismLengthFactor(GetIntParameter(s.parameters, "PTma"_key));
    d.minimumDotSize = MinimumDotSize(s);
    return d;
}

// The layer's effects are held to the sliders' range (-100..100), as the stroke margin holds
// 'BEsi': values from a setting file far beyond would ask for dots wider than the margin or for
// millions of them.
DotPlacement PointillismLayerPlacement(const StyleSettings& s, const ParameterMap& li) {
    const ParameterMap& p = s.parameters;
    DotPlacement d = PointillismBasePlacement(s);
    const float sizeEffect = std::clamp(GetFloatParameter(li, "BEsi"_key), -100.0f, 100.0f);
    d.size = s.workBrushSize * (sizeEffect * 0.005f + 1.0f);
    d.colorVariation = TowardsF(float(GetIntParameter(p, "COcv"_key)) * 0.01f,
                                ClampUnit(GetFloatParameter(li, "BEcv"_key) * 0.01f));
    d.lengthFactor = PointillismLayerLengthFactor(GetIntParameter(p, "PTma"_key),
                                                  GetIntParameter(li, "BEbl"_key));
    d.coverage = TowardsF(float(GetIntParameter(p, "PTco"_key)) * 0.01f,
                          ClampUnit(GetFloatParameter(li, "BEco"_key) * 0.01f));
    return d;
}

template <typename T>
void SetupPointillismRenderStageTask<T>::Run() {
    StageRunInfo<T>* info = this->runInfo;
    AbortTester& abort = *info->abortTester;
    auto* data = this->stage->pipeline->template DataAs<PointillismPipelineData<T>>();
    const ParameterMap& p = *info->parameters;
    StyleSettings s;
    SetupProgress progress(this->progress.get());
    const BrushTextureTable table{1, 1, kDotBrushFiles, int(std::size(kDotBrushFiles))};
    if (!BeginPaintingSetup(kPointillism, table, AnalysisOptionsOf, *data, info, s, progress))
        return;
    // The previous dots go before the new ones are placed, and the new ones are shown to the
    // tiles only when every list is complete.
    auto renderer = std::make_shared<PointillismStrokeRenderer<T, unsigned char>>();
    data->strokeRenderer.reset();
    renderer->textures = data->brushTextures;

    const StrokeImageSet images = data->analysis.Guides();
    const LayerSet& layers = data->layers;
    // The dabs depend on the settings and layers alone: they are made beside the base dots.
    CallingThreadProgress baseProgress(&progress.base);
    ParallelFor(2, [&](int job) {
        if (job == 0)
            PlacePointillismDots(renderer->strokes, PointillismBasePlacement(s), images, s.seed,
                                 abort, baseProgress);
        else
            renderer->PrepareTiles(s, info->inverseScale, layers, PassPart::kDabs);
    });
    const int n = std::max(layers.layerCount, 0);
    renderer->layerStrokes.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        ProgressRange range(&progress.layers, double(float(i) / float(n)),
                            double(float(i + 1) / float(n)));
        if (!LayerIsDrawn(layers, i))
            continue;
        PlacePointillismDots(renderer->layerStrokes[std::size_t(i)],
                             PointillismLayerPlacement(s, LayerParametersOf(layers, i)), images,
                             s.seed, abort, range);
    }
    renderer->MeasureReach();
    renderer->PrepareTiles(s, info->inverseScale, layers, PassPart::kLookups);
    data->strokeRenderer = renderer;
    data->setupParameters.Store(p, info->inverseScale);
}

template class SetupPointillismRenderStageTask<unsigned char>;
template class SetupPointillismRenderStageTask<unsigned short>;

}  // namespace pigmora
