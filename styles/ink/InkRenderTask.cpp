/*
 * Draws one cell of an ink picture, band by band. Run hands the cell's bands to RenderBand, which
 * takes the finished stroke renderer and the paper from the pipeline data and draws the strokes
 * onto a padded, empty ink layer. The vignette then works on that layer before its alpha is
 * smoothed into the paint layer's alpha. Last, the paper's heights are worked out and the finish
 * combines everything into the band.
 */
#include "styles/ink/InkRenderTask.h"

#include <algorithm>

#include "imageops/ReliefShading.h"
#include "imageops/SmoothAlongEdges.h"
#include "imageops/TileVignette.h"
#include "render/Media.h"
#include "render/RenderPipeline.h"
#include "styles/common/CellBands.h"
#include "styles/common/MediumFinish.h"
#include "styles/common/PaintRelief.h"
#include "styles/common/PaintingTile.h"
#include "styles/ink/InkPipelineData.h"
#include "styles/ink/InkStrokeRenderer.h"

namespace pigmora {

namespace {

constexpr ParameterKey kInk = "FiIN"_key;

// Bands may be drawn by several threads at once, so the layers made here are local and the
// pipeline data is only read.
template <typename T>
void RenderBand(InkRenderStageTask<T>& task, Image<T>& band, ProgressUpdateSink& sink) {
    constexpr int kMax = PaintingTile<T>::kMax;
    PaintingTile<T> t(kInk, task.runInfo, band, &sink, kInkPadding);
    auto* data = task.stage->pipeline->template DataAs<InkPipelineData<T>>();
    // This copy of the shared pointer keeps the renderer alive for the whole band.
    const auto renderer = data->strokeRenderer;
    if (!data->brushTextures || !renderer)
        return;
    t.MakeLayers(*data);
    t.canvas = InkPaperColor<T>(t.parameters, band.format);
    const Rect& Q = t.padded;
    Image<T> ink(InkImageFormat(), Q);
    ink.Fill(T(0));
    t.abort.ThrowIfAborted();
    renderer->RenderTile(t.info, t.settings, ink, *t.source, *data, t.strokeRange);
    ApplyTileVignette(VignetteSettings::FromRun(*t.info), Q, ink, nullptr, t.abort,
                      &t.vignetteRange);

    // The ink's coverage smoothed along its edges, read as it was before the smoothing, so a
    // pixel depends on the ink within two pixels of it only.
    {
        // The alpha is copied out over the padded rect, while the smoothed result covers the tile
        // rect alone: the two extra pixels on each side are there for the smoothing to read.
        SingleChannelImage<T> alpha(Q);
        const int a = ink.format.AlphaIndex();
        for (int y = Q.y0; y < Q.y1; ++y) {
            t.abort.ThrowIfAborted();
            const T* from = ink.PixelPointer(Q.x0, y);
            T* to = alpha.ValuePointer(Q.x0, y);
            for (int x = Q.x0; x < Q.x1; ++x, from += ink.pixelStep)
                *to++ = from[a];
        }
        SingleChannelImage<T> smooth(t.tileRect);
        SmoothAlongEdges(alpha, smooth, t.tileRect, 0.0, t.abort, &t.reliefRange);
        const int paintAlpha = t.paint.format.AlphaIndex();
        for (int y = t.tileRect.y0; y < t.tileRect.y1; ++y) {
            const T* from = smooth.ValuePointer(t.tileRect.x0, y);
            T* to = t.paint.PixelPointer(t.tileRect.x0, y);
            for (int x = t.tileRect.x0; x < t.tileRect.x1; ++x, to += t.paint.pixelStep)
                to[paintAlpha] = *from++;
        }
    }

    // The paper's relief: heights paper / M * g, g from the paper's scale and 'CVpa'.
    const float floor = t.info->purpose == kPurposePreviewLow ? 0.5f : 1.0f;
    // Paper scales below 1 count as 1, or below 0.5 as 0.5 in the low preview. With a scale of 1
    // and 'CVpa' at 50, g is 0.5 * 0.01 * 50 = 0.25, so the heights run from 0 to 0.25.
    const float g = float(std::max(double(floor) * 0.5, data->paperScale * 0.5)) * 0.01f *
                    float(GetIntParameter(t.parameters, "CVpa"_key));
    // Made once over the padded rect, so that the finish can take a row's highlights together.
    // The rect holds every neighbour of a tile pixel, which the reads would otherwise mirror.
    static_assert(kInkPadding >= 1);
    SingleChannelImage<float> heights(Q);
    for (int y = Q.y0; y < Q.y1; ++y) {
        t.abort.ThrowIfAborted();
        const T* paper = t.paper.ValuePointer(Q.x0, y);
        float* h = heights.ValuePointer(Q.x0, y);
        for (int x = Q.x0; x < Q.x1; ++x, paper += t.paper.pixelStep, h += heights.pixelStep)
            *h = float(*paper) / float(kMax) * g;
    }
    FinishWithHeightHighlight(t, 1.0f, heights);
}

}  // namespace

template <typename T>
Pixel<T> InkPaperColor(const ParameterMap& parameters, const PixelFormat& tileFormat) {
    return CanvasPixel<T>(parameters, tileFormat, 0.15);
}

int InkInputReach(const ParameterMap& parameters, const Rect& imageRect, double inverseScale) {
    StyleSettings settings;
    // Without usable settings the blur's reach is unknown, and the answer falls back to the
    // padding plus one pixel.
    if (imageRect.IsEmpty() ||
        !InitStyleSettings(kInk, settings, parameters, imageRect, inverseScale))
        return kInkPadding + 1;
    return kInkPadding + InkSourceReach(settings);
}

template <typename T>
void InkRenderStageTask<T>::Run() {
    if (!this->tileImage)
        return;
    RenderCellInBands<T>(*this->tileImage, this->progress.get(),
                         [this](Image<T>& band, ProgressUpdateSink& progress) {
                             RenderBand(*this, band, progress);
                         });
}

// The template's body stands in this source file, so other files can link only to the depths
// instantiated here.
template Pixel<unsigned char> InkPaperColor(const ParameterMap&, const PixelFormat&);
template Pixel<unsigned short> InkPaperColor(const ParameterMap&, const PixelFormat&);
template class InkRenderStageTask<unsigned char>;
template class InkRenderStageTask<unsigned short>;

}  // namespace pigmora
