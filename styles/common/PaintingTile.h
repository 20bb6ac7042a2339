// The road every painting medium's tile task takes, around the medium's own stroke drawing and
// relief: the source copied into the tile, the medium's settings, a transparent premultiplied
// paint layer, a 16-bit height map and the paper tile over the padded rect (the tile grown by
// the stroke margin, or by less where the medium's pixels allow), the colour adjustment and
// vignette of the paint, and the per-pixel finish: the paint laid over the canvas colour, lit
// by the medium's relief, brightened and written into the tile (its alpha too unless 'CVpr'
// keeps the source's).
//
// Progress of the task: paper 0..0.1, strokes 0.1..0.85, colours 0.85..0.88, vignette
// 0.88..0.9, the medium's own relief preparation 0.9..0.95, finish 0.95..1. One object per task;
// it writes only the task's tile and its own images. T = unsigned char, unsigned short.
#pragma once

#include <algorithm>
#include <vector>

#include "image/Image.h"
#include "image/ParallelFor.h"
#include "image/Progress.h"
#include "imageops/Lighting.h"
#include "imageops/ReliefShading.h"
#include "render/PipelineData.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"
#include "styles/common/MediumFinish.h"
#include "styles/common/PaintingPipelineData.h"

namespace pigmora {

// The paint layer of a tile of this format: its colour channels with alpha last, premultiplied.
inline PixelFormat PaintLayerFormat(const PixelFormat& tile) {
    return PixelFormat(tile.colorSpace, tile.colorChannels, true, 0, 1);
}

// The paper tile over its own rect: the run's scaled paper repeated, or 0 everywhere with
// 'CVp0' or without a scaled paper (one that could not be loaded).
template <typename T>
void FillPaperTile(const PaintingPipelineData<T>& data, SingleChannelImage<T>& paper,
                   const StageRunInfo<T>& info, AbortTester& abort, ProgressUpdateSink& progress);

// The finish's conversions of a row's n values, lane by lane as the per-pixel code does them:
// v[i] = v[i] / max, and out[i] = trunc(trunc(clamp(v[i], 0, 1) * max) * brightening) held to
// 0..max (the product in double). The vector lanes by default where supported.
inline int FinishedChannel(float v, int max, double brightening) {
    const int value = int(std::clamp(v, 0.0f, 1.0f) * float(max));
    return std::clamp(int(double(value) * brightening), 0, max);
}
void DivideRow(float* v, float max, int n, VectorLanes lanes);
void FinishedChannels(const float* v, int n, int max, double brightening, int* out,
                      VectorLanes lanes);
VectorLanes FastestFinishLanes();

template <typename T>
class PaintingTile {
public:
    static constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;

    // padding: how far the paint layers reach beyond the tile; negative for the medium's
    // stroke margin. A medium whose tile pixels depend only on the strokes drawn over them
    // (and their direct neighbours, for the relief) needs 1.
    PaintingTile(ParameterKey medium, StageRunInfo<T>* info, Image<T>& tile,
                 ProgressUpdateSink* task, int padding = -1);
    PaintingTile(const PaintingTile&) = delete;
    PaintingTile& operator=(const PaintingTile&) = delete;

    // The paint layer, the height map and the paper tile (the scaled paper, or 0 without one).
    // A medium whose paint has no height leaves the height map out (empty); one whose paint is
    // read only where it lies (its relief reads the paper alone) lays it over the tile only.
    void MakeLayers(const PaintingPipelineData<T>& data, bool heightMap = true,
                    bool paintOverTile = false);
    void AdjustColorsAndVignette() { AdjustColorsAndVignette(padded); }
    // The same over `over` alone (clipped to the paint; the height map too): both go pixel by
    // pixel, so a medium that reads no paint outside it afterwards leaves the rest as it is.
    void AdjustColorsAndVignette(const Rect& over);

    // For every tile pixel in row order: the paint's alpha weakened by the tile's, the paint
    // over the canvas into w (0..1 floats, with alpha), relief(x, y, o, w, highlight, shadow,
    // lighting) with o the tile's alpha fraction (1 without alpha), then each written channel
    // trunc(trunc(clamp(w, 0, 1) * max) * brightening) held to 0..max, the product in double.
    template <typename Relief>
    void Finish(double brightening, Relief relief) {
        FinishByRows(brightening, [&] { return PixelRelief<Relief&>{relief}; });
    }
    // Finish for a relief that shades a whole row at once: makeRows() is called once for each
    // band of rows the threads share and returns the band's own object r. For each row y, once
    // w of every pixel is known, r.ShadeRow(y, w, width, format, highlight, shadow, lighting)
    // shades them: channel c of the row's pixel i (from the tile rect's left) is
    // w[c * width + i], in format (the tile's with alpha).
    template <typename MakeRows>
    void FinishByRows(double brightening, MakeRows makeRows);
    // The finish's o for the tile pixel at p.
    float TileAlphaFraction(const T* p) const {
        return tile.format.hasAlpha ? float(p[tile.format.AlphaIndex()]) / float(kMax) : 1.0f;
    }
    // Finish lit by the specular highlight alone of the relief height(x, y) (read at the
    // pixel's four neighbours, central differences halved).
    template <typename Height>
    void FinishWithHighlight(double brightening, Height height) {
        Finish(brightening, [&](int x, int y, float, Pixel<float>& w, Pixel<float>& highlight,
                                Pixel<float>&, const Lighting& lighting) {
            const float gx = (height(x + 1, y) - height(x - 1, y)) * 0.5f;
            const float gy = (height(x, y + 1) - height(x, y - 1)) * 0.5f;
            ApplyReliefHighlight(w, highlight, gx, gy, gx * gx + gy * gy, lighting);
        });
    }

    StageRunInfo<T>* info;
    AbortTester& abort;
    const ParameterMap& parameters;
    Image<T>& tile;
    Rect tileRect;
    const Image<T>* source;  // the run's source at render scale, or the tile itself
    StyleSettings settings;
    Rect padded;
    ProgressRange root, paperRange, strokeRange, colorRange, vignetteRange, reliefRange,
        finishRange;
    Pixel<T> canvas;
    Image<T> paint;
    Image<unsigned short> height;
    SingleChannelImage<T> paper;

private:
    template <typename Relief>
    struct PixelRelief {
        static constexpr bool kShadesRows = false;
        Relief relief;
        void operator()(int x, int y, float o, Pixel<float>& w, Pixel<float>& highlight,
                        Pixel<float>& shadow, const Lighting& lighting) {
            relief(x, y, o, w, highlight, shadow, lighting);
        }
    };
};

template <typename T>
template <typename MakeRows>
void PaintingTile<T>::FinishByRows(double brightening, MakeRows makeRows) {
    const Pixel<float> highlightColor = HighlightColor(parameters, tile.format);
    const Pixel<float> shadowColor = ShadowColor(tile.format);
    const Lighting lighting = TileLighting(parameters, highlightColor, tile.format);
    const int n = GetBoolParameter(parameters, "CVpr"_key) ? tile.format.colorChannels
                                                           : tile.format.totalChannels;
    const bool tileAlpha = tile.format.hasAlpha;
    const int tileAlphaIndex = tile.format.AlphaIndex();
    const int paintAlphaIndex = paint.format.AlphaIndex();
    const PixelFormat resultFormat(tile.format, true);
    PixelFormat topFormat(paint.format, true);
    topFormat.straightAlpha = 1;
    // Every pixel reads only its own tile and paint values and the relief around it, so bands
    // of rows can go to the threads that other cells of the stage have already released. The
    // relief functions overwrite the light colours' opacity before each use, so each band's
    // own copies give the same bytes as one pass.
    ForRowsParallelWhenLarge(
        tileRect, finishRange, [&](int y0, int y1, ProgressUpdateSink* rowSink) {
            Pixel<float> highlight = highlightColor;
            Pixel<float> shadow = shadowColor;
            Pixel<T> top(topFormat);
            Pixel<T> result(resultFormat);
            Pixel<float> w(resultFormat);
            auto relief = makeRows();
            constexpr bool kShadesRows = decltype(relief)::kShadesRows;
            const int width = tileRect.Width();
            // Channel by channel for a relief of whole rows.
            std::vector<float> rowValues(kShadesRows ? std::size_t(width) * w.format.totalChannels
                                                     : 0);
            // The paint over the canvas at one pixel, channel c into v[c * stride].
            const auto compose = [&](T* t, T* pp, float* v, std::size_t stride) {
                if (tileAlpha) {
                    const T ta = t[tileAlphaIndex];
                    pp[paintAlphaIndex] = T(double(pp[paintAlphaIndex]) * (double(ta) / kMax));
                }
                for (int c = 0; c < top.format.totalChannels; ++c)
                    top[c] = pp[c];
                result.CompositeOver(top, canvas);
                // A row's quotients are taken together after its last pixel.
                for (int c = 0; c < resultFormat.totalChannels; ++c)
                    v[c * stride] = kShadesRows ? float(result[c]) : float(result[c]) / float(kMax);
            };
            std::vector<int> rowChannels(kShadesRows ? std::size_t(width) * n : 0);
            const VectorLanes lanes = FastestFinishLanes();
            const auto write = [&](T* t, const float* v, std::size_t stride) {
                for (int c = 0; c < n; ++c)
                    t[c] = T(FinishedChannel(v[c * stride], kMax, brightening));
            };
            for (int y = y0; y < y1; ++y) {
                abort.ThrowIfAborted();
                T* const tileRow = tile.PixelPointer(tileRect.x0, y);
                T* const paintRow = paint.PixelPointer(tileRect.x0, y);
                if constexpr (kShadesRows) {
                    T* t = tileRow;
                    T* pp = paintRow;
                    for (int i = 0; i < width; ++i, t += tile.pixelStep, pp += paint.pixelStep)
                        compose(t, pp, rowValues.data() + i, std::size_t(width));
                    DivideRow(rowValues.data(), float(kMax), int(rowValues.size()), lanes);
                    relief.ShadeRow(y, rowValues.data(), width, resultFormat, highlight, shadow,
                                    lighting);
                    FinishedChannels(rowValues.data(), n * width, kMax, brightening,
                                     rowChannels.data(), lanes);
                    t = tileRow;
                    for (int i = 0; i < width; ++i, t += tile.pixelStep) {
                        for (int c = 0; c < n; ++c)
                            t[c] = T(rowChannels[std::size_t(c) * width + i]);
                    }
                } else {
                    T* t = tileRow;
                    T* pp = paintRow;
                    for (int x = tileRect.x0; x < tileRect.x1;
                         ++x, t += tile.pixelStep, pp += paint.pixelStep) {
                        const float o = TileAlphaFraction(t);
                        compose(t, pp, w.values, 1);
                        relief(x, y, o, w, highlight, shadow, lighting);
                        write(t, w.values, 1);
                    }
                }
                if (rowSink)
                    rowSink->Update(double(y + 1 - tileRect.y0) / tileRect.Height());
            }
        });
}

extern template class PaintingTile<unsigned char>;
extern template class PaintingTile<unsigned short>;

}  // namespace pigmora
