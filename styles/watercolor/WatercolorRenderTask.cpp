/*
 * Paints one cell of a watercolor picture from the stroke renderer that a setup run left in the
 * pipeline data. Run cuts the cell into bands, and RenderBand takes each through layers, washes,
 * colour adjustment and paper shading in that order, since each step works on what the one before
 * left in the tile. The two free functions supply the paper's weight in that shading and the
 * distance a band reads beyond its tile.
 */
#include "styles/watercolor/WatercolorRenderTask.h"

#include <algorithm>

#include "render/Media.h"
#include "render/RenderPipeline.h"
#include "styles/common/BlurredSource.h"
#include "styles/common/CellBands.h"
#include "styles/common/PaintRelief.h"
#include "styles/common/PaintingTile.h"
#include "styles/watercolor/WatercolorPipelineData.h"
#include "styles/watercolor/WatercolorStrokeRenderer.h"

namespace pigmora {

template <typename T>
float WatercolorPaperRelief(double paperScale, bool lowPreview, int canvasThickness) {
    // Paper scales below 1 meet the 0.5 floor: a scale of 0.6 gives 0.5 in a normal render but 0.3
    // in the low preview.
    const float scale = float(std::max(lowPreview ? 0.25 : 0.5, paperScale * 0.5));
    if constexpr (sizeof(T) == 1)
        return scale * 0.01f * float(canvasThickness) / 255.0f;
    else
        return scale * (0.01f / 32768.0f) * float(canvasThickness);
}

int WatercolorInputReach(const ParameterMap& parameters, const Rect& imageRect,
                         double inverseScale) {
    StyleSettings s;
    InitStyleSettings("FiWA"_key, s, parameters, imageRect, inverseScale);
    // The 1 matches the margin RenderBand passes to PaintingTile; if that margin grows, this must
    // grow with it.
    return 1 + BlurReach(WatercolorPhotoSigma(s));
}

namespace {

// A tile pixel depends only on the washes over it, on the paper, mask and blurred photograph
// at its own place and, for the relief, on the paper at its direct neighbours: the paper needs
// one pixel around the band, the washes only the band.
template <typename T>
void RenderBand(WatercolorRenderStageTask<T>& task, Image<T>& band, ProgressUpdateSink& progress) {
    PaintingTile<T> t("FiWA"_key, task.runInfo, band, &progress, 1);
    auto* data = task.stage->pipeline->template DataAs<WatercolorPipelineData<T>>();
    // Copying the shared pointer keeps the renderer alive until this band is finished.
    const auto renderer = data->strokeRenderer;
    if (!data->brushTextures || !renderer)
        return;
    t.MakeLayers(*data, false, true);
    renderer->RenderTile(t.info, t.settings, t.paint, *t.source, t.tileRect, *data, t.paper,
                         t.strokeRange);
    t.AdjustColorsAndVignette();

    const float gain =
        WatercolorPaperRelief<T>(data->paperScale, t.info->purpose == kPurposePreviewLow,
                                 GetIntParameter(t.parameters, "CVpa"_key));
    FinishWithPaperShadingAndLevelHighlight(t, 1.05, gain);
}

}  // namespace

template <typename T>
void WatercolorRenderStageTask<T>::Run() {
    if (!this->tileImage)
        return;
    RenderCellInBands<T>(*this->tileImage, this->progress.get(),
                         [this](Image<T>& band, ProgressUpdateSink& progress) {
                             RenderBand(*this, band, progress);
                         });
}

template float WatercolorPaperRelief<unsigned char>(double, bool, int);
template float WatercolorPaperRelief<unsigned short>(double, bool, int);
template class WatercolorRenderStageTask<unsigned char>;
template class WatercolorRenderStageTask<unsigned short>;

}  // namespace pigmora
