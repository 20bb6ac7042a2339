#include "styles/pastel/PastelRenderTask.h"

#include <algorithm>

#include "render/RenderPipeline.h"
#include "styles/common/CellBands.h"
#include "styles/common/PaintRelief.h"
#include "styles/common/PaintingTile.h"
#include "styles/pastel/PastelPipelineData.h"
#include "styles/pastel/PastelStrokeRenderer.h"

namespace pigmora {

template <typename T>
float PastelPaperRelief(double paperScale, bool lowPreview, int canvasThickness) {
    const float scale = float(std::max(lowPreview ? 0.25 : 0.5, paperScale * 0.5));
    if constexpr (sizeof(T) == 1)
        return scale * 0.01f * float(canvasThickness) / 255.0f;
    else
        return scale * (0.01f / 32768.0f) * float(canvasThickness);
}

namespace {

// A tile pixel depends only on the strokes that cover it (they are all drawn, wherever their
// anchor lies), on the grain and blurred photograph at its own place and, for the relief, on
// its direct neighbours: the paint layers need one pixel around the tile, so the cell is
// painted in bands, each any thread's, with the bytes of the whole cell.
template <typename T>
void RenderBand(PastelRenderStageTask<T>& task, Image<T>& band, ProgressUpdateSink& progress) {
    PaintingTile<T> t("FiPA"_key, task.runInfo, band, &progress, 1);
    auto* data = task.stage->pipeline->template DataAs<PastelPipelineData<T>>();
    const auto renderer = data->strokeRenderer;
    if (!data->brushTextures || !renderer)
        return;
    t.MakeLayers(*data);
    renderer->RenderTile(t.info, t.settings, t.paint, *t.source, t.tileRect, *data, t.height,
                         t.paper, t.strokeRange);
    t.AdjustColorsAndVignette();

    // One relief of paper and chalk; the chalk counts only as far as the source is opaque.
    const ParameterMap& p = t.parameters;
    const Rect& Q = t.padded;
    const float heightScale = std::max(0.5f, t.settings.brushSize * 0.05f) / 32768.0f;
    const float paperRelief = PastelPaperRelief<T>(
        data->paperScale, t.info->purpose == kPurposePreviewLow, GetIntParameter(p, "CVpa"_key));
    const Image<T>& source = *t.source;
    const bool sourceAlpha = source.format.hasAlpha;
    const int sourceAlphaIndex = source.format.AlphaIndex();
    const Rect sourceRect = source.GetRect();
    SingleChannelImage<float> F(Q);
    const int rows = Q.Height();
    for (int y = Q.y0; y < Q.y1; ++y) {
        t.abort.ThrowIfAborted();
        const unsigned short* h = t.height.PixelPointer(Q.x0, y);
        const T* paper = t.paper.ValuePointer(Q.x0, y);
        float* f = F.ValuePointer(Q.x0, y);
        for (int x = Q.x0; x < Q.x1; ++x, h += t.height.pixelStep) {
            float o = 1.0f;
            if (sourceAlpha && x >= sourceRect.x0 && x < sourceRect.x1 && y >= sourceRect.y0 &&
                y < sourceRect.y1)
                o = float(source.PixelPointer(x, y)[sourceAlphaIndex]) /
                    float(PaintingTile<T>::kMax);
            *f++ = float(*paper++) * paperRelief + float(h[0]) * heightScale * o;
        }
        t.reliefRange.Update(double(y + 1 - Q.y0) / rows);
    }

    FinishWithHeightHighlight(t, 1.0f, F);
}

}  // namespace

template <typename T>
void PastelRenderStageTask<T>::Run() {
    if (!this->tileImage)
        return;
    RenderCellInBands<T>(*this->tileImage, this->progress.get(),
                         [this](Image<T>& band, ProgressUpdateSink& progress) {
                             RenderBand(*this, band, progress);
                         });
}

template float PastelPaperRelief<unsigned char>(double, bool, int);
template float PastelPaperRelief<unsigned short>(double, bool, int);
template class PastelRenderStageTask<unsigned char>;
template class PastelRenderStageTask<unsigned short>;

}  // namespace pigmora
