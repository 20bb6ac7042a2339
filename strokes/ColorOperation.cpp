#include "strokes/ColorOperation.h"

#include "strokes/PaintBlend.h"

#include <algorithm>
#include <type_traits>

namespace pigmora {

namespace {

template <typename T>
constexpr unsigned kMax = std::is_same_v<T, unsigned char> ? 255u : 32768u;

}  // namespace

template <typename T>
void ColorOperation<T>::SetColor(const Pixel<T>& c) {
    // One slot of the pixel's storage stays free for the alpha this colour always carries.
    const int n = std::clamp(c.format.colorChannels, 0, Pixel<T>::kCapacity - 1);
    PixelFormat f(c.format.colorSpace, n, true, c.format.straightAlpha, c.format.alphaLast);
    color = Pixel<T>(f);
    // Each colour component is read from where the incoming format keeps it. For colours with
    // alpha that is the same position as in the stored colour; a colour without alpha keeps
    // its colours from position 0 even when the stored format puts alpha first.
    for (int i = 0; i < n; ++i)
        color.values[f.ColorIndex(i)] = c.values[c.format.ColorIndex(i)];
    const int p = f.AlphaIndex();
    if (c.format.hasAlpha) {
        const T a = c.values[c.format.AlphaIndex()];
        color.values[p] = a;
        if (f.straightAlpha) {
            for (int i = 0; i < n; ++i) {
                T& v = color.values[f.ColorIndex(i)];
                v = PremultiplyComponent<T>(v, a);
            }
        }
    } else {
        color.values[p] = T(kMax<T>);
    }
    color.format.straightAlpha = 0;
    source = color;
}

template <typename T>
void ColorOperation<T>::PerStrokeHook(float, RandomGenerator&) {}

template <typename T>
PixelFormat ColorOperation<T>::TargetViewFormat(const PixelFormat& target) {
    PixelFormat f(target);
    f.straightAlpha = 0;
    return f;
}

template class ColorOperation<unsigned char>;
template class ColorOperation<unsigned short>;

}  // namespace pigmora
