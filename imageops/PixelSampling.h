// Reading an image between its pixels, and widening an 8-bit pixel to float. These run once
// per brush-texture sample of every stroke pixel: inline, no allocation, no state, safe on any
// number of threads over images nobody writes at the time.
//
// SampleBilinear (8-bit, double coordinates in image pixels). With alpha, the alpha is the
// element after the colour channels; neighbours outside the image rect are transparent, colour
// is weighted by alpha, the output alpha is trunc(sum of weights) and a zero total writes no
// colour (a view keeps what its image held). Without alpha the point is clamped to
// [x0, x1 - 0.01] x [y0, y1 - 0.01], neighbours beyond the far edges repeat the edge pixel,
// and every channel is interpolated. Results truncate toward zero. An empty image without alpha
// writes nothing.
//
// SampleBilinearFixed (16-bit, 0..32768, coordinates 16.16 fixed point: value >> 16 is the
// pixel, the low 16 bits the fraction). The point is clamped to [x0, x1 - 50/65536] (likewise
// y), so far-away points read the nearest border pixel; integer arithmetic only; the weights
// are truncated one by one and not renormalised, so results may lie slightly below the exact
// interpolation. An empty image writes nothing.
//
// ToFloat: every component of an 8-bit pixel divided by 255 in single precision; the format of
// the output pixel is not touched.
#pragma once

#include <cmath>
#include <cstdint>

#include "image/Image.h"
#include "image/Pixel.h"

namespace pigmora {

inline void SampleBilinear(const Image<unsigned char>& image, double x, double y,
                           Pixel<unsigned char>& out) {
    const Rect& r = image.GetRect();
    const int channels = image.format.totalChannels;
    if (image.format.hasAlpha) {
        const int n = image.format.colorChannels;
        const double flx = std::floor(x), fly = std::floor(y);
        // Both columns (or both rows) outside: every neighbour is transparent. Testing in double
        // first keeps far-away or non-finite points from overflowing the integer conversion.
        if (!(flx + 1.0 >= r.x0 && flx < r.x1 && fly + 1.0 >= r.y0 && fly < r.y1)) {
            out.values[n] = 0;
            return;
        }
        const int ix = int(flx), iy = int(fly);
        const double fx = x - flx, fy = y - fly;
        const bool left = ix >= r.x0, right = ix + 1 < r.x1;
        const bool top = iy >= r.y0, bottom = iy + 1 < r.y1;
        const unsigned char* p00 = left && top ? image.PixelPointer(ix, iy) : nullptr;
        const unsigned char* p01 = left && bottom ? image.PixelPointer(ix, iy + 1) : nullptr;
        const unsigned char* p10 = right && top ? image.PixelPointer(ix + 1, iy) : nullptr;
        const unsigned char* p11 = right && bottom ? image.PixelPointer(ix + 1, iy + 1) : nullptr;
        const double w00 = p00 ? (1.0 - fx) * (1.0 - fy) * p00[n] : 0.0;
        const double w01 = p01 ? (1.0 - fx) * fy * p01[n] : 0.0;
        const double w10 = p10 ? fx * (1.0 - fy) * p10[n] : 0.0;
        const double w11 = p11 ? fx * fy * p11[n] : 0.0;
        const double total = w00 + w01 + w10 + w11;
        out.values[n] = static_cast<unsigned char>(total);
        if (total == 0.0)
            return;
        for (int c = 0; c < n; ++c) {
            double sum = 0.0;
            if (p00)
                sum += p00[c] * w00;
            if (p01)
                sum += p01[c] * w01;
            if (p10)
                sum += p10[c] * w10;
            if (p11)
                sum += p11[c] * w11;
            out.values[c] = static_cast<unsigned char>(sum / total);
        }
        return;
    }
    if (r.IsEmpty())
        return;
    // Written so that a NaN lands on the near edge instead of reaching the integer conversion.
    const double hx = r.x1 - 0.01, hy = r.y1 - 0.01;
    x = !(x >= r.x0) ? double(r.x0) : (x > hx ? hx : x);
    y = !(y >= r.y0) ? double(r.y0) : (y > hy ? hy : y);
    const double flx = std::floor(x), fly = std::floor(y);
    const int ix = int(flx), iy = int(fly);
    const double fx = x - flx, fy = y - fly;
    const bool rightClamped = ix + 1 >= r.x1, bottomClamped = iy + 1 >= r.y1;
    const unsigned char* p00 = image.PixelPointer(ix, iy);
    const unsigned char* p10 = rightClamped ? p00 : p00 + image.pixelStep;
    const unsigned char* p01 = bottomClamped ? p00 : p00 + image.rowStep;
    const unsigned char* p11 =
        rightClamped ? p01 : (bottomClamped ? p00 : p00 + image.diagonalStep);
    const double gx = 1.0 - fx, gy = 1.0 - fy;
    // Each product taken left to right, value first, as the rule is written: folding the two
    // fractions into one weight first rounds differently and changes some truncated results.
    for (int c = 0; c < channels; ++c) {
        out.values[c] = static_cast<unsigned char>(p00[c] * gx * gy + p01[c] * gx * fy +
                                                   p10[c] * fx * gy + p11[c] * fx * fy);
    }
}

// The four texels a SampleBilinearFixed point reads and their weights; At(c) is channel c of
// the sample. For an image that is not empty.
struct FixedBilinearTaps {
    const unsigned short *p00, *p01, *p10, *p11;
    std::uint32_t w00, w01, w10, w11;

    unsigned short At(int c) const {
        const std::uint32_t sum = p00[c] * w00 + p01[c] * w01 + p10[c] * w10 + p11[c] * w11;
        return static_cast<unsigned short>(sum >> 16);
    }
};

// What the taps of an image's points read of it, copied out once: a loop of samples that
// stores into 8-bit pixels would otherwise reload the image's fields at every point, since
// such stores may alias them. TapsAt<true> is for points known to lie inside the rect short
// of its last column and row, which need no clamping; RunInside tells a run of such points.
struct FixedBilinearGrid {
    explicit FixedBilinearGrid(const Image<unsigned short>& image)
        : rect(image.GetRect()),
          origin(image.PixelPointer(rect.x0, rect.y0)),
          pixel(image.pixelStep),
          row(image.rowStep),
          diagonal(image.diagonalStep),
          // The bounds in 64 bits: an image placed far from the origin must not overflow them.
          lx(std::int64_t(rect.x0) * 65536),
          hx(std::int64_t(rect.x1) * 65536 - 50),
          ly(std::int64_t(rect.y0) * 65536),
          hy(std::int64_t(rect.y1) * 65536 - 50) {}

    // Whether every point of a run of count (at least 1) from (x, y) by (dx, dy) is one that
    // TapsAt<true> and PartitionTapsAt<true> may take. The points move along a line, so the run's
    // two ends decide; ends inside keep every point between them in 32 bits, so the run's wrapping
    // sums never wrap.
    bool RunInside(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy,
                   int count) const {
        const auto inside = [count](std::int64_t first, std::int64_t delta, int lo, int hi) {
            const std::int64_t last = first + delta * (count - 1);
            const std::int64_t low = std::int64_t(lo) * 65536;
            const std::int64_t high = (std::int64_t(hi) - 1) * 65536;
            return first >= low && first < high && last >= low && last < high;
        };
        return inside(x, dx, rect.x0, rect.x1) && inside(y, dy, rect.y0, rect.y1);
    }

    // A point held inside the rect as the taps take it (kInside: known to lie there), as its
    // texel and the fractions towards the next column and row.
    struct HeldPoint {
        int ix, iy;
        std::uint32_t fx, fy;
    };
    template <bool kInside = false>
    HeldPoint Hold(std::int32_t x, std::int32_t y) const {
        const std::int64_t cx = kInside ? x : (x < lx ? lx : (x > hx ? hx : x));
        const std::int64_t cy = kInside ? y : (y < ly ? ly : (y > hy ? hy : y));
        return {int(cx >> 16), int(cy >> 16), std::uint32_t(cx & 0xFFFF),
                std::uint32_t(cy & 0xFFFF)};
    }

    const unsigned short* TexelAt(int ix, int iy) const {
        return origin + std::ptrdiff_t(ix - rect.x0) * pixel + std::ptrdiff_t(iy - rect.y0) * row;
    }

    template <bool kInside = false>
    FixedBilinearTaps TapsAt(std::int32_t x, std::int32_t y) const {
        const HeldPoint h = Hold<kInside>(x, y);
        const std::uint64_t fx = h.fx, fy = h.fy;
        const bool rightClamped = !kInside && h.ix + 1 >= rect.x1;
        const bool bottomClamped = !kInside && h.iy + 1 >= rect.y1;
        FixedBilinearTaps t;
        t.p00 = TexelAt(h.ix, h.iy);
        t.p10 = rightClamped ? t.p00 : t.p00 + pixel;
        t.p01 = bottomClamped ? t.p00 : t.p00 + row;
        t.p11 = rightClamped ? t.p01 : (bottomClamped ? t.p00 : t.p00 + diagonal);
        // (65536 - 0)^2 needs 33 bits; each shifted weight fits in 17.
        t.w00 = std::uint32_t(((65536 - fx) * (65536 - fy)) >> 16);
        t.w01 = std::uint32_t(((65536 - fx) * fy) >> 16);
        t.w10 = std::uint32_t(((65536 - fy) * fx) >> 16);
        t.w11 = std::uint32_t((fx * fy) >> 16);
        return t;
    }

    // The taps with weights that sum to exactly 65536 (w11 = fx fy >> 16, the others what is
    // left of their row and column), so a flat patch samples to its own value; a neighbour
    // beyond the last column or row is the texel that ends it in that direction.
    template <bool kInside = false>
    FixedBilinearTaps PartitionTapsAt(std::int32_t x, std::int32_t y) const {
        const HeldPoint h = Hold<kInside>(x, y);
        const bool right = kInside || h.ix + 1 < rect.x1, below = kInside || h.iy + 1 < rect.y1;
        FixedBilinearTaps t;
        t.p00 = TexelAt(h.ix, h.iy);
        t.p10 = right ? t.p00 + pixel : t.p00;
        t.p01 = below ? t.p00 + row : t.p00;
        t.p11 = right ? (below ? t.p00 + diagonal : t.p10) : t.p01;
        t.w11 = (h.fx * h.fy) >> 16;
        t.w01 = h.fy - t.w11;
        t.w10 = h.fx - t.w11;
        t.w00 = 65536u - h.fx - t.w01;
        return t;
    }

    Rect rect;
    const unsigned short* origin;
    std::ptrdiff_t pixel, row, diagonal;
    std::int64_t lx, hx, ly, hy;
};

inline FixedBilinearTaps FixedBilinearTapsAt(const Image<unsigned short>& image, std::int32_t x,
                                             std::int32_t y) {
    return FixedBilinearGrid(image).TapsAt(x, y);
}

inline void SampleBilinearFixed(const Image<unsigned short>& image, std::int32_t x, std::int32_t y,
                                Pixel<unsigned short>& out) {
    if (image.GetRect().IsEmpty())
        return;
    const FixedBilinearTaps t = FixedBilinearTapsAt(image, x, y);
    const int channels = image.format.totalChannels;
    for (int c = 0; c < channels; ++c)
        out.values[c] = t.At(c);
}

inline void ToFloat(const Pixel<unsigned char>& in, Pixel<float>& out) {
    for (int c = 0; c < in.format.totalChannels; ++c)
        out.values[c] = float(in.values[c]) / 255.0f;
}

}  // namespace pigmora
