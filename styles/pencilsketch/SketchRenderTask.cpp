#include "styles/pencilsketch/SketchRenderTask.h"

#include <algorithm>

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

    // The paper's relief: heights paper / M * k, k from the paper's scale and 'CVpa'.
    const float floor = info->purpose == kPurposePreviewLow ? 0.5f : 1.0f;
    const float k = float(std::max(double(floor) * 0.5, data->paperScale * 0.5)) * 0.01f *
                    float(GetIntParameter(p, "CVpa"_key));
    const auto height = [&](int x, int y) {
        const IntPoint q = G.ReflectPoint(IntPoint{x, y});
        return float(*paper.ValuePointer(q.x, q.y)) / float(kMax) * k;
    };

    Pixel<float> highlight = HighlightColor(p, band.format);
    const Lighting lighting = TileLighting(p, highlight, band.format);
    const PixelFormat resultFormat(band.format, true);
    const bool tileAlpha = band.format.hasAlpha;
    const int tileAlphaIndex = band.format.AlphaIndex();
    const int written =
        GetBoolParameter(p, "CVpr"_key) ? band.format.colorChannels : band.format.totalChannels;
    const int greyIndex = drawing.format.ColorIndex(0), alphaIndex = drawing.format.AlphaIndex();
    Pixel<T> top(resultFormat), result(resultFormat);
    Pixel<float> w(resultFormat);
    for (int y = tileRect.y0; y < tileRect.y1; ++y) {
        abort.ThrowIfAborted();
        T* t = band.PixelPointer(tileRect.x0, y);
        const T* d = drawing.PixelPointer(tileRect.x0, y);
        for (int x = tileRect.x0; x < tileRect.x1;
             ++x, t += band.pixelStep, d += drawing.pixelStep) {
            const float gx = (height(x + 1, y) - height(x - 1, y)) * 0.5f;
            const float gy = (height(x, y + 1) - height(x, y - 1)) * 0.5f;
            // A transparent source pixel turns the pencil black; its coverage stays.
            T grey = d[greyIndex];
            if (tileAlpha)
                grey = T(double(grey) * (double(t[tileAlphaIndex]) / kMax));
            top.FillColor(grey);
            *top.Alpha() = d[alphaIndex];
            result.CompositeOver(top, paperColor);
            for (int c = 0; c < resultFormat.totalChannels; ++c)
                w[c] = float(result[c]) / float(kMax);
            ApplyReliefHighlight(w, highlight, gx, gy, gx * gx + gy * gy, lighting);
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
