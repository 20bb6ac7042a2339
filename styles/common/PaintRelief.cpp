#include "styles/common/PaintRelief.h"

#include <vector>

#include "imageops/PortableMath.h"

namespace pigmora {

namespace {

// One band's view of the relief: a row's gradients, the bases of its highlights' powers and
// the powers themselves, found for the whole row before its pixels are shaded so that the
// powers go through the vector lanes together.
template <typename T, typename At>
class PaperAndPaintRows {
public:
    PaperAndPaintRows(const PaintingTile<T>& t, const SingleChannelImage<unsigned short>& h, At at,
                      float heightScale, float paperRelief)
        : t_(t),
          h_(h),
          at_(at),
          heightScale_(heightScale),
          paperRelief_(paperRelief),
          width_(t.tileRect.Width()),
          gradients_(6 * std::size_t(width_)),
          bases_(2 * std::size_t(width_)),
          powers_(2 * std::size_t(width_)) {}

    void PrepareRow(int y, const Lighting& lighting) {
        const SingleChannelImage<T>& paper = t_.paper;
        const T* tilePixel = t_.tile.PixelPointer(t_.tileRect.x0, y);
        float* g = gradients_.data();
        for (int i = 0, x = t_.tileRect.x0; i < width_;
             ++i, ++x, g += 6, tilePixel += t_.tile.pixelStep) {
            const float o = t_.TileAlphaFraction(tilePixel);
            const float gpx = (at_(paper, x + 1, y) - at_(paper, x - 1, y)) * 0.5f * paperRelief_;
            const float gpy = (at_(paper, x, y + 1) - at_(paper, x, y - 1)) * 0.5f * paperRelief_;
            const float ghx = (at_(h_, x + 1, y) - at_(h_, x - 1, y)) * 0.5f * heightScale_ * o;
            const float ghy = (at_(h_, x, y + 1) - at_(h_, x, y - 1)) * 0.5f * heightScale_ * o;
            g[0] = gpx, g[1] = gpy, g[2] = gpx * gpx + gpy * gpy;
            g[3] = ghx, g[4] = ghy, g[5] = ghx * ghx + ghy * ghy;
            bases_[i] = ReliefHighlightBase(g[0], g[1], g[2], lighting);
            bases_[width_ + i] = ReliefHighlightBase(g[3], g[4], g[5], lighting);
        }
        PortablePowBatch(bases_.data(), lighting.exponent, powers_.data(), 2 * width_);
    }

    void operator()(int x, int, float, Pixel<float>& w, Pixel<float>& highlight,
                    Pixel<float>& shadow, const Lighting& lighting) {
        const int i = x - t_.tileRect.x0;
        const float* g = gradients_.data() + 6 * std::size_t(i);
        ApplyReliefShadingWithPower(w, highlight, shadow, 1.0f, g[0], g[1], g[2], lighting, 1.0f,
                                    powers_[i]);
        ApplyReliefShadingWithPower(w, highlight, shadow, 1.0f, g[3], g[4], g[5], lighting, 0.75f,
                                    powers_[width_ + i]);
    }

private:
    const PaintingTile<T>& t_;
    const SingleChannelImage<unsigned short>& h_;
    At at_;
    float heightScale_;
    float paperRelief_;
    int width_;
    std::vector<float> gradients_;
    std::vector<float> bases_;
    std::vector<float> powers_;
};

}  // namespace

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
    const auto finish = [&](auto at) {
        t.FinishByRows(brightening, [&] {
            return PaperAndPaintRows<T, decltype(at)>(t, h, at, heightScale, paperRelief);
        });
    };
    if (t.tileRect.Inflated(1).IsInside(Q)) {
        finish([](const auto& img, int x, int y) { return float(*img.ValuePointer(x, y)); });
    } else {
        finish([&](const auto& img, int x, int y) {
            const IntPoint c = Q.ClampPoint(IntPoint{x, y});
            return float(*img.ValuePointer(c.x, c.y));
        });
    }
}

template void FinishWithPaperAndPaintRelief(PaintingTile<unsigned char>&, float, float, float);
template void FinishWithPaperAndPaintRelief(PaintingTile<unsigned short>&, float, float, float);

}  // namespace pigmora
