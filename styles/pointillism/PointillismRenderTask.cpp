#include "styles/pointillism/PointillismRenderTask.h"

#include <algorithm>

#include "render/Media.h"
#include "render/RenderPipeline.h"
#include "styles/common/BlurredSource.h"
#include "styles/common/CellBands.h"
#include "styles/common/PaintRelief.h"
#include "styles/common/PaintingTile.h"
#include "styles/pointillism/PointillismPipelineData.h"
#include "styles/pointillism/PointillismStrokeRenderer.h"

namespace pigmora {

namespace {

constexpr ParameterKey kPointillism = "FiPO"_key;

// A tile pixel depends only on the dots that cover it (they are all drawn, wherever their
// centre lies), on the grain and blurred photograph at its own place and, for the relief, on
// its direct neighbours: the paint layers need one pixel around the tile, so the cell is
// painted in bands, each any thread's, with the bytes of the whole cell.
template <typename T>
void RenderBand(PointillismRenderStageTask<T>& task, Image<T>& band, ProgressUpdateSink& progress) {
    PaintingTile<T> t(kPointillism, task.runInfo, band, &progress, 1);
    auto* data = task.stage->pipeline->template DataAs<PointillismPipelineData<T>>();
    const auto renderer = data->strokeRenderer;
    if (!data->brushTextures || !renderer)
        return;
    t.MakeLayers(*data);
    renderer->RenderTile(t.info, t.settings, t.paint, *t.source, t.tileRect, *data, t.height,
                         t.paper, t.strokeRange);
    t.AdjustColorsAndVignette();
    const ParameterMap& p = t.parameters;
    FinishWithPaperAndPaintRelief(
        t, 1.2f, PointillismHeightScale(t.settings.brushSize, GetIntParameter(p, "PTth"_key)),
        PointillismPaperRelief<T>(data->paperScale, t.info->purpose == kPurposePreviewLow,
                                  GetIntParameter(p, "CVpa"_key)));
}

}  // namespace

int PointillismInputReach(const ParameterMap& parameters, const Rect& imageRect,
                          double inverseScale) {
    StyleSettings s;
    InitStyleSettings(kPointillism, s, parameters, imageRect, inverseScale);
    return 1 + BlurReach(PointillismPhotoSigma(s));
}

float PointillismHeightScale(float brushSize, int paintThickness) {
    return float(std::max(0.5, double(brushSize) * 0.1)) * float(0.01 / 32768.0) *
           float(paintThickness);
}

template <typename T>
float PointillismPaperRelief(double paperScale, bool lowPreview, int canvasThickness) {
    constexpr double kMax = sizeof(T) == 1 ? 255.0 : 32768.0;
    return float(std::max(lowPreview ? 0.25 : 0.5, paperScale)) * float(0.01 / kMax) *
           float(canvasThickness);
}

template <typename T>
void PointillismRenderStageTask<T>::Run() {
    if (!this->tileImage)
        return;
    RenderCellInBands<T>(*this->tileImage, this->progress.get(),
                         [this](Image<T>& band, ProgressUpdateSink& progress) {
                             RenderBand(*this, band, progress);
                         });
}

template float PointillismPaperRelief<unsigned char>(double, bool, int);
template float PointillismPaperRelief<unsigned short>(double, bool, int);
template class PointillismRenderStageTask<unsigned char>;
template class PointillismRenderStageTask<unsigned short>;

}  // namespace pigmora
