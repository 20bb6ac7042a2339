/*
 * Paints a colour pencil tile in bands. Run splits the cell and gives each band to RenderBand,
 * which builds its own PaintingTile, while the brush textures and stroke renderer come from the
 * pipeline data that the bands share. Strokes and colour adjustment come before the highlight
 * pass, which takes its heights from the paper alone.
 */
#include "styles/colorpencil/ColorPencilRenderTask.h"

#include <algorithm>

#include "render/RenderPipeline.h"
#include "styles/colorpencil/ColorPencilPipelineData.h"
#include "styles/colorpencil/ColorPencilStrokeRenderer.h"
#include "styles/common/CellBands.h"
#include "styles/common/PaintRelief.h"
#include "styles/common/PaintingTile.h"

namespace pigmora {

float ColorPencilReliefFactor(double paperScale, bool lowPreview, int paintThickness) {
    // At thickness 50 and paper scale 1.5 the result is 0.5 * 0.75 = 0.375; at scale 0.4 the low
    // preview's floor applies, giving 0.5 * 0.25 = 0.125.
    const double floor = lowPreview ? 0.5 : 1.0;
    return float(paintThickness) * 0.01f * float(std::max(paperScale * 0.5, floor * 0.5));
}

namespace {

// A tile pixel depends only on the strokes over it and, for the relief, on the paper at its
// direct neighbours: the paper needs one pixel around the band, the stroke layer only the band
// and no height map.
template <typename T>
void RenderBand(ColorPencilRenderStageTask<T>& task, Image<T>& band, ProgressUpdateSink& progress) {
    PaintingTile<T> t("FiCP"_key, task.runInfo, band, &progress, 1);
    auto* data = task.stage->pipeline->template DataAs<ColorPencilPipelineData<T>>();
    // This copy of the shared pointer keeps the renderer alive until the band is done.
    const auto renderer = data->strokeRenderer;
    if (!data->brushTextures || !renderer)
        return;
    t.MakeLayers(*data, false, true);
    renderer->RenderTile(t.info, t.settings, t.paint, *t.source, *data, t.paper, t.strokeRange);
    t.AdjustColorsAndVignette();

    // Dividing by kMax makes a paper value of kMax give exactly the relief factor as its height,
    // at either depth.
    const float factor =
        ColorPencilReliefFactor(data->paperScale, t.info->purpose == kPurposePreviewLow,
                                GetIntParameter(t.parameters, "PTth"_key)) /
        float(PaintingTile<T>::kMax);
    const Rect& Q = t.paper.GetRect();
    const auto height = [&](int x, int y) {
        // Coordinates are reflected about the paper's rect before the pixel is read.
        const IntPoint q = Q.ReflectPoint(IntPoint{x, y});
        return float(*t.paper.ValuePointer(q.x, q.y)) * factor;
    };
    t.reliefRange.Update(1.0);
    FinishWithHighlightRows(t, 1.0, height);
}

}  // namespace

template <typename T>
void ColorPencilRenderStageTask<T>::Run() {
    if (!this->tileImage)
        return;
    RenderCellInBands<T>(*this->tileImage, this->progress.get(),
                         [this](Image<T>& band, ProgressUpdateSink& progress) {
                             RenderBand(*this, band, progress);
                         });
}

template class ColorPencilRenderStageTask<unsigned char>;
template class ColorPencilRenderStageTask<unsigned short>;

}  // namespace pigmora
