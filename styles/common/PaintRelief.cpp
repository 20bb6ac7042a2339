#include "styles/common/PaintRelief.h"

namespace pigmora {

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
    const SingleChannelImage<T>& paper = t.paper;
    // Every neighbour of a tile pixel lies in the padded rect once it reaches a pixel beyond the
    // tile; only a narrower one needs its reads held to the rect.
    const auto finish = [&](auto at) {
        t.Finish(brightening, [&](int x, int y, float o, Pixel<float>& w, Pixel<float>& highlight,
                                  Pixel<float>& shadow, const Lighting& lighting) {
            const float gpx = (at(paper, x + 1, y) - at(paper, x - 1, y)) * 0.5f * paperRelief;
            const float gpy = (at(paper, x, y + 1) - at(paper, x, y - 1)) * 0.5f * paperRelief;
            const float ghx = (at(h, x + 1, y) - at(h, x - 1, y)) * 0.5f * heightScale * o;
            const float ghy = (at(h, x, y + 1) - at(h, x, y - 1)) * 0.5f * heightScale * o;
            ApplyReliefShading(w, highlight, shadow, 1.0f, gpx, gpy, gpx * gpx + gpy * gpy,
                               lighting, 1.0f);
            ApplyReliefShading(w, highlight, shadow, 1.0f, ghx, ghy, ghx * ghx + ghy * ghy,
                               lighting, 0.75f);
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
