/*
 * Prepares an oil painting for its tiles. Run lets the shared painting setup fill the settings and
 * the pipeline data, puts a new renderer into that data, and turns the parameters into one stroke
 * placement for the base paint and a function that derives a mask layer's placement from it. Dabs
 * are made beside the placement, the lookups follow once the stroke lists are complete, and the
 * parameter snapshot is stored last.
 */
#include "styles/oilpaint/PaintSetupTask.h"

#include <cmath>

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "imageops/Lighting.h"
#include "render/Media.h"
#include "render/RenderPipeline.h"
#include "strokes/StrokePlacement.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/MediumSetup.h"
#include "styles/common/PaintingSetup.h"
#include "styles/common/StrokeBounds.h"
#include "styles/oilpaint/PaintPipelineData.h"
#include "styles/oilpaint/PaintStrokeRenderer.h"

namespace pigmora {

namespace {

// The key the medium is registered under, which the tile task also passes to its PaintingTile.
constexpr ParameterKey kOilPaint = "FiOP"_key;

// Each row is group, kind and file. Every group has at least one stroke texture and one edge
// texture; group 3 shares its edge file with group 0.
constexpr BrushTextureFile kPaintBrushFiles[] = {
    {0, 0, "PaintBrush1-00.png"}, {0, 0, "PaintBrush1-01.png"}, {0, 0, "PaintBrush1-02.png"},
    {0, 0, "PaintBrush1-03.png"}, {0, 1, "PaintBrush1-10.png"}, {1, 0, "PaintBrush2-00.png"},
    {1, 0, "PaintBrush2-01.png"}, {1, 1, "PaintBrush2-10.png"}, {2, 0, "PaintBrush3-00.png"},
    {2, 0, "PaintBrush3-01.png"}, {2, 1, "PaintBrush3-10.png"}, {3, 0, "PaintBrush4-00.png"},
    {3, 0, "PaintBrush4-01.png"}, {3, 0, "PaintBrush4-02.png"}, {3, 0, "PaintBrush4-03.png"},
    {3, 1, "PaintBrush1-10.png"},
};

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
    // The tile tasks find the renderer through the pipeline data. Its textures must be set before
    // PrepareTiles, which reads them for the dab recipes.
    data->strokeRenderer = renderer;
    renderer->textures = data->brushTextures;

    const int ptma = GetIntParameter(p, "PTma"_key);
    // PTma 0 gives 0.3, 50 gives 1.65 and 100 gives 3. This product is taken in double and the one
    // for lengthFactor in float, so their last bits may differ.
    const double lengthFactorDouble = double(float(ptma) * 0.009f + 0.1f) * 3.0;
    const float colorVariation = s.GetColorVariation() * 0.75f;
    const float edgeWidth = s.workBrushSize * 0.7f;
    const double density = double(0.9f);
    PaintLayerPlacement base;
    base.size = s.workBrushSize;
    base.coverage = density;
    base.lengthFactor = (float(ptma) * 0.009f + 0.1f) * 3.0f;
    base.colorVariation = base.edgeColorVariation = colorVariation;
    base.edgeLengthFactor = lengthFactorDouble;
    base.edgeWidth = edgeWidth;
    const float c = float(GetIntParameter(s.parameters, "COcv"_key)) * 0.01f;
    const double m = ptma * 0.01;
    // Starts from the base placement and replaces what the layer's offsets change;
    // edgeLengthFactor and coverage stay those of the base.
    const auto layer = [&](const ParameterMap& li) {
        const float sizeFactor = GetFloatParameter(li, "BEsi"_key) * 0.01f + 1.0f;
        const float b = GetFloatParameter(li, "BEcv"_key) * 0.01f;
        // A positive offset moves c towards 1, a negative one towards 0: with c = 0.4, b = 0.5
        // gives 0.7 and b = -0.5 gives 0.2, each before the factor 0.75.
        const float cv = (b >= 0 ? c + b * (1 - c) : c + b * c) * 0.75f;
        const int L = LayerStrokeLength(m, GetIntParameter(li, "BEbl"_key) * 0.01);
        PaintLayerPlacement l = base;
        l.size = s.workBrushSize * sizeFactor;
        l.lengthFactor = (float(L) * 0.009f + 0.1f) * 3.0f;
        l.colorVariation = cv;
        l.edgeColorVariation = cv * 0.5f;
        l.edgeWidth = sizeFactor * edgeWidth;
        return l;
    };
    // Five image pixels in working pixels: an image 4000 wide with a working rect 1000 wide gives
    // 1.25.
    const float minimumWorking =
        5.0f / float(double(s.imageRect.Width()) / double(s.workRect.Width()));
    const LayerSet& layers = data->layers;
    // The dabs depend on the settings and layers alone: they are made beside the placement.
    PlacePaintStrokes(
        *renderer, data->analysis, layers, s.seed, minimumWorking,
        0.8 - 0.2 * double(s.brushSizeFraction), base, layer, abort, progress, 0.5, 0.5,
        [&] { renderer->PrepareTiles(s, info->inverseScale, layers, PassPart::kDabs); });
    // The lookups read the stroke lists, so they have to wait until the placement has returned.
    renderer->PrepareTiles(s, info->inverseScale, layers, PassPart::kLookups);
    data->setupParameters.Store(p, info->inverseScale);
}

template class SetupPaintRenderStageTask<unsigned char>;
template class SetupPaintRenderStageTask<unsigned short>;

}  // namespace pigmora
