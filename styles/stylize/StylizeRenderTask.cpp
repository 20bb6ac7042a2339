/*
 * Paints one tile and works out how high the paper stands under the light. The run takes the
 * renderer and segmenter that the setup installed, fills a work image with flat colour or canvas,
 * lets the tile renderer shade and draw on it, adjusts the colours and finally lays the result
 * over the paper into the tile. The pipeline data is only read for these steps, so the setup must
 * have finished first.
 */
#include "styles/stylize/StylizeRenderTask.h"

#include <algorithm>

#include "image/ImageImpl.h"
#include "render/RenderPipeline.h"
#include "styles/common/PaintRelief.h"
#include "styles/common/PaintingTile.h"
#include "styles/segmenter/SegmenterSetup.h"
#include "styles/stylize/StylizePipelineData.h"
#include "styles/stylize/StylizeSettings.h"
#include "styles/stylize/StylizeTileRenderer.h"

namespace pigmora {

// With thickness 100, paper scale 1 and inverse scale 1, k is 1 x max(0.5, 0.5) = 0.5, and full
// paper value gives that same height at both depths. The inverse scale is a divisor and must not
// be 0.
template <typename T>
float StylizePaperRelief(double paperScale, bool lowPreview, int canvasThickness,
                         double inverseScale) {
    const float k = float(double(canvasThickness) * 0.01 *
                          std::max(lowPreview ? 0.25 : 0.5, paperScale * 0.5) / inverseScale);
    if constexpr (sizeof(T) == 1)
        return k / 255.0f;
    else
        return k * (1.0f / 32768.0f);
}

template <typename T>
void StylizeRenderStageTask<T>::Run() {
    if (!this->tileImage)
        return;
    PaintingTile<T> t(kStylizeMedium, this->runInfo, *this->tileImage, this->progress.get());
    auto* data = this->stage->pipeline->template DataAs<StylizePipelineData<T>>();
    const auto renderer = data->strokeRenderer;
    const auto segmenter = data->segmenter;
    const bool lineArt = t.settings.IsLineArt();
    // Only the colour branch dereferences the segmenter, so line art may go on without one.
    if (!renderer || (!lineArt && !segmenter))
        return;
    t.MakeLayers(*data, false);
    // The work image holds straight colour: opaque flat colour, or the canvas.
    t.paint.format.straightAlpha = 1;
    ProgressRange photograph(&t.root, 0.1, 0.3), drawing(&t.root, 0.3, 0.85);
    if (lineArt) {
        t.paint.SetAllPixels(t.canvas);
        t.abort.ThrowIfAborted();
    } else {
        // Brush size 10 blurs by 2; below 2.5 the floor of 0.5 takes over.
        SegmentWorkImage(*t.source, t.paint, std::max(0.5, double(t.settings.brushSize) * 0.2),
                         kSegmentTileReach, *segmenter, t.abort, photograph);
    }
    // The finish reads the paint over the tile alone.
    StylizeTileRenderer<T>(*renderer, *t.info, t.settings, t.paint, t.tileRect, *t.source, *data,
                           drawing);
    t.AdjustColorsAndVignette(t.tileRect);

    const float relief =
        StylizePaperRelief<T>(data->paperScale, t.info->purpose == kPurposePreviewLow,
                              GetIntParameter(t.parameters, "CVpa"_key), t.info->inverseScale);
    FinishWithPaperHighlightRows(t, 1.0, relief);
}

template float StylizePaperRelief<unsigned char>(double, bool, int, double);
template float StylizePaperRelief<unsigned short>(double, bool, int, double);
template class StylizeRenderStageTask<unsigned char>;
template class StylizeRenderStageTask<unsigned short>;

}  // namespace pigmora
