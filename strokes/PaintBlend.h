// The paint 'over' of the paint operation and the inline quad fill: the premultiplied dab value
// plus the destination less its share under the dab's alpha, d + add - floor(d * a / max), held
// at max so that a colour brighter than its alpha cannot wrap a channel.
#pragma once

#include <algorithm>
#include <type_traits>

#include "image/Pixel.h"

namespace pigmora {

template <typename T>
constexpr unsigned kPaintMax = std::is_same_v<T, unsigned char> ? 255u : 32768u;

template <unsigned Max>
inline unsigned PaintOver(unsigned add, unsigned d, unsigned a) {
    const unsigned r = add + d - d * a / Max;
    return r < Max ? r : Max;
}

// A straight component premultiplied by alpha a: 8-bit (v a + 127) / 255, 16-bit
// (v a + 16384) >> 15.
template <typename T>
inline T PremultiplyComponent(T v, T a) {
    if constexpr (std::is_same_v<T, unsigned char>) {
        return T((unsigned(v) * a + 127u) / 255u);
    } else {
        return T((unsigned(v) * a + 16384u) >> 15);
    }
}

// Where a paint layer keeps its colours (the first `colors`, at colorIndex) and its alpha
// (-1 without one).
template <typename T>
struct PaintLayerLayout {
    explicit PaintLayerLayout(const PixelFormat& f)
        : colors(std::clamp(f.colorChannels, 0, Pixel<T>::kCapacity)),
          alphaIndex(f.hasAlpha ? f.AlphaIndex() : -1) {
        for (int j = 0; j < Pixel<T>::kCapacity; ++j)
            colorIndex[j] = j < colors ? f.ColorIndex(j) : 0;
    }
    int colors;
    int colorIndex[Pixel<T>::kCapacity];
    int alphaIndex;
};

// Where a height map keeps the height and the coverage (-1 when absent): grey and alpha, or
// its first two components when it has no alpha.
struct HeightMapLayout {
    explicit HeightMapLayout(const PixelFormat& f)
        : heightIndex(f.hasAlpha ? (f.colorChannels > 0 ? f.ColorIndex(0) : -1)
                                 : (f.totalChannels > 0 ? 0 : -1)),
          coverageIndex(f.hasAlpha ? f.AlphaIndex() : (f.totalChannels > 1 ? 1 : -1)) {}
    int heightIndex;
    int coverageIndex;
};

// A premultiplied dab (its colours read at their positions in dab's format, its alpha a) over
// the target pixel d, whose colours sit at colorIndex[0..n) and whose alpha, when alphaIndex is
// not negative, at alphaIndex.
template <typename T>
inline void PaintDabOver(T* d, const int* colorIndex, int n, int alphaIndex, const Pixel<T>& dab,
                         unsigned a) {
    for (int j = 0; j < n; ++j) {
        T& v = d[colorIndex[j]];
        v = T(PaintOver<kPaintMax<T>>(dab.values[dab.format.ColorIndex(j)], v, a));
    }
    if (alphaIndex >= 0) {
        T& v = d[alphaIndex];
        v = T(PaintOver<kPaintMax<T>>(a, v, a));
    }
}

// The dab's height and coverage k over the height pixel h (positions negative when absent),
// recorded in heightDab as well.
inline void PaintHeightOver(unsigned short* h, int heightIndex, int coverageIndex, unsigned height,
                            unsigned k, Pixel<unsigned short>& heightDab) {
    if (heightIndex >= 0) {
        heightDab.values[heightIndex] = (unsigned short)height;
        unsigned short& v = h[heightIndex];
        v = (unsigned short)PaintOver<32768u>(height, v, k);
    }
    if (coverageIndex >= 0) {
        heightDab.values[coverageIndex] = (unsigned short)k;
        unsigned short& v = h[coverageIndex];
        v = (unsigned short)PaintOver<32768u>(k, v, k);
    }
}

}  // namespace pigmora
