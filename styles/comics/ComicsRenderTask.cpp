/*
 * Paints one comics tile by passing a single PaintingTile through a fixed chain: flat tones in
 * colour mode, then halftone and ink, colour adjustment with vignette, and the paper-lit finish.
 * The steps share the tile's work image and each builds on the pixels the one before left there,
 * so their order matters. Textures, segmenter and paper scale come from the pipeline record, which
 * is only read here.
 */
#include "styles/comics/ComicsRenderTask.h"

#include <algorithm>

#include "image/ImageImpl.h"
#include "image/RenderException.h"
#include "imageops/CopyImageOpaque.h"
#include "imageops/GaussianBlur.h"
#include "render/RenderPipeline.h"
#include "styles/comics/ComicsPipelineData.h"
#include "styles/comics/ComicsSettings.h"
#include "styles/comics/ComicsTileRenderer.h"
#include "styles/common/PaintRelief.h"
#include "styles/common/PaintingTile.h"
#include "styles/segmenter/SegmenterSetup.h"

namespace pigmora {

template <typename T>
float ComicsPaperRelief(double paperScale, bool lowPreview, int canvasThickness,
                        double inverseScale) {
    // With thickness 50, paper scale 1.6 and inverse scale 2 this gives 0.5 x 0.8 / 2 = 0.2, which
    // 8-bit data then divides by 255. A paper scale still at 0 falls back to the floor.
    const float k = float(double(canvasThickness) * 0.01) *
                    float(std::max(lowPreview ? 0.25 : 0.5, paperScale * 0.5)) /
                    float(inverseScale);
    if constexpr (sizeof(T) == 1)
        return k / 255.0f;
    else
        return k * (1.0f / 32768.0f);
}

template <typename T>
void ComicsRenderStageTask<T>::Run() {
    if (!this->tileImage)
        return;
    PaintingTile<T> t(kComicsMedium, this->runInfo, *this->tileImage, this->progress.get());
    auto* data = this->stage->pipeline->template DataAs<ComicsPipelineData<T>>();
    // Local shared pointers keep both objects alive until the tile is done, even if the record is
    // given others.
    const auto renderer = data->strokeRenderer;
    const auto segmenter = data->segmenter;
    const bool colour = t.settings.IsColorComics();
    if (!data->brushTextures || !renderer || !renderer->textures || (colour && !segmenter))
        return;
    t.MakeLayers(*data, false);
    ProgressRange colourRange(&t.root, 0.1, 0.3), drawing(&t.root, 0.3, 0.85);
    // The blur follows the brush: size 20 gives 4, while size 2 would give 0.4 and is held at 0.5.
    if (colour)
        // "Color Comics": the flat tones of the work rect blurred by 0.2 brush sizes.
        SegmentWorkImage(*t.source, t.paint, std::max(0.5, 0.2 * double(t.settings.brushSize)),
                         kComicsSegmentReach, *segmenter, t.abort, colourRange);
    else
        t.abort.ThrowIfAborted();
    // The finish reads the paint over the tile alone.
    RenderComicsTile<T>(*renderer, *t.info, t.settings, t.paint, t.tileRect, *t.source, *data,
                        drawing);
    t.AdjustColorsAndVignette(t.tileRect);

    const float relief =
        ComicsPaperRelief<T>(data->paperScale, t.info->purpose == kPurposePreviewLow,
                             GetIntParameter(t.parameters, "CVpa"_key), t.info->inverseScale);
    FinishWithPaperHighlightRows(t, 1.0, relief);
}

template float ComicsPaperRelief<unsigned char>(double, bool, int, double);
template float ComicsPaperRelief<unsigned short>(double, bool, int, double);
template class ComicsRenderStageTask<unsigned char>;
template class ComicsRenderStageTask<unsigned short>;

}  // namespace pigmora
