/*
 * Turns the working source into the complete set of ink strokes for a run. BeginPaintingSetup
 * comes first and is given the brush table and the tone analysis to run; when it returns true, Run
 * fills a new renderer with the whole image's strokes and then with those of each drawn mask
 * layer. PlaceFamilies does the placing for both, running three jobs side by side on the one
 * shared analysis. The common reach and the tile preparation need the finished lists, so they
 * follow the placement, and publishing the renderer comes after them.
 */
#include "styles/ink/InkSetupTask.h"

#include <algorithm>

#include "image/ParallelFor.h"
#include "render/RenderPipeline.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/PaintingSetup.h"
#include "styles/common/StrokeBounds.h"
#include "styles/common/ToneAnalysis.h"
#include "styles/ink/InkPipelineData.h"
#include "styles/ink/InkStrokePlacement.h"
#include "styles/ink/InkStrokeRenderer.h"

namespace pigmora {

namespace {

constexpr ParameterKey kInk = "FiIN"_key;

// The first number is the group, below kInkBrushGroups, and the second the kind, below
// kInkBrushKinds: every group has three images of kind 0 and one of kind 1. A change here must
// keep in step with those two constants.
constexpr BrushTextureFile kInkBrushFiles[] = {
    {0, 0, "InkBrush1-00.png"}, {0, 0, "InkBrush1-01.png"}, {0, 0, "InkBrush1-02.png"},
    {0, 1, "InkBrush1-10.png"}, {1, 0, "InkBrush2-00.png"}, {1, 0, "InkBrush2-01.png"},
    {1, 0, "InkBrush2-02.png"}, {1, 1, "InkBrush2-10.png"}, {2, 0, "InkBrush3-00.png"},
    {2, 0, "InkBrush3-01.png"}, {2, 0, "InkBrush3-02.png"}, {2, 1, "InkBrush3-10.png"},
    {3, 0, "InkBrush4-00.png"}, {3, 0, "InkBrush4-01.png"}, {3, 0, "InkBrush4-02.png"},
    {3, 1, "InkBrush4-10.png"},
};

// What the three families of one drawing (the whole image or a mask layer) are placed with.
struct InkFamilies {
    // Brush size in working units; the placement raises it to the minimum size if it is smaller.
    float size;
    // Stroke length as a multiple of the brush size, before the random spread of each stroke.
    double lengthFactor;
    float coverage;
    float photorealism;
    // Takes the place of the tone gradient where the picture is flat; the hatching there runs at
    // right angles to it.
    DoublePoint direction;
    float crossCoverage;  // the share of the coverage the cross-hatching takes
};

// The hatching, cross-hatching and contour strokes of one drawing, side by side: each reads
// the same analysis and fills its own list. Progress over the ranges 0..0.3, 0.3..0.7, 0.7..1
// of `range` for the whole image and 0..0.5, 0.5..0.7, 0.7..1 for a layer.
void PlaceFamilies(const InkFamilies& f, const ToneAnalysis& analysis, int seed, float minimum,
                   std::vector<StrokeRecord>& hatch, std::vector<StrokeRecord>& crossHatch,
                   std::vector<StrokeRecord>& contours, const double split[2], AbortTester& abort,
                   ProgressUpdateSink& range) {
    ProgressRange a(&range, 0.0, split[0]), b(&range, split[0], split[1]), c(&range, split[1], 1.0);
    CallingThreadProgress hatchProgress(&a), crossProgress(&b), contourProgress(&c);
    // The direction turned a quarter, so (1, 0) becomes (0, -1). It matters in flat areas only:
    // where the gradient is strong enough, both hatchings follow the gradient instead.
    const DoublePoint across{f.direction.y, -f.direction.x};
    ParallelFor(3, [&](int job) {
        switch (job) {
            case 0:
                // Hatching covers the tones from 0 up to 0.6 of the coverage: a coverage of 0.5
                // gives a limit of 0.3, or 9830 of 32768.
                PlaceInkHatchStrokes(hatch, f.size, analysis, seed, 0.0, double(f.coverage * 0.6f),
                                     minimum, f.lengthFactor, f.direction, 0.95f, abort,
                                     hatchProgress);
                return;
            case 1:
                // Same seed, size and spacing as the hatching but a lower tone limit: with a
                // coverage of 0.5 and a share of 0.24 it ends at 0.12, so the crossing strokes
                // stay within the tones that are hatched too.
                PlaceInkHatchStrokes(crossHatch, f.size, analysis, seed, 0.0,
                                     double(f.coverage * f.crossCoverage), minimum, f.lengthFactor,
                                     across, 0.95f, abort, crossProgress);
                return;
            default:
                // The gradient a contour needs falls from 0.08 at photorealism 0 to 0.06 at 1, so
                // a higher photorealism lets weaker edges through.
                PlaceInkContourStrokes(contours, f.size, analysis, seed, f.photorealism,
                                       double(f.photorealism * -0.02f + 0.08f), minimum,
                                       f.lengthFactor, abort, contourProgress);
        }
    });
}

}  // namespace

template <typename T>
void SetupInkRenderStageTask<T>::Run() {
    StageRunInfo<T>* info = this->runInfo;
    AbortTester& abort = *info->abortTester;
    auto* data = this->stage->pipeline->template DataAs<InkPipelineData<T>>();
    const ParameterMap& p = *info->parameters;
    StyleSettings s;
    SetupProgress progress(this->progress.get());
    const BrushTextureTable table{kInkBrushGroups, kInkBrushKinds, kInkBrushFiles,
                                  int(std::size(kInkBrushFiles))};
    ToneAnalysis analysis;
    const AnalysisStep analyse = [&](const StyleSettings& settings, ProgressUpdateSink& sink) {
        AnalyseTone(*data->sourceImage, settings, -1.0f, analysis, abort, sink);
    };
    // The analysis is filled through the reference held by the lambda, so nothing below may read
    // it before this call has returned true.
    if (!BeginPaintingSetup<T>(kInk, table, analyse, *data, info, s, progress))
        return;
    // Built aside and published only when complete: no tile ever sees a half-made renderer.
    auto renderer = std::make_shared<InkStrokeRenderer<T, unsigned char>>();
    renderer->textures = data->brushTextures;

    const int seed = s.seed;
    // Converts the minimum brush size from image pixels to working units: an image 2000 wide over
    // a working rect 500 wide has a ratio of 4, and a minimum of 2 becomes 0.5.
    const float minimum = s.minBrushSize / (float(s.imageRect.Width()) / float(s.workRect.Width()));
    const float coverage = s.GetCoverage();
    const float photorealism = s.GetPhotorealism();
    {
        const InkFamilies base{s.workBrushSize,
                               double(InkLengthFactor(GetIntParameter(p, "PTma"_key))),
                               coverage,
                               photorealism,
                               s.GetStrokeDirection(),
                               0.24f};
        const double split[2] = {0.3, 0.7};
        PlaceFamilies(base, analysis, seed, minimum, renderer->hatchStrokes,
                      renderer->crossHatchStrokes, renderer->contourStrokes, split, abort,
                      progress.base);
    }

    const LayerSet& layers = data->layers;
    const int n = layers.layerCount;
    // A negative layer count would turn into a huge size here, hence the lower limit of 0.
    const std::size_t count = std::size_t(std::max(n, 0));
    // The layer lists are indexed by layer number. A layer that is not drawn keeps its empty
    // lists, so the later ones do not shift.
    renderer->layerHatchStrokes.resize(count);
    renderer->layerCrossHatchStrokes.resize(count);
    renderer->layerContourStrokes.resize(count);
    for (int i = 0; i < n; ++i) {
        // Layer i takes an equal share of the progress: of 4 layers, layer 1 runs from 0.25 to
        // 0.5. The clamp holds float rounding within 0..1.
        const float lo = std::clamp(float(i) / float(n), 0.0f, 1.0f);
        const float hi = std::clamp(float(i) / float(n) + 1.0f / float(n), 0.0f, 1.0f);
        ProgressRange range(&progress.layers, lo, hi);
        if (!LayerIsDrawn(layers, i))
            continue;
        const InkLayerValues v = InkLayerValuesOf(s, s.workBrushSize, LayerParametersOf(layers, i));
        // The layers' cross-hatching takes a fifth of their coverage, the whole image's 0.24.
        const InkFamilies layer{v.size,      double(InkLengthFactor(v.length)),
                                v.coverage,  v.photorealism,
                                v.direction, 0.2f};
        const double split[2] = {0.5, 0.7};
        const std::size_t k = std::size_t(i);
        PlaceFamilies(layer, analysis, seed, minimum, renderer->layerHatchStrokes[k],
                      renderer->layerCrossHatchStrokes[k], renderer->layerContourStrokes[k], split,
                      abort, range);
    }
    // One reach serves all the lists, so it has to be the largest among the whole image's and the
    // layers' strokes.
    float reach =
        std::max({StrokeReach(renderer->hatchStrokes), StrokeReach(renderer->crossHatchStrokes),
                  StrokeReach(renderer->contourStrokes)});
    for (std::size_t k = 0; k < count; ++k)
        reach = std::max({reach, StrokeReach(renderer->layerHatchStrokes[k]),
                          StrokeReach(renderer->layerCrossHatchStrokes[k]),
                          StrokeReach(renderer->layerContourStrokes[k])});
    renderer->strokeReach = reach;
    renderer->PrepareTiles(s, layers);
    // The renderer goes in before the parameter snapshot, so the snapshot does not vouch for
    // strokes that are not there yet.
    data->strokeRenderer = renderer;
    data->setupParameters.Store(p, info->inverseScale);
}

template class SetupInkRenderStageTask<unsigned char>;
template class SetupInkRenderStageTask<unsigned short>;

}  // namespace pigmora
