/*
 * Turns the parameters into everything the pastel tiles draw from. Run first lets
 * BeginPaintingSetup fill the settings and decide whether there is work. It then builds a new
 * renderer, describes the base layer and each mask layer as placement values, and has the strokes
 * placed from the analysis while the dabs are made beside it. The lookups follow once the stroke
 * lists are complete, and the parameter snapshot closes the run.
 */
#include "styles/pastel/PastelSetupTask.h"

#include <algorithm>

#include "image/ParallelFor.h"
#include "imageops/Lighting.h"
#include "render/RenderPipeline.h"
#include "strokes/StrokePlacement.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/MediumSetup.h"
#include "styles/common/PaintingSetup.h"
#include "styles/pastel/PastelPipelineData.h"
#include "styles/pastel/PastelStrokeRenderer.h"

namespace pigmora {

namespace {

constexpr ParameterKey kPastel = "FiPA"_key;

// Each entry starts with its group and kind, which must stay below kPastelBrushGroups and
// kPastelBrushKinds. Every group has at least one file of each kind, because a pass asks its group
// for both.
constexpr BrushTextureFile kPastelBrushFiles[] = {
    {0, 0, "PastelBrush1-00.png"}, {0, 0, "PastelBrush1-01.png"}, {0, 0, "PastelBrush1-02.png"},
    {0, 0, "PastelBrush1-03.png"}, {0, 1, "PastelBrush1-10.png"}, {1, 0, "PastelBrush2-00.png"},
    {1, 0, "PastelBrush2-01.png"}, {1, 1, "PastelBrush2-10.png"}, {2, 0, "PastelBrush3-00.png"},
    {2, 0, "PastelBrush3-01.png"}, {2, 1, "PastelBrush3-10.png"}, {3, 0, "PastelBrush4-00.png"},
    {3, 0, "PastelBrush4-01.png"}, {3, 0, "PastelBrush4-02.png"}, {3, 0, "PastelBrush4-03.png"},
    {3, 1, "PastelBrush4-10.png"},
};

float ClampUnit(float v) {
    return std::clamp(v, -1.0f, 1.0f);
}

// The working image blurred by 0.12 brush sizes, the edge threshold over 95 % of the gradient
// magnitudes, the structure tensor from the working source.
AnalysisOptions AnalysisOptionsOf(const StyleSettings& s) {
    return {s.workBrushSize * float(s.blurFactor), 0.95f, false};
}

}  // namespace

// Length 0 gives 0.6 brush sizes, 50 gives 1.8 and 100 gives 3.
double PastelLengthFactor(int length) {
    return double(float(length) * 0.008f + 0.2f) * 3.0;
}

double PastelLayerLengthFactor(double m, int k) {
    return PastelLengthFactor(LayerStrokeLength(m, k * 0.01));
}

double PastelCoverage(float t) {
    return double(0.6f + (0.95f - 0.6f) * t);
}

template <typename T>
void SetupPastelRenderStageTask<T>::Run() {
    StageRunInfo<T>* info = this->runInfo;
    AbortTester& abort = *info->abortTester;
    auto* data = this->stage->pipeline->template DataAs<PastelPipelineData<T>>();
    const ParameterMap& p = *info->parameters;
    StyleSettings s;
    SetupProgress progress(this->progress.get());
    const BrushTextureTable table{kPastelBrushGroups, kPastelBrushKinds, kPastelBrushFiles,
                                  int(std::size(kPastelBrushFiles))};
    // The settings s are declared empty and read by everything below, so nothing that uses them
    // may move above this call.
    if (!BeginPaintingSetup(kPastel, table, AnalysisOptionsOf, *data, info, s, progress))
        return;
    // Tile tasks hold the renderer through a shared pointer, so replacing it here does not free
    // one that is still held. The textures must be set before PrepareTiles, which builds its
    // recipes from them.
    auto renderer = std::make_shared<PastelStrokeRenderer<T, unsigned char>>();
    data->strokeRenderer = renderer;
    renderer->textures = data->brushTextures;

    const float t = s.GetPaintThickness();
    PaintLayerPlacement base;
    base.size = s.workBrushSize;
    base.coverage = PastelCoverage(t);
    base.lengthFactor = base.edgeLengthFactor = PastelLengthFactor(GetIntParameter(p, "PTma"_key));
    base.colorVariation = base.edgeColorVariation = s.GetColorVariation() * 0.5f;
    base.edgeWidth = s.workBrushSize * 0.5f;
    base.edgeMinimumPoints = 3;
    const float c = float(GetIntParameter(s.parameters, "COcv"_key)) * 0.01f;
    const double m = GetIntParameter(s.parameters, "PTma"_key) * 0.01;
    const auto layer = [&](const ParameterMap& li) {
        const float e = ClampUnit(GetFloatParameter(li, "BEsi"_key) * 0.01f);
        const float b = ClampUnit(GetFloatParameter(li, "BEcv"_key) * 0.01f);
        const float h = ClampUnit(GetFloatParameter(li, "BEbt"_key) * 0.01f);
        PaintLayerPlacement l;
        // 'BEsi' -50 halves the working brush size and 100 doubles it.
        l.size = s.workBrushSize * (e + 1.0f);
        l.coverage = PastelCoverage(float(AdjustTowards(t, h)));
        l.lengthFactor = l.edgeLengthFactor =
            PastelLayerLengthFactor(m, GetIntParameter(li, "BEbl"_key));
        // A positive b moves c towards 1, a negative one towards 0. With c = 0.4, b = 0.5 gives
        // 0.7 and b = -0.5 gives 0.2, halved to 0.35 and 0.1.
        l.colorVariation = l.edgeColorVariation = (b >= 0 ? c + b * (1 - c) : c + b * c) * 0.5f;
        l.edgeWidth = l.size * 0.5f;
        l.edgeMinimumPoints = 2;
        return l;
    };
    // Five image pixels expressed in working pixels: an image 4000 wide with a working rect 1000
    // wide gives 5 / 4 = 1.25.
    const float minimumWorking =
        5.0f / float(double(s.imageRect.Width()) / double(s.workRect.Width()));
    const LayerSet& layers = data->layers;
    // The dabs depend on the settings and layers alone: they are made beside the placement.
    PlacePaintStrokes(
        *renderer, data->analysis, layers, s.seed, minimumWorking,
        0.4 + (0.3 - 0.4) * double(s.brushSizeFraction), base, layer, abort, progress, 0.4, 0.6,
        [&] { renderer->PrepareTiles(s, info->inverseScale, layers, PassPart::kDabs); });
    // The lookups are made from the stroke lists, so they have to wait until the placement has
    // returned.
    renderer->PrepareTiles(s, info->inverseScale, layers, PassPart::kLookups);
    data->setupParameters.Store(p, info->inverseScale);
}

// The members are defined in this source file, so a channel type without an instantiation here
// would not link.
template class SetupPastelRenderStageTask<unsigned char>;
template class SetupPastelRenderStageTask<unsigned short>;

}  // namespace pigmora
