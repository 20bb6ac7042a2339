#include "strokes/TexturedPolygonFiller.h"

#include <cstdint>
#include <type_traits>

#include "strokes/PaintBlend.h"

namespace pigmora {

template <typename T>
TexturedPolygonFiller<T>::TexturedPolygonFiller(Image<T>& target, Image<unsigned short>& heightMap)
    : scan_(target.GetRect().Intersected(heightMap.GetRect())),
      target_(&target),
      heightMap_(&heightMap) {
    quadVertices.reserve(10);
    quadTexture.reserve(10);
    const PixelFormat& f = target.format;
    for (int j = 0; j < 3; ++j)
        targetColorIndex_[j] = j < f.colorChannels ? f.ColorIndex(j) : -1;
    targetAlphaIndex_ = f.hasAlpha ? f.AlphaIndex() : -1;
    const HeightMapLayout layout(heightMap.format);
    heightIndex_ = layout.heightIndex;
    coverageIndex_ = layout.coverageIndex;
}

template <typename T>
void TexturedPolygonFiller<T>::Fill(bool forward, ColorOperation<T>& brush, IntPolygon polygon,
                                    const IntPoint* texture) {
    const Image<unsigned short>* dab = brush.dabImage.get();
    // The unclamped sampler reads a texel's right and lower neighbours.
    if (dab == nullptr || dab->Width() < 2 || dab->Height() < 2 || dab->format.totalChannels < 3)
        return;
    scan_.Fill(forward, polygon, texture,
               [&](int y, const EdgeWalker& left, const EdgeWalker& right) {
                   FillSpan(brush, y, left, right);
               });
}

template <typename T>
void TexturedPolygonFiller<T>::FillBackward(ColorOperation<T>& brush, IntPolygon polygon,
                                            const IntPoint* texture) {
    Fill(false, brush, polygon, texture);
}

template <typename T>
void TexturedPolygonFiller<T>::FillForward(ColorOperation<T>& brush, IntPolygon polygon,
                                           const IntPoint* texture) {
    Fill(true, brush, polygon, texture);
}

template <typename T>
void TexturedPolygonFiller<T>::FillSpan(ColorOperation<T>& brush, int y, const EdgeWalker& left,
                                        const EdgeWalker& right) {
    SpanSetup span;
    if (!SetUpSpan(left, right, scan_.clip, span))
        return;
    constexpr unsigned M = kPaintMax<T>;
    const Image<unsigned short>& dab = *brush.dabImage;
    const unsigned short* dabData = dab.Data();
    const std::ptrdiff_t dabPixel = dab.pixelStep, dabRow = dab.rowStep;
    const Pixel<T>& c = brush.color;
    const int ncol = c.format.colorChannels < 3 ? c.format.colorChannels : 3;
    unsigned k[3] = {0, 0, 0};
    for (int j = 0; j < ncol; ++j)
        k[j] = c.values[c.format.ColorIndex(j)];
    const unsigned a = c.values[c.format.AlphaIndex()];
    unsigned short* sample = brush.sample.values;
    const bool writeSample = brush.sample.format.totalChannels >= 3;

    T* t = target_->PixelPointer(span.xStart, y);
    unsigned short* h = heightMap_->PixelPointer(span.xStart, y);
    int u = span.u, v = span.v;
    for (int x = span.xStart; x < span.xEnd; ++x) {
        const int iu = u >> 16, iv = v >> 16;
        const unsigned fu = unsigned(u) & 0xFFFFu, fv = unsigned(v) & 0xFFFFu;
        // The paint operation's weights, each truncated on its own, so that a quad and a path
        // drawn through the same dab give the same bytes.
        const std::uint64_t gu = 65536u - fu, gv = 65536u - fv;
        const unsigned w00 = unsigned((gu * gv) >> 16), w10 = unsigned((gv * fu) >> 16),
                       w01 = unsigned((gu * fv) >> 16),
                       w11 = unsigned((std::uint64_t(fu) * fv) >> 16);
        const unsigned short* p00 = dabData + std::ptrdiff_t(iu - dab.GetRect().x0) * dabPixel +
                                    std::ptrdiff_t(iv - dab.GetRect().y0) * dabRow;
        const unsigned short* p10 = p00 + dabPixel;
        const unsigned short* p01 = p00 + dabRow;
        const unsigned short* p11 = p01 + dabPixel;
        unsigned s[3];
        for (int ch = 0; ch < 3; ++ch)
            s[ch] = (p00[ch] * w00 + p10[ch] * w10 + p01[ch] * w01 + p11[ch] * w11) >> 16;
        if (writeSample) {
            sample[0] = (unsigned short)s[0];
            sample[1] = (unsigned short)s[1];
            sample[2] = (unsigned short)s[2];
        }
        if (s[2] != 0) {
            const unsigned q = (s[2] * a) >> 15;
            for (int j = 0; j < 3; ++j) {
                if (targetColorIndex_[j] < 0)
                    continue;
                T& tv = t[targetColorIndex_[j]];
                tv = T(PaintOver<M>((k[j] * s[0]) >> 15, tv, q));
            }
            if (targetAlphaIndex_ >= 0) {
                T& tv = t[targetAlphaIndex_];
                tv = T(PaintOver<M>(q, tv, q));
            }
            if (heightIndex_ >= 0)
                h[heightIndex_] = (unsigned short)PaintOver<32768u>(s[1], h[heightIndex_], s[2]);
            if (coverageIndex_ >= 0)
                h[coverageIndex_] =
                    (unsigned short)PaintOver<32768u>(s[2], h[coverageIndex_], s[2]);
        }
        u += span.du;
        v += span.dv;
        t += target_->pixelStep;
        h += heightMap_->pixelStep;
    }
}

template class TexturedPolygonFiller<unsigned char>;
template class TexturedPolygonFiller<unsigned short>;

}  // namespace pigmora
