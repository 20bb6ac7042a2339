#include "styles/impasto/ImpastoRenderTask.h"

#include <algorithm>

#include "render/Media.h"
#include "render/RenderPipeline.h"
#include "styles/common/CellBands.h"
#include "styles/common/PaintRelief.h"
#include "styles/common/PaintingTile.h"
#include "styles/impasto/ImpastoPipelineData.h"
#include "styles/impasto/ImpastoStrokeRenderer.h"

namespace pigmora {

namespace {

// With the pickups read from the whole picture (ImpastoPickups.h), a tile pixel depends only
// on the strokes over it and, for the relief, on its direct neighbours: the layers need one
// pixel around the tile, and the cell is painted in bands that any free thread takes, with the
// bytes of the whole cell. Without them (a renderer made elsewhere) the paths pick up from the
// tile's own canvas, which needs the whole stroke margin.
template <typename T>
bool Picked(ImpastoRenderStageTask<T>& task, const Image<T>& tile) {
    auto* data = task.stage->pipeline->template DataAs<ImpastoPipelineData<T>>();
    if (!data->strokeRenderer)
        return false;
    StyleSettings settings;
    InitStyleSettings("FiIM"_key, settings, *task.runInfo->parameters, task.runInfo);
    return data->strokeRenderer->HasPickupsFor(settings, task.runInfo->inverseScale,
                                               PaintLayerFormat(tile.format));
}

template <typename T>
void RenderBand(ImpastoRenderStageTask<T>& task, Image<T>& band, ProgressUpdateSink* progress,
                bool picked) {
    auto* data = task.stage->pipeline->template DataAs<ImpastoPipelineData<T>>();
    PaintingTile<T> t("FiIM"_key, task.runInfo, band, progress, picked ? 1 : -1);
    const auto renderer = data->strokeRenderer;
    if (!data->brushTextures || !renderer)
        return;
    t.MakeLayers(*data);
    renderer->RenderTile(t.info, t.settings, t.paint, *t.source, t.tileRect, *data, t.height,
                         t.paper, t.strokeRange);
    t.AdjustColorsAndVignette();

    // One relief from paper and paint together, over the height map grown by one pixel so the
    // shading reads plain central differences.
    const ParameterMap& p = t.parameters;
    constexpr int kMax = PaintingTile<T>::kMax;
    const float paintHeight = float(std::max(0.5f, t.settings.brushSize * 0.1f)) * 3.0517577e-07f *
                              float(GetIntParameter(p, "PTth"_key));
    const float levelFloor = t.info->purpose == kPurposePreviewLow ? 0.5f : 1.0f;
    const float paperRelief = float(std::max(double(levelFloor), data->paperScale)) * 0.01f *
                              float(GetIntParameter(p, "CVpa"_key)) / float(kMax);
    const Rect& Q = t.padded;
    const Rect F = Q.Inflated(1);
    SingleChannelImage<float> field(F);
    const Image<T>& source = *t.source;
    const bool sourceAlpha = source.format.hasAlpha;
    const int sourceAlphaIndex = source.format.AlphaIndex();
    const Rect s = source.GetRect();
    for (int y = F.y0; y < F.y1; ++y) {
        t.abort.ThrowIfAborted();
        float* out = field.ValuePointer(F.x0, y);
        for (int x = F.x0; x < F.x1; ++x) {
            const IntPoint q = Q.ReflectPoint(IntPoint{x, y});
            float weight = 1.0f;
            if (sourceAlpha && q.x >= s.x0 && q.x < s.x1 && q.y >= s.y0 && q.y < s.y1)
                weight = float(source.PixelPointer(q.x, q.y)[sourceAlphaIndex]) / float(kMax);
            *out++ = float(*t.paper.ValuePointer(q.x, q.y)) * paperRelief +
                     float(t.height.PixelPointer(q.x, q.y)[0]) * paintHeight * weight;
        }
        t.reliefRange.Update(double(y + 1 - F.y0) / F.Height());
    }

    FinishWithFieldShading(t, 1.1f, field);
}

}  // namespace

template <typename T>
void ImpastoRenderStageTask<T>::Run() {
    if (!this->tileImage)
        return;
    if (!Picked(*this, *this->tileImage)) {
        RenderBand(*this, *this->tileImage, this->progress.get(), false);
        return;
    }
    RenderCellInBands<T>(*this->tileImage, this->progress.get(),
                         [this](Image<T>& band, ProgressUpdateSink& progress) {
                             RenderBand(*this, band, &progress, true);
                         });
}

template class ImpastoRenderStageTask<unsigned char>;
template class ImpastoRenderStageTask<unsigned short>;

}  // namespace pigmora
