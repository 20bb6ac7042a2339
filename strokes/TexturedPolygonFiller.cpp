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

namespace {

// The truncated bilinear weights of the paint operation at 16.16 position (u, v), each
// truncated on its own, so that a quad and a path drawn through the same dab give the same
// bytes; and the dab pixel they weigh.
struct DabTap {
    unsigned w00, w10, w01, w11;
    const unsigned short* p00;
};

inline DabTap TapAt(int u, int v, const unsigned short* data, std::ptrdiff_t origin,
                    std::ptrdiff_t dabPixel, std::ptrdiff_t dabRow) {
    const int iu = u >> 16, iv = v >> 16;
    const unsigned fu = unsigned(u) & 0xFFFFu, fv = unsigned(v) & 0xFFFFu;
    const std::uint64_t gu = 65536u - fu, gv = 65536u - fv;
    return {unsigned((gu * gv) >> 16), unsigned((gv * fu) >> 16), unsigned((gu * fv) >> 16),
            unsigned((std::uint64_t(fu) * fv) >> 16),
            data + (origin + std::ptrdiff_t(iu) * dabPixel + std::ptrdiff_t(iv) * dabRow)};
}

inline unsigned Sample(const DabTap& t, int ch, std::ptrdiff_t dabPixel, std::ptrdiff_t dabRow) {
    const unsigned short* p = t.p00 + ch;
    return (p[0] * t.w00 + p[dabPixel] * t.w10 + p[dabRow] * t.w01 +
            p[dabRow + dabPixel] * t.w11) >>
           16;
}

// Where the span writes, read once: the filler's members stay out of the loop, which writes
// through byte pointers the compiler cannot tell from them.
struct SpanLayout {
    int colorIndex[3];
    int alphaIndex;
    int heightIndex;
    int coverageIndex;
};

// The span's pixels: the dab's alpha (its third channel) first, and its colour intensity and
// height only where that alpha covers. Every channel of the target is laid over as one blend,
// so the layout flags only leave out the channels the images do not have.
template <typename T, bool Alpha, bool Height, bool Coverage>
void PaintSpan(T* t, std::ptrdiff_t step, unsigned short* h, std::ptrdiff_t heightStep, int count,
               int u, int v, int du, int dv, const unsigned short* data, std::ptrdiff_t origin,
               std::ptrdiff_t dabPixel, std::ptrdiff_t dabRow, const unsigned* k, unsigned a,
               const SpanLayout& layout) {
    constexpr unsigned M = kPaintMax<T>;
    const int c0 = layout.colorIndex[0], c1 = layout.colorIndex[1], c2 = layout.colorIndex[2];
    const int ai = layout.alphaIndex, hi = layout.heightIndex, ci = layout.coverageIndex;
    const unsigned k0 = k[0], k1 = k[1], k2 = k[2];
    for (int i = 0; i < count; ++i, u += du, v += dv, t += step, h += heightStep) {
        // Where the four texels under the pixel have no alpha, nothing is painted whatever the
        // weights: the dab's clear border costs four reads.
        const unsigned short* corner =
            data +
            (origin + std::ptrdiff_t(u >> 16) * dabPixel + std::ptrdiff_t(v >> 16) * dabRow) + 2;
        if ((corner[0] | corner[dabPixel] | corner[dabRow] | corner[dabRow + dabPixel]) == 0)
            continue;
        const DabTap tap = TapAt(u, v, data, origin, dabPixel, dabRow);
        const unsigned s2 = Sample(tap, 2, dabPixel, dabRow);
        if (s2 == 0)
            continue;
        const unsigned s0 = Sample(tap, 0, dabPixel, dabRow);
        const unsigned q = (s2 * a) >> 15;
        if (c0 >= 0)
            t[c0] = T(PaintOver<M>((k0 * s0) >> 15, t[c0], q));
        if (c1 >= 0)
            t[c1] = T(PaintOver<M>((k1 * s0) >> 15, t[c1], q));
        if (c2 >= 0)
            t[c2] = T(PaintOver<M>((k2 * s0) >> 15, t[c2], q));
        if constexpr (Alpha)
            t[ai] = T(PaintOver<M>(q, t[ai], q));
        if constexpr (Height)
            h[hi] = (unsigned short)PaintOver<32768u>(Sample(tap, 1, dabPixel, dabRow), h[hi], s2);
        if constexpr (Coverage)
            h[ci] = (unsigned short)PaintOver<32768u>(s2, h[ci], s2);
    }
}

}  // namespace

template <typename T>
void TexturedPolygonFiller<T>::FillSpan(ColorOperation<T>& brush, int y, const EdgeWalker& left,
                                        const EdgeWalker& right) {
    SpanSetup span;
    if (!SetUpSpan(left, right, scan_.clip, span))
        return;
    const Image<unsigned short>& dab = *brush.dabImage;
    const std::ptrdiff_t dabPixel = dab.pixelStep, dabRow = dab.rowStep;
    // The sampler's positions are dab coordinates: the origin is the offset of (0, 0) from the
    // dab's first pixel.
    const unsigned short* data = dab.Data();
    const std::ptrdiff_t origin =
        -std::ptrdiff_t(dab.GetRect().x0) * dabPixel - std::ptrdiff_t(dab.GetRect().y0) * dabRow;
    const Pixel<T>& c = brush.color;
    const int ncol = c.format.colorChannels < 3 ? c.format.colorChannels : 3;
    unsigned k[3] = {0, 0, 0};
    for (int j = 0; j < ncol; ++j)
        k[j] = c.values[c.format.ColorIndex(j)];
    const unsigned a = c.values[c.format.AlphaIndex()];
    const int count = span.xEnd - span.xStart;

    // The sample register keeps what the last pixel of the span read.
    if (brush.sample.format.totalChannels >= 3 && count > 0) {
        const DabTap last = TapAt(span.u + (count - 1) * span.du, span.v + (count - 1) * span.dv,
                                  data, origin, dabPixel, dabRow);
        unsigned short* sample = brush.sample.values;
        for (int ch = 0; ch < 3; ++ch)
            sample[ch] = (unsigned short)Sample(last, ch, dabPixel, dabRow);
    }

    const SpanLayout layout{{targetColorIndex_[0], targetColorIndex_[1], targetColorIndex_[2]},
                            targetAlphaIndex_,
                            heightIndex_,
                            coverageIndex_};
    T* t = target_->PixelPointer(span.xStart, y);
    unsigned short* h = heightMap_->PixelPointer(span.xStart, y);
    const std::ptrdiff_t step = target_->pixelStep, heightStep = heightMap_->pixelStep;
    const auto paint = [&](auto alpha, auto height, auto coverage) {
        PaintSpan<T, decltype(alpha)::value, decltype(height)::value, decltype(coverage)::value>(
            t, step, h, heightStep, count, span.u, span.v, span.du, span.dv, data, origin, dabPixel,
            dabRow, k, a, layout);
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (layout.alphaIndex >= 0)
        layout.heightIndex >= 0
            ? (layout.coverageIndex >= 0 ? paint(Yes(), Yes(), Yes()) : paint(Yes(), Yes(), No()))
            : (layout.coverageIndex >= 0 ? paint(Yes(), No(), Yes()) : paint(Yes(), No(), No()));
    else
        layout.heightIndex >= 0
            ? (layout.coverageIndex >= 0 ? paint(No(), Yes(), Yes()) : paint(No(), Yes(), No()))
            : (layout.coverageIndex >= 0 ? paint(No(), No(), Yes()) : paint(No(), No(), No()));
}

template class TexturedPolygonFiller<unsigned char>;
template class TexturedPolygonFiller<unsigned short>;

}  // namespace pigmora
