/*
 * Fills every destination pixel from the source pixel that ReflectPoint assigns to its position,
 * settling the alpha treatment once before the loops.
 */
#include "imageops/CopyImageOpaque.h"

#include <type_traits>

namespace pigmora {

template <typename T>
void CopyImageOpaque(const Image<T>& source, Image<T>& destination) {
    const Rect& sr = source.GetRect();
    const Rect& r = destination.GetRect();
    // Must come before the loops, because an empty source has no pixel to reflect into.
    if (sr.IsEmpty() || r.IsEmpty())
        return;
    const PixelFormat& df = destination.format;
    const int colors = df.colorChannels;
    const int da = df.AlphaIndex(), sa = source.format.AlphaIndex();
    const bool copyAlpha = df.hasAlpha && source.format.hasAlpha;
    const bool fillAlpha = df.hasAlpha && !source.format.hasAlpha;
    const T opaque = std::is_same_v<T, unsigned char> ? T(255) : T(32768);
    for (int y = r.y0; y < r.y1; ++y) {
        T* d = destination.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, d += destination.pixelStep) {
            const IntPoint p = sr.ReflectPoint({x, y});
            const T* s = source.PixelPointer(p.x, p.y);
            // The destination's colour index serves both sides, which is why the layouts have to
            // agree.
            for (int c = 0; c < colors; ++c)
                d[df.ColorIndex(c)] = s[df.ColorIndex(c)];
            if (copyAlpha)
                d[da] = s[sa];
            else if (fillAlpha)
                d[da] = opaque;
        }
    }
}

// The template body lives here, so other sources can link only against these two element types.
template void CopyImageOpaque(const Image<unsigned char>&, Image<unsigned char>&);
template void CopyImageOpaque(const Image<unsigned short>&, Image<unsigned short>&);

}  // namespace pigmora
