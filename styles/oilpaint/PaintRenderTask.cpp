#include "styles/oilpaint/PaintRenderTask.h"

#include <algorithm>

#include "render/RenderPipeline.h"
#include "styles/common/CellBands.h"
#include "styles/common/PaintRelief.h"
#include "styles/common/PaintingTile.h"
#include "styles/oilpaint/PaintPipelineData.h"
#include "styles/oilpaint/PaintStrokeRenderer.h"

namespace pigmora {

namespace {

// A tile pixel depends only on the strokes that cover it (they are all drawn, wherever their
// anchor lies) and, for the relief, on its direct neighbours: the paint layers need one pixel
// around the tile, not the whole stroke margin that every cell would repaint. So the cell is
// painted in bands, each any thread's, with the bytes of the whole cell.
template <typename T>
void RenderBand(PaintRenderStageTask<T>& task, Image<T>& band, ProgressUpdateSink& progress) {
    PaintingTile<T> t("FiOP"_key, task.runInfo, band, &progress, 1);
    auto* data = task.stage->pipeline->template DataAs<PaintPipelineData<T>>();
    const auto renderer = data->strokeRenderer;
    if (!data->brushTextures || !renderer)
        return;
    t.MakeLayers(*data);
    renderer->RenderTile(t.info, t.settings, t.paint, *t.source, t.tileRect, *data, t.height,
                         t.strokeRange);
    t.AdjustColorsAndVignette();

    const ParameterMap& p = t.parameters;
    const float heightScale = std::max(0.5f, t.settings.brushSize * 0.03f) * (0.01f / 32768.0f) *
                              float(GetIntParameter(p, "PTth"_key));
    const float floorScale = t.info->purpose == kPurposePreviewLow ? 0.25f : 0.5f;
    const float paperRelief = std::max(floorScale, float(data->paperScale)) * 0.01f *
                              float(GetIntParameter(p, "CVpa"_key)) / float(PaintingTile<T>::kMax);
    FinishWithPaperAndPaintRelief(t, 1.2f, heightScale, paperRelief);
}

}  // namespace

template <typename T>
void PaintRenderStageTask<T>::Run() {
    if (!this->tileImage)
        return;
    RenderCellInBands<T>(*this->tileImage, this->progress.get(),
                         [this](Image<T>& band, ProgressUpdateSink& progress) {
                             RenderBand(*this, band, progress);
                         });
}

template class PaintRenderStageTask<unsigned char>;
template class PaintRenderStageTask<unsigned short>;

}  // namespace pigmora
