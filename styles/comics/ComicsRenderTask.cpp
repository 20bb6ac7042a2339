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
#include "styles/common/PaintingTile.h"

namespace pigmora {

namespace {

// The work image of "Color Comics": the source over the work rect (mirrored beyond it),
// opaque, blurred by 0.2 brush sizes and reduced to the palette's flat tones. Opaque pixels
// premultiply to themselves, and an opaque alpha blurs to itself, so the colours are blurred
// alone, without alpha. The segmenter despeckles and smooths in place, row after row, so what
// it does near its image's border carries a few pixels on: it works on a rect a little wider
// than the work rect.
template <typename T>
void PrepareColourWork(const Image<T>& source, Image<T>& out, float brushSize,
                       const Segmenter<T, unsigned char>& segmenter, AbortTester& abort,
                       ProgressUpdateSink& progress) {
    const PixelFormat& f = out.format;
    Image<T> work(PixelFormat(f.colorSpace, f.colorChannels, false),
                  out.GetRect().Inflated(kComicsSegmentReach));
    CopyImageOpaque(source, work);
    ThrowOnResult(GaussianBlurImage(work, std::max(0.5, 0.2 * double(brushSize)), abort, true,
                                    &progress, 0.0, 0.2));
    ProgressRange segmenting(&progress, 0.2, 1.0);
    segmenter.SegmentTile(work, abort, &segmenting);
    const Rect& r = out.GetRect();
    const int colours = f.colorChannels, alpha = f.AlphaIndex();
    for (int y = r.y0; y < r.y1; ++y) {
        const T* s = work.PixelPointer(r.x0, y);
        T* d = out.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, s += work.pixelStep, d += out.pixelStep) {
            for (int c = 0; c < colours; ++c)
                d[f.ColorIndex(c)] = s[c];
            d[alpha] = T(PaintingTile<T>::kMax);
        }
    }
}

}  // namespace

template <typename T>
float ComicsPaperRelief(double paperScale, bool lowPreview, int canvasThickness,
                        double inverseScale) {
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
    const auto renderer = data->strokeRenderer;
    const auto segmenter = data->segmenter;
    const bool colour = t.settings.IsColorComics();
    if (!data->brushTextures || !renderer || !renderer->textures || (colour && !segmenter))
        return;
    t.MakeLayers(*data, false);
    ProgressRange colourRange(&t.root, 0.1, 0.3), drawing(&t.root, 0.3, 0.85);
    if (colour)
        PrepareColourWork(*t.source, t.paint, t.settings.brushSize, *segmenter, t.abort,
                          colourRange);
    else
        t.abort.ThrowIfAborted();
    RenderComicsTile<T>(*renderer, *t.info, t.settings, t.paint, *t.source, *data, drawing);
    t.AdjustColorsAndVignette();

    const float relief =
        ComicsPaperRelief<T>(data->paperScale, t.info->purpose == kPurposePreviewLow,
                             GetIntParameter(t.parameters, "CVpa"_key), t.info->inverseScale);
    const Rect& Q = t.padded;
    const auto height = [&](int x, int y) {
        const IntPoint q = Q.ReflectPoint(IntPoint{x, y});
        return float(*t.paper.ValuePointer(q.x, q.y)) * relief;
    };
    t.FinishWithHighlight(1.0, height);
}

template float ComicsPaperRelief<unsigned char>(double, bool, int, double);
template float ComicsPaperRelief<unsigned short>(double, bool, int, double);
template class ComicsRenderStageTask<unsigned char>;
template class ComicsRenderStageTask<unsigned short>;

}  // namespace pigmora
