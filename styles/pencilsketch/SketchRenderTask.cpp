#include "styles/pencilsketch/SketchRenderTask.h"

#include <algorithm>
#include <vector>

#include "imageops/PortableMath.h"
#include "imageops/ReliefShading.h"
#include "imageops/TileVignette.h"
#include "render/RenderPipeline.h"
#include "styles/common/CellBands.h"
#include "styles/common/MediumFinish.h"
#include "styles/common/PaintingTile.h"
#include "styles/pencilsketch/PencilSketchPipelineData.h"
#include "styles/pencilsketch/PencilSketchStrokeRenderer.h"
#include "styles/pencilsketch/SketchSetupTask.h"

namespace pigmora {

namespace {

// A tile pixel depends only on the strokes over it and, for the relief, on the paper at its
// direct neighbours: the paper needs one pixel around the band, the drawing only the band.
template <typename T>
void RenderBand(SketchRenderStageTask<T>& task, Image<T>& band, ProgressUpdateSink& sink) {
    constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;
    StageRunInfo<T>* info = task.runInfo;
    AbortTester& abort = *info->abortTester;
    const ParameterMap& p = *info->parameters;
    const Rect tileRect = band.GetRect();
    abort.ThrowIfAborted();
    const Image<T>* source = info->stageInput.get();
    if (source)
        band.CopyRectFrom(*source, tileRect.Intersected(source->GetRect()));
    else
        source = &band;
    auto* data = task.stage->pipeline->template DataAs<PencilSketchPipelineData<T>>();
    const auto renderer = data->strokeRenderer;
    if (!data->brushTextures || !renderer)
        return;

    StyleSettings settings;
    InitSketchStyleSettings(settings, p, info, info->inverseScale);
    ProgressRange root(&sink, 0.0, 1.0), paperRange(&root, 0.0, 0.1), drawingRange(&root, 0.1, 0.7),
        vignetteRange(&root, 0.7, 0.8), lightingRange(&root, 0.9, 1.0);
    const Rect G = tileRect.Inflated(1);
    const Pixel<T> paperColor = SketchPaperColor<T>(p, band.format);

    Image<T> drawing(PencilDrawingFormat(), tileRect);
    drawing.Fill(T(0));
    abort.ThrowIfAborted();
    SingleChannelImage<T> paper(G);
    FillPaperTile(*data, paper, *info, abort, paperRange);
    renderer->RenderTile(info, settings, drawing, *source, *data, paper, drawingRange);
    ApplyTileVignette(VignetteSettings::FromRun(*info), tileRect, drawing, nullptr, abort,
                      &vignetteRange);

    // The paper's relief: heights paper / M * k, k from the paper's scale and 'CVpa'. Every
    // neighbour a band pixel reads lies in G, which the paper covers (nothing to reflect), so
    // each paper pixel's height is worked out once instead of for each of its four readers.
    const float floor = info->purpose == kPurposePreviewLow ? 0.5f : 1.0f;
    const float k = float(std::max(double(floor) * 0.5, data->paperScale * 0.5)) * 0.01f *
                    float(GetIntParameter(p, "CVpa"_key));
    const int stride = G.Width();
    std::vector<float> heights(std::size_t(stride) * std::size_t(G.Height()));
    for (int y = G.y0; y < G.y1; ++y) {
        float* h = heights.data() + std::size_t(y - G.y0) * std::size_t(stride);
        for (int x = G.x0; x < G.x1; ++x)
            h[x - G.x0] = float(*paper.ValuePointer(x, y)) / float(kMax) * k;
    }

    Pixel<float> highlight = HighlightColor(p, band.format);
    const Lighting lighting = TileLighting(p, highlight, band.format);
    const PixelFormat resultFormat(band.format, true);
    const bool tileAlpha = band.format.hasAlpha;
    const int tileAlphaIndex = band.format.AlphaIndex();
    const int written =
        GetBoolParameter(p, "CVpr"_key) ? band.format.colorChannels : band.format.totalChannels;
    const int channels = resultFormat.totalChannels;
    const int greyIndex = drawing.format.ColorIndex(0), alphaIndex = drawing.format.AlphaIndex();
    Pixel<T> top(resultFormat), result(resultFormat);
    Pixel<float> w(resultFormat), over(resultFormat);
    // A row's highlight bases first, then their powers all at once.
    const int width = tileRect.Width();
    std::vector<float> rowBase(static_cast<std::size_t>(width)),
        rowPower(static_cast<std::size_t>(width));
    // The pencil over the paper depends on the drawing pixel alone, and runs of equal drawing
    // pixels are common: compositing a pixel like the one before leaves the result as it is.
    bool composited = false;
    T lastGrey = 0, lastCoverage = 0;
    for (int y = tileRect.y0; y < tileRect.y1; ++y) {
        abort.ThrowIfAborted();
        T* t = band.PixelPointer(tileRect.x0, y);
        const T* d = drawing.PixelPointer(tileRect.x0, y);
        const float* h = heights.data() + std::size_t(y - G.y0) * std::size_t(stride) + 1;
        const float* above = h - stride;
        const float* below = h + stride;
        for (int x = 0; x < width; ++x) {
            const float gx = (h[x + 1] - h[x - 1]) * 0.5f;
            const float gy = (below[x] - above[x]) * 0.5f;
            rowBase[std::size_t(x)] = ReliefHighlightBase(gx, gy, gx * gx + gy * gy, lighting);
        }
        PortablePowBatch(rowBase.data(), lighting.exponent, rowPower.data(), width);
        for (int x = 0; x < width; ++x, t += band.pixelStep, d += drawing.pixelStep) {
            // A transparent source pixel turns the pencil black; its coverage stays.
            T grey = d[greyIndex];
            if (tileAlpha)
                grey = T(double(grey) * (double(t[tileAlphaIndex]) / kMax));
            const T coverage = d[alphaIndex];
            if (!composited || grey != lastGrey || coverage != lastCoverage) {
                top.FillColor(grey);
                *top.Alpha() = coverage;
                result.CompositeOver(top, paperColor);
                for (int c = 0; c < channels; ++c)
                    over[c] = float(result[c]) / float(kMax);
                composited = true;
                lastGrey = grey;
                lastCoverage = coverage;
            }
            for (int c = 0; c < channels; ++c)
                w[c] = over[c];
            ApplyReliefHighlightWithPower(w, highlight, rowBase[std::size_t(x)],
                                          rowPower[std::size_t(x)], lighting);
            for (int c = 0; c < written; ++c)
                t[c] = T(std::min(int(std::clamp(w[c], 0.0f, 1.0f) * float(kMax)), kMax));
        }
        lightingRange.Update(double(y + 1 - tileRect.y0) / tileRect.Height());
    }
}

}  // namespace

template <typename T>
Pixel<T> SketchPaperColor(const ParameterMap& parameters, const PixelFormat& tileFormat) {
    return CanvasPixel<T>(parameters, tileFormat, 0.15);
}

template <typename T>
void SketchRenderStageTask<T>::Run() {
    if (!this->tileImage)
        return;
    RenderCellInBands<T>(*this->tileImage, this->progress.get(),
                         [this](Image<T>& band, ProgressUpdateSink& progress) {
                             RenderBand(*this, band, progress);
                         });
}

template Pixel<unsigned char> SketchPaperColor(const ParameterMap&, const PixelFormat&);
template Pixel<unsigned short> SketchPaperColor(const ParameterMap&, const PixelFormat&);
template class SketchRenderStageTask<unsigned char>;
template class SketchRenderStageTask<unsigned short>;

}  // namespace pigmora
