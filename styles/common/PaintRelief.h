// The finishes that light a tile a row at once (the powers of a row's highlights through
// vector lanes). That of the media whose paint stands on its paper (oil paint, pointillism):
// each tile pixel is lit first by the relief of the paper tile and then by that of the paint's
// height map at three quarters of the weight, the paint's counting only as far as the tile is
// opaque. Gradients are central differences on the padded rect, its edges clamped.
//
// heightScale and paperRelief turn height-map and paper values into slopes. Runs inside one
// tile task over its own PaintingTile. T = unsigned char, unsigned short.
#pragma once

#include <cstddef>
#include <vector>

#include "imageops/PortableMath.h"
#include "styles/common/PaintingTile.h"

namespace pigmora {

template <typename T>
void FinishWithPaperAndPaintRelief(PaintingTile<T>& tile, float brightening, float heightScale,
                                   float paperRelief);

extern template void FinishWithPaperAndPaintRelief(PaintingTile<unsigned char>&, float, float,
                                                   float);
extern template void FinishWithPaperAndPaintRelief(PaintingTile<unsigned short>&, float, float,
                                                   float);

// The finish lit by the relief of `field` in full (shadow and highlight, strength 1), with
// central differences read directly: the field must cover the tile rect grown by one pixel.
// Each pixel gets the bytes of ApplyReliefShading with its own power.
template <typename T>
void FinishWithFieldShading(PaintingTile<T>& tile, float brightening,
                            const SingleChannelImage<float>& field);

// The finish lit by the relief of the tile's paper in full (shadow and highlight, strength 1),
// slopes (paper(x + 1) - paper(x - 1)) * 0.5 * gain, and then by the highlight of a level
// surface (ApplyReliefHighlight with no slope), whose power is the same for every pixel: the
// bytes of those two calls at each pixel. The paper must cover the tile rect grown by one pixel.
template <typename T>
void FinishWithPaperShadingAndLevelHighlight(PaintingTile<T>& tile, double brightening, float gain);

// ApplyReliefHighlightWithPower on pixel i of a row whose channel c stands at w[c * n + i], as
// a row finish hands its pixels over; pixel holds the row's format.
inline void HighlightRowPixel(float* w, std::size_t n, int i, Pixel<float>& pixel,
                              Pixel<float>& highlight, float base, float power,
                              const Lighting& lighting) {
    const int channels = pixel.format.totalChannels;
    for (int c = 0; c < channels; ++c)
        pixel[c] = w[c * n + std::size_t(i)];
    ApplyReliefHighlightWithPower(pixel, highlight, base, power, lighting);
    for (int c = 0; c < channels; ++c)
        w[c * n + std::size_t(i)] = pixel[c];
}

// A band's view of a relief lit by its highlight alone: a row's gradients and the bases of
// their powers first, then the powers together through vector lanes, then the pixels.
// height(x, y) gives the relief at every pixel a tile pixel's neighbours reach.
template <typename Height>
class HighlightRows {
public:
    static constexpr bool kShadesRows = true;

    HighlightRows(const Rect& tileRect, Height height)
        : tileRect_(tileRect),
          height_(height),
          width_(tileRect.Width()),
          values_(2 * std::size_t(width_)) {}

    void ShadeRow(int y, float* w, int width, const PixelFormat& format, Pixel<float>& highlight,
                  Pixel<float>&, const Lighting& lighting) {
        const std::size_t n = std::size_t(width_);
        float *base = values_.data(), *power = base + n;
        for (int i = 0; i < width_; ++i) {
            const int x = tileRect_.x0 + i;
            const float gx = (height_(x + 1, y) - height_(x - 1, y)) * 0.5f;
            const float gy = (height_(x, y + 1) - height_(x, y - 1)) * 0.5f;
            base[i] = ReliefHighlightBase(gx, gy, gx * gx + gy * gy, lighting);
        }
        PortablePowBatch(base, lighting.exponent, power, width_);
        Pixel<float> pixel(format);
        for (int i = 0; i < width; ++i)
            if (base[i] > 0.0f)
                HighlightRowPixel(w, n, i, pixel, highlight, base[i], power[i], lighting);
    }

private:
    Rect tileRect_;
    Height height_;
    int width_;
    std::vector<float> values_;
};

// PaintingTile::FinishWithHighlight with a row's powers taken together: the same bytes.
// height is read from the threads that share the rows at once.
template <typename T, typename Height>
void FinishWithHighlightRows(PaintingTile<T>& tile, double brightening, const Height& height) {
    tile.FinishByRows(brightening,
                      [&] { return HighlightRows<const Height&>(tile.tileRect, height); });
}

// The highlight of the paper's relief alone, heights paper x scale read reflected into the
// padded rect, a row's powers taken together.
template <typename T>
void FinishWithPaperHighlightRows(PaintingTile<T>& tile, double brightening, float scale) {
    FinishWithHighlightRows(tile, brightening, [&](int x, int y) {
        const IntPoint q = tile.padded.ReflectPoint(IntPoint{x, y});
        return float(*tile.paper.ValuePointer(q.x, q.y)) * scale;
    });
}

// The finish lit by the specular highlight alone of the relief `heights` over the padded rect
// (PaintingTile::FinishWithHighlight with its reads held to that rect), a row's powers taken
// together: the same bytes.
template <typename T>
void FinishWithHeightHighlight(PaintingTile<T>& tile, float brightening,
                               const SingleChannelImage<float>& heights);

}  // namespace pigmora
