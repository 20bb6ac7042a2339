/*
 * Builds what the stylize tiles draw from: pen paths traced along the edges of the working source
 * and, in colour, a segmenter for its flat colours. The run hands a build step to the common
 * painting setup, which supplies the source, layers and settings; the step fills a local result,
 * and only afterwards are its parts moved into the pipeline data. Inside the build the luminance
 * is extracted first, then strokes and palette run as two jobs on the one source, so neither job
 * may write to it.
 */
#include "styles/stylize/StylizeSetupTask.h"

#include <algorithm>

#include "image/ImageImpl.h"
#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "imageops/EdgeDetector.h"
#include "imageops/GaussianBlur.h"
#include "imageops/Gradients.h"
#include "imageops/GrayConversion.h"
#include "render/RenderPipeline.h"
#include "strokes/LineEdgeStrokes.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/PaintingSetup.h"
#include "styles/segmenter/SegmenterSetup.h"
#include "styles/stylize/StylizeSettings.h"

namespace pigmora {

namespace {

constexpr float kMinimumPathWidth = 3.0f;
constexpr int kMinimumPathPoints = 4;

// The generator holds pointers to the three images only for this call. Paths are appended to the
// caller's list, which belongs to a single pen.
void TracePen(const PenTrace& pen, const SingleChannelImage<unsigned char>& edges,
              const SingleChannelImage<unsigned short>& grey, const Image<unsigned char>& source,
              std::vector<StrokePath>& out, AbortTester& abort, ProgressUpdateSink& progress) {
    PenEdgeStrokes<unsigned char> generator(&edges, &grey, &source, pen.widthFactor, 1.0,
                                            pen.styleValue);
    generator.TraceEdgeCurves(out, pen.traceWidth, abort, &progress, kMinimumPathWidth,
                              kMinimumPathPoints);
}

// The pen strokes of the picture and of every drawn mask layer, guided by the source's
// luminance (blurred here in place). Progress: blurs 0..0.4,
// structure tensor 0.4..0.5, edges 0.6..0.8, tracing 0.9..1 of `pictureProgress`; each layer
// its share of `layerProgress`, edges and tracing half each.
template <typename T>
void TraceStylizeStrokes(const Image<unsigned char>& source,
                         SingleChannelImage<unsigned short>& grey, const LayerSet& layers,
                         const StyleSettings& s, StylizeSetupResult<T>& out, AbortTester& abort,
                         ProgressUpdateSink& pictureProgress, ProgressUpdateSink& layerProgress) {
    const Rect r = source.GetRect();
    // A working brush size of 10 with blur factor 0.2 gives sigma 2. The picture and the luminance
    // share this sigma, so the edges and the guide for the lines are softened alike.
    const float sigma = float(double(s.workBrushSize) * s.blurFactor);
    auto smoothed = std::make_shared<Image<unsigned char>>(source.format, r);
    // The blur and premultiplication work on a copy because the palette job may be reading the
    // source at the same moment.
    smoothed->CopyFrom(source);
    // Premultiplying before the blur keeps the hidden colour of transparent pixels from bleeding
    // into their neighbours.
    smoothed->Premultiply();
    if (sigma != 0.0f)
        ThrowOnResult(GaussianBlurImage(*smoothed, sigma, abort, true, &pictureProgress, 0.0, 0.2));
    if (sigma != 0.0f)
        ThrowOnResult(
            GaussianBlurSingleChannel(grey, sigma, abort, true, &pictureProgress, 0.2, 0.4));

    // The tensor is computed once; the picture and every layer detect on the same three fields and
    // differ only in quantile and pen.
    SingleChannelImage<float> strength(r), directionA(r), directionB(r);
    // One mask serves every detection in turn, so each pen must be traced before the next Detect
    // call. The mask handed out at the end belongs to the last drawn layer, or to the picture when
    // no layer is drawn.
    auto edges = std::make_shared<SingleChannelImage<unsigned char>>(r);
    {
        ProgressRange range(&pictureProgress, 0.4, 0.5);
        ComputeStructureTensor(*smoothed, strength, directionA, directionB, sigma * 0.5f, abort,
                               range);
    }
    EdgeDetector detector;
    auto renderer = std::make_shared<StylizeStrokeRenderer<T, unsigned char>>();
    {
        const PenTrace pen = PicturePenTrace(s);
        ProgressRange detecting(&pictureProgress, 0.6, 0.8), tracing(&pictureProgress, 0.9, 1.0);
        detector.Detect(*edges, strength, directionA, directionB, pen.quantile, true, abort,
                        detecting);
        TracePen(pen, *edges, grey, source, renderer->paths, abort, tracing);
    }
    // A negative layer count is taken as none, since the resize calls below would turn it into a
    // huge unsigned size.
    const int k = std::max(0, layers.layerCount);
    renderer->values.resize(std::size_t(k));
    renderer->pathLists.resize(std::size_t(k));
    for (int i = 0; i < k; ++i) {
        // With two layers, the second detects over 0.5..0.75 and traces over 0.75..1. With none
        // the loop body is not entered, so k is never 0 as a divisor.
        const double lo = double(i) / k, hi = double(i + 1) / k;
        ProgressRange detecting(&layerProgress, lo, (lo + hi) * 0.5),
            tracing(&layerProgress, (lo + hi) * 0.5, hi);
        // A skipped layer keeps its empty path list, so a list's index still equals its layer's
        // index.
        if (!LayerIsDrawn(layers, i))
            continue;
        const PenTrace pen = LayerPenTrace(s, LayerParametersOf(layers, i));
        detector.Detect(*edges, strength, directionA, directionB, pen.quantile, true, abort,
                        detecting);
        TracePen(pen, *edges, grey, source, renderer->pathLists[std::size_t(i)], abort, tracing);
    }
    // The bounds must be measured after the last trace, because they are matched to the paths by
    // position.
    renderer->MeasureBounds();
    out.strokeRenderer = renderer;
    out.smoothedImage = smoothed;
    out.edgeMask = edges;
}

}  // namespace

template <typename T>
StylizeSetupResult<T> BuildStylizeSetup(Image<unsigned char>& source, const LayerSet& layers,
                                        const StyleSettings& s, AbortTester& abort,
                                        ProgressUpdateSink& progress) {
    StylizeSetupResult<T> out;
    // Before the source is shared: the luminance may touch a premultiplied source.
    SingleChannelImage<unsigned short> grey(source.GetRect());
    // The luminance is finished before the jobs start; from then on only the stroke job touches
    // it, blurring it in place.
    ExtractLuminance(source, grey, abort);

    ProgressRange pictureRange(&progress, 0.0, 0.45), layerRange(&progress, 0.45, 0.6),
        paletteRange(&progress, 0.6, 1.0);
    // The jobs may run on different threads, so each sink passes on only what the calling thread
    // reports and the caller's progress is not updated from two threads at once.
    CallingThreadProgress pictureProgress(&pictureRange), layerProgress(&layerRange),
        paletteProgress(&paletteRange);
    const bool colour = !s.IsLineArt();
    // The strokes and the palette read the same source and fill their own members.
    ParallelFor(colour ? 2 : 1, [&](int job) {
        if (job == 0) {
            TraceStylizeStrokes<T>(source, grey, layers, s, out, abort, pictureProgress,
                                   layerProgress);
            return;
        }
        // Equal rectangles mean the working source is at the picture's own size, and it is then
        // clustered without a blur. A reduced one with a working brush size of 10 is blurred by 2,
        // and with a size of 2 by the floor of 0.5.
        const bool reduced = !(s.workRect == s.imageRect);
        const double sigma = reduced ? std::max(0.5, double(s.workBrushSize) * 0.2) : 0.0;
        out.segmenter = SegmentWorkingSource<T>(
            source, s.imageRect, sigma,
            SegmenterClusterCount(GetIntParameter(s.parameters, "STcl"_key)),
            double(s.GetShadingAmount()), s.seed, abort, paletteProgress);
    });
    // Reports from a job on another thread are dropped, and line art has no palette job, so the
    // end is reported here in either case.
    progress.Update(1.0);
    return out;
}

template <typename T>
void SetupStylizeRenderStageTask<T>::Run() {
    StageRunInfo<T>* info = this->runInfo;
    auto* data = this->stage->pipeline->template DataAs<StylizePipelineData<T>>();
    StyleSettings s;
    // Everything after the paper is the medium's own analysis.
    SetupProgress progress(this->progress.get(), 1.0, 1.0);
    const BrushTextureTable noTextures{0, 0, nullptr, 0};
    StylizeSetupResult<T> built;
    // The result is assigned only when the whole build has returned, so an abort thrown halfway
    // leaves it empty. The step captures locals by reference and must not outlive this call.
    const AnalysisStep build = [&](const StyleSettings& settings, ProgressUpdateSink& sink) {
        built = BuildStylizeSetup<T>(*data->sourceImage, data->layers, settings, *info->abortTester,
                                     sink);
    };
    // A false return leaves before the installing lines, so an empty result never replaces the
    // strokes already held.
    if (!BeginPaintingSetup<T>(kStylizeMedium, noTextures, build, *data, info, s, progress))
        return;
    // Replacing the shared pointers leaves the old objects alive for anyone still holding them.
    data->strokeRenderer = built.strokeRenderer;
    data->smoothedImage = built.smoothedImage;
    data->edgeMask = built.edgeMask;
    // Line art returns an empty pointer here, and assigning it would discard the palette already
    // held.
    if (built.segmenter)
        data->segmenter = built.segmenter;
    data->setupParameters.Store(*info->parameters, info->inverseScale);
}

template StylizeSetupResult<unsigned char> BuildStylizeSetup(Image<unsigned char>&, const LayerSet&,
                                                             const StyleSettings&, AbortTester&,
                                                             ProgressUpdateSink&);
template StylizeSetupResult<unsigned short> BuildStylizeSetup(Image<unsigned char>&,
                                                              const LayerSet&, const StyleSettings&,
                                                              AbortTester&, ProgressUpdateSink&);
template class SetupStylizeRenderStageTask<unsigned char>;
template class SetupStylizeRenderStageTask<unsigned short>;

}  // namespace pigmora
