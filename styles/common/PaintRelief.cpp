#include "styles/common/PaintRelief.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "imageops/PortableMath.h"

namespace pigmora {

namespace {

// The row's pixels (channel c of pixel i at w[c * n + i]) lit by each relief in turn with its
// strength: opaque RGB rows through vector lanes, others pixel by pixel.
void ShadeRowByReliefs(const ReliefRow* reliefs, const float* strengths, int count, float* w,
                       int width, std::size_t n, const PixelFormat& format, Pixel<float>& highlight,
                       Pixel<float>& shadow, const Lighting& lighting) {
    const bool opaqueRGB =
        format.colorChannels == 3 && format.hasAlpha &&
        std::all_of(w + format.AlphaIndex() * n, w + (format.AlphaIndex() + 1) * n,
                    [](float a) { return a == 1.0f; });
    if (opaqueRGB) {
        float* c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = w + format.ColorIndex(k) * n;
        for (int r = 0; r < count; ++r)
            ApplyReliefShadingToOpaqueRow(c[0], c[1], c[2], width, reliefs[r], highlight, shadow,
                                          lighting, strengths[r]);
        return;
    }
    Pixel<float> pixel(format);
    for (int i = 0; i < width; ++i) {
        for (int c = 0; c < format.totalChannels; ++c)
            pixel[c] = w[c * n + i];
        for (int r = 0; r < count; ++r) {
            const ReliefRow& row = reliefs[r];
            ApplyReliefShadingWithPower(pixel, highlight, shadow, 1.0f, row.gx[i], row.gy[i],
                                        row.lengthSquared[i], lighting, strengths[r], row.power[i]);
        }
        for (int c = 0; c < format.totalChannels; ++c)
            w[c * n + i] = pixel[c];
    }
}

// One band's view of the relief: a row's gradients, the bases of its highlights' powers and
// the powers themselves, found for the whole row before its pixels are shaded, so that the
// powers and, for opaque pixels, the shading go through vector lanes.
// kInside: every neighbour of a tile pixel lies in the padded rect, so rows are read
// directly; otherwise each read is held to the rect.
template <typename T, bool kInside>
class PaperAndPaintRows {
public:
    static constexpr bool kShadesRows = true;

    PaperAndPaintRows(const PaintingTile<T>& t, const SingleChannelImage<unsigned short>& h,
                      float heightScale, float paperRelief)
        : t_(t),
          h_(h),
          heightScale_(heightScale),
          paperRelief_(paperRelief),
          width_(t.tileRect.Width()),
          values_(10 * std::size_t(width_)) {
        // The base and the power take two rows each.
        for (int k = kPaperX; k <= kPower; ++k)
            row_[k] = values_.data() + std::size_t(k <= kBase ? k : k + 1) * width_;
    }

    void ShadeRow(int y, float* w, int width, const PixelFormat& format, Pixel<float>& highlight,
                  Pixel<float>& shadow, const Lighting& lighting) {
        const std::size_t n = std::size_t(width_);
        GradientsOfRow(y, lighting);
        // The bases of both reliefs stand side by side, and so do their powers.
        PortablePowBatch(row_[kBase], lighting.exponent, row_[kPower], 2 * width_);
        const ReliefRow reliefs[2] = {
            {row_[kPaperX], row_[kPaperY], row_[kPaperSquared], row_[kPower]},
            {row_[kPaintX], row_[kPaintY], row_[kPaintSquared], row_[kPower] + n}};
        const float strengths[2] = {1.0f, 0.75f};
        ShadeRowByReliefs(reliefs, strengths, 2, w, width, n, format, highlight, shadow, lighting);
    }

private:
    enum Row { kPaperX, kPaperY, kPaperSquared, kPaintX, kPaintY, kPaintSquared, kBase, kPower };

    void GradientsOfRow(int y, const Lighting& lighting) {
        if constexpr (kInside) {
            // Row pointers, so that the reads need no address arithmetic of the images.
            const auto rows = [&](const auto& image, auto* r) {
                r[0] = image.ValuePointer(t_.tileRect.x0, y - 1);
                r[1] = image.ValuePointer(t_.tileRect.x0, y);
                r[2] = image.ValuePointer(t_.tileRect.x0, y + 1);
                return int(image.pixelStep);
            };
            const T* p[3];
            const unsigned short* hr[3];
            const int ps = rows(t_.paper, p), hs = rows(h_, hr);
            GradientsOfRow(
                y, lighting, [&](int i, int dx, int dy) { return float(p[1 + dy][(i + dx) * ps]); },
                [&](int i, int dx, int dy) { return float(hr[1 + dy][(i + dx) * hs]); });
        } else {
            const auto at = [&](const auto& image, int i, int dx, int dy) {
                const IntPoint c = t_.padded.ClampPoint(IntPoint{t_.tileRect.x0 + i + dx, y + dy});
                return float(*image.ValuePointer(c.x, c.y));
            };
            GradientsOfRow(
                y, lighting, [&](int i, int dx, int dy) { return at(t_.paper, i, dx, dy); },
                [&](int i, int dx, int dy) { return at(h_, i, dx, dy); });
        }
    }

    // paper(i, dx, dy) and height(i, dx, dy): the value dx, dy from the row's pixel i.
    template <typename Paper, typename Height>
    void GradientsOfRow(int y, const Lighting& lighting, Paper paper, Height height) {
        const T* tilePixel = t_.tile.PixelPointer(t_.tileRect.x0, y);
        float *gpx = row_[kPaperX], *gpy = row_[kPaperY], *gp2 = row_[kPaperSquared];
        float *ghx = row_[kPaintX], *ghy = row_[kPaintY], *gh2 = row_[kPaintSquared];
        float* bases = row_[kBase];
        for (int i = 0; i < width_; ++i, tilePixel += t_.tile.pixelStep) {
            const float o = t_.TileAlphaFraction(tilePixel);
            gpx[i] = (paper(i, 1, 0) - paper(i, -1, 0)) * 0.5f * paperRelief_;
            gpy[i] = (paper(i, 0, 1) - paper(i, 0, -1)) * 0.5f * paperRelief_;
            ghx[i] = (height(i, 1, 0) - height(i, -1, 0)) * 0.5f * heightScale_ * o;
            ghy[i] = (height(i, 0, 1) - height(i, 0, -1)) * 0.5f * heightScale_ * o;
            gp2[i] = gpx[i] * gpx[i] + gpy[i] * gpy[i];
            gh2[i] = ghx[i] * ghx[i] + ghy[i] * ghy[i];
            bases[i] = ReliefHighlightBase(gpx[i], gpy[i], gp2[i], lighting);
            bases[width_ + i] = ReliefHighlightBase(ghx[i], ghy[i], gh2[i], lighting);
        }
    }

    const PaintingTile<T>& t_;
    const SingleChannelImage<unsigned short>& h_;
    float heightScale_;
    float paperRelief_;
    int width_;
    // The rows of Row, the base and the power each twice as wide: the paper's, then the
    // paint's.
    std::vector<float> values_;
    float* row_[kPower + 1];
};

// A band's view of one relief lit in full (shadow and highlight, strength 1) from a field that
// holds every neighbour of the tile, read directly: a row's gradients and the bases of their
// powers first, then the powers together. Slopes (f(x + 1) - f(x - 1)) * 0.5, times gain with
// kGain. With kLevelHighlight the highlight of a level surface, the same for every pixel, goes
// over them all after.
template <typename V, bool kGain, bool kLevelHighlight>
class DirectShadingRows {
public:
    static constexpr bool kShadesRows = true;

    DirectShadingRows(const Rect& tileRect, const SingleChannelImage<V>& field, float gain = 1.0f)
        : tileRect_(tileRect),
          field_(field),
          gain_(gain),
          width_(tileRect.Width()),
          values_(5 * std::size_t(width_)) {}

    void ShadeRow(int y, float* w, int width, const PixelFormat& format, Pixel<float>& highlight,
                  Pixel<float>& shadow, const Lighting& lighting) {
        const std::size_t n = std::size_t(width_);
        float *gx = values_.data(), *gy = gx + n, *g2 = gy + n, *base = g2 + n, *power = base + n;
        const V* above = field_.ValuePointer(tileRect_.x0, y - 1);
        const V* row = field_.ValuePointer(tileRect_.x0, y);
        const V* below = field_.ValuePointer(tileRect_.x0, y + 1);
        const std::ptrdiff_t step = field_.pixelStep;
        const float gain = gain_;
        const auto slope = [gain](V a, V b) {
            if constexpr (kGain)
                return (float(a) - float(b)) * 0.5f * gain;
            return (float(a) - float(b)) * 0.5f;
        };
        for (int i = 0; i < width_; ++i) {
            gx[i] = slope(row[(i + 1) * step], row[(i - 1) * step]);
            gy[i] = slope(below[i * step], above[i * step]);
            g2[i] = gx[i] * gx[i] + gy[i] * gy[i];
            base[i] = ReliefHighlightBase(gx[i], gy[i], g2[i], lighting);
        }
        PortablePowBatch(base, lighting.exponent, power, width_);
        const ReliefRow relief{gx, gy, g2, power};
        const float strength = 1.0f;
        ShadeRowByReliefs(&relief, &strength, 1, w, width, n, format, highlight, shadow, lighting);
        if constexpr (kLevelHighlight) {
            const float level = ReliefHighlightBase(0.0f, 0.0f, 0.0f, lighting);
            if (level <= 0.0f)
                return;
            const float levelPower = PortablePow(level, lighting.exponent);
            Pixel<float> pixel(format);
            for (int i = 0; i < width; ++i)
                HighlightRowPixel(w, n, i, pixel, highlight, level, levelPower, lighting);
        }
    }

private:
    Rect tileRect_;
    const SingleChannelImage<V>& field_;
    float gain_;
    int width_;
    std::vector<float> values_;
};

}  // namespace

template <typename T>
void FinishWithFieldShading(PaintingTile<T>& t, float brightening,
                            const SingleChannelImage<float>& field) {
    t.FinishByRows(brightening,
                   [&] { return DirectShadingRows<float, false, false>(t.tileRect, field); });
}

template <typename T>
void FinishWithPaperShadingAndLevelHighlight(PaintingTile<T>& t, double brightening, float gain) {
    t.FinishByRows(brightening,
                   [&] { return DirectShadingRows<T, true, true>(t.tileRect, t.paper, gain); });
}

template <typename T>
void FinishWithHeightHighlight(PaintingTile<T>& t, float brightening,
                               const SingleChannelImage<float>& heights) {
    // Every neighbour of a tile pixel lies in the padded rect once it reaches a pixel beyond the
    // tile; only a narrower one needs its reads held to the rect.
    if (t.tileRect.Inflated(1).IsInside(t.padded)) {
        FinishWithHighlightRows(t, brightening,
                                [&](int x, int y) { return *heights.ValuePointer(x, y); });
    } else {
        FinishWithHighlightRows(t, brightening, [&](int x, int y) {
            const IntPoint c = t.padded.ClampPoint(IntPoint{x, y});
            return *heights.ValuePointer(c.x, c.y);
        });
    }
}

template <typename T>
void FinishWithPaperAndPaintRelief(PaintingTile<T>& t, float brightening, float heightScale,
                                   float paperRelief) {
    const Rect& Q = t.padded;
    SingleChannelImage<unsigned short> h(Q);
    for (int y = Q.y0; y < Q.y1; ++y) {
        t.abort.ThrowIfAborted();
        const unsigned short* in = t.height.PixelPointer(Q.x0, y);
        unsigned short* out = h.ValuePointer(Q.x0, y);
        for (int x = Q.x0; x < Q.x1; ++x, in += t.height.pixelStep)
            *out++ = in[0];
    }
    // Every neighbour of a tile pixel lies in the padded rect once it reaches a pixel beyond the
    // tile; only a narrower one needs its reads held to the rect.
    const auto finish = [&](auto inside) {
        t.FinishByRows(brightening, [&] {
            return PaperAndPaintRows<T, decltype(inside)::value>(t, h, heightScale, paperRelief);
        });
    };
    if (t.tileRect.Inflated(1).IsInside(Q))
        finish(std::true_type());
    else
        finish(std::false_type());
}

template void FinishWithFieldShading(PaintingTile<unsigned char>&, float,
                                     const SingleChannelImage<float>&);
template void FinishWithFieldShading(PaintingTile<unsigned short>&, float,
                                     const SingleChannelImage<float>&);
template void FinishWithPaperShadingAndLevelHighlight(PaintingTile<unsigned char>&, double, float);
template void FinishWithPaperShadingAndLevelHighlight(PaintingTile<unsigned short>&, double, float);
template void FinishWithHeightHighlight(PaintingTile<unsigned char>&, float,
                                        const SingleChannelImage<float>&);
template void FinishWithHeightHighlight(PaintingTile<unsigned short>&, float,
                                        const SingleChannelImage<float>&);
template void FinishWithPaperAndPaintRelief(PaintingTile<unsigned char>&, float, float, float);
template void FinishWithPaperAndPaintRelief(PaintingTile<unsigned short>&, float, float, float);

}  // namespace pigmora
