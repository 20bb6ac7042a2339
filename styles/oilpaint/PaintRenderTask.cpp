#include "styles/oilpaint/PaintRenderTask.h"

#include <algorithm>

#include "imageops/ColorAdjuster.h"
#include "imageops/Lighting.h"
#include "imageops/PaperTile.h"
#include "imageops/ReliefShading.h"
#include "imageops/TileVignette.h"
#include "render/Media.h"
#include "render/RenderPipeline.h"
#include "styles/common/MediumFinish.h"
#include "styles/oilpaint/PaintPipelineData.h"
#include "styles/oilpaint/PaintStrokeRenderer.h"

namespace pigmora {

namespace {

constexpr ParameterKey kOilPaint = "FiOP"_key;

}  // namespace

template <typename T>
void PaintRenderStageTask<T>::Run() {
    if (!this->tileImage)
        return;
    constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;
    StageRunInfo<T>* info = this->runInfo;
    AbortTester& abort = *info->abortTester;
    abort.ThrowIfAborted();
    Image<T>& tile = *this->tileImage;
    const Rect tileRect = tile.GetRect();
    const Image<T>* source = info->stageInput.get();
    if (source)
        tile.CopyRectFrom(*source, tileRect.Intersected(source->GetRect()));
    else
        source = &tile;

    const ParameterMap& p = *info->parameters;
    StyleSettings s;
    InitStyleSettings(kOilPaint, s, p, info);
    const Rect Q = tileRect.Inflated(CeilToInt(GetStrokeMargin(kOilPaint, p, info)));
    auto* data = this->stage->pipeline->template DataAs<PaintPipelineData<T>>();
    const auto renderer = data->strokeRenderer;
    if (!data->brushTextures || !renderer)
        return;

    ProgressRange root(this->progress.get(), 0.0, 1.0);
    ProgressRange paperRange(&root, 0.0, 0.1), strokeRange(&root, 0.1, 0.85),
        colorRange(&root, 0.85, 0.88), vignetteRange(&root, 0.88, 0.9),
        finishRange(&root, 0.95, 1.0);

    const Pixel<T> canvas = CanvasPixel<T>(p, tile.format);

    const PixelFormat paintFormat(tile.format.colorSpace, tile.format.colorChannels, true, 0, 1);
    Image<T> paint(paintFormat, Q);
    paint.Fill(T(0));
    abort.ThrowIfAborted();
    Image<unsigned short> height(PixelFormat(kColorSpaceGray, 1, true, 0, 1), Q);
    height.Fill(0);
    abort.ThrowIfAborted();
    SingleChannelImage<T> paper(Q);
    if (GetIntParameter(p, "CVpt"_key) == "CVp0"_key || !data->scaledPaper)
        paper.Fill(T(0));
    else
        FillTileWithPaperTexture(*data->scaledPaper, paper, GetIntParameter(p, "CVcs"_key) * 0.01,
                                 *info, abort, paperRange);

    renderer->RenderTile(info, s, paint, *source, tileRect, *data, height, strokeRange);

    ColorAdjuster<T> adjuster(paint);
    adjuster.Apply(GetIntParameter(p, "COwa"_key) * 0.01, GetIntParameter(p, "COsb"_key) * 0.01,
                   GetIntParameter(p, "COcb"_key) * 0.01, GetIntParameter(p, "CObb"_key) * 0.01,
                   abort, &colorRange);
    ApplyTileVignette(VignetteSettings::FromRun(*info), Q, paint, &height, abort, &vignetteRange);

    SingleChannelImage<unsigned short> h(Q);
    for (int y = Q.y0; y < Q.y1; ++y) {
        abort.ThrowIfAborted();
        const unsigned short* in = height.PixelPointer(Q.x0, y);
        unsigned short* out = h.ValuePointer(Q.x0, y);
        for (int x = Q.x0; x < Q.x1; ++x, in += height.pixelStep)
            *out++ = in[0];
    }

    Pixel<float> highlight = HighlightColor(p, tile.format);
    Pixel<float> shadow = ShadowColor(tile.format);
    const Lighting lighting = TileLighting(p, highlight, tile.format);
    const int n =
        GetBoolParameter(p, "CVpr"_key) ? tile.format.colorChannels : tile.format.totalChannels;

    const float heightScale = std::max(0.5f, s.brushSize * 0.03f) * (0.01f / 32768.0f) *
                              float(GetIntParameter(p, "PTth"_key));
    const float floorScale = info->purpose == kPurposePreviewLow ? 0.25f : 0.5f;
    const float paperRelief = std::max(floorScale, float(data->paperScale)) * 0.01f *
                              float(GetIntParameter(p, "CVpa"_key)) / float(kMax);

    const bool tileAlpha = tile.format.hasAlpha;
    const int tileAlphaIndex = tile.format.AlphaIndex();
    const int paintAlphaIndex = paint.format.AlphaIndex();
    const PixelFormat resultFormat(tile.format, true);
    Pixel<T> top(PixelFormat(paint.format, true));
    top.format.straightAlpha = 1;
    Pixel<T> result(resultFormat);
    Pixel<float> w(resultFormat);
    auto at = [&](const SingleChannelImage<T>& img, int x, int y) {
        const IntPoint c = Q.ClampPoint(IntPoint{x, y});
        return float(*img.ValuePointer(c.x, c.y));
    };
    auto hAt = [&](int x, int y) {
        const IntPoint c = Q.ClampPoint(IntPoint{x, y});
        return float(*h.ValuePointer(c.x, c.y));
    };
    const int rows = tileRect.Height();
    for (int y = tileRect.y0; y < tileRect.y1; ++y) {
        abort.ThrowIfAborted();
        T* t = tile.PixelPointer(tileRect.x0, y);
        T* pp = paint.PixelPointer(tileRect.x0, y);
        for (int x = tileRect.x0; x < tileRect.x1;
             ++x, t += tile.pixelStep, pp += paint.pixelStep) {
            float o = 1.0f;
            if (tileAlpha) {
                const T ta = t[tileAlphaIndex];
                pp[paintAlphaIndex] = T(double(pp[paintAlphaIndex]) * (double(ta) / kMax));
                o = float(ta) / float(kMax);
            }
            const float gpx = (at(paper, x + 1, y) - at(paper, x - 1, y)) * 0.5f * paperRelief;
            const float gpy = (at(paper, x, y + 1) - at(paper, x, y - 1)) * 0.5f * paperRelief;
            const float ghx = (hAt(x + 1, y) - hAt(x - 1, y)) * 0.5f * heightScale * o;
            const float ghy = (hAt(x, y + 1) - hAt(x, y - 1)) * 0.5f * heightScale * o;

            for (int c = 0; c < top.format.totalChannels; ++c)
                top[c] = pp[c];
            result.CompositeOver(top, canvas);
            for (int c = 0; c < resultFormat.totalChannels; ++c)
                w[c] = float(result[c]) / float(kMax);
            ApplyReliefShading(w, highlight, shadow, 1.0f, gpx, gpy, gpx * gpx + gpy * gpy,
                               lighting, 1.0f);
            ApplyReliefShading(w, highlight, shadow, 1.0f, ghx, ghy, ghx * ghx + ghy * ghy,
                               lighting, 0.75f);
            for (int c = 0; c < n; ++c) {
                const int v = int(std::clamp(w[c], 0.0f, 1.0f) * float(kMax));
                t[c] = T(std::clamp(int(float(v) * 1.2f), 0, kMax));
            }
        }
        finishRange.Update(double(y + 1 - tileRect.y0) / rows);
    }
}

template class PaintRenderStageTask<unsigned char>;
template class PaintRenderStageTask<unsigned short>;

}  // namespace pigmora
