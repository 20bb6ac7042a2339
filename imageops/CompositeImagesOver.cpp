/*
 * Blends two straight-alpha images pixel by pixel in one pass over their common rect. Each pixel
 * takes one of two routes: a bottom without alpha is a plain interpolation, while a bottom with
 * alpha needs a weight for each side and a division by the resulting alpha. The 8-bit version
 * settles fully opaque and fully clear top pixels first and takes the other weights from a table;
 * the 16-bit version computes them.
 */
#include "imageops/CompositeImagesOver.h"

#include <cstdint>
#include <type_traits>

#include "image/Pixel.h"

namespace pigmora {

template <typename T>
void CompositeImagesOver(const Rect& rect, const Image<T>& top, const Image<T>& bottom,
                         Image<T>& destination) {
    constexpr int kMax = std::is_same_v<T, unsigned char> ? 255 : 32768;
    // 64-bit products: 16-bit values above 32768 must not overflow.
    using Wide = std::int64_t;
    const Rect r = rect.Intersected(top.GetRect())
                       .Intersected(bottom.GetRect())
                       .Intersected(destination.GetRect());
    if (r.IsEmpty())
        return;
    const PixelFormat& tf = top.format;
    const PixelFormat& bf = bottom.format;
    const PixelFormat& df = destination.format;
    const int n = df.colorChannels;
    const bool topAlpha = tf.hasAlpha, bottomAlpha = bf.hasAlpha, destAlpha = df.hasAlpha;
    // Each image keeps its own indices, so the three may order their channels differently.
    const int ta = tf.AlphaIndex(), ba = bf.AlphaIndex(), da = df.AlphaIndex();
    for (int y = r.y0; y < r.y1; ++y) {
        const T* t = top.PixelPointer(r.x0, y);
        const T* b = bottom.PixelPointer(r.x0, y);
        T* d = destination.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1;
             ++x, t += top.pixelStep, b += bottom.pixelStep, d += destination.pixelStep) {
            const int at = topAlpha ? int(t[ta]) : kMax;
            if (!bottomAlpha) {
                for (int c = 0; c < n; ++c) {
                    const Wide bc = b[bf.ColorIndex(c)];
                    // The difference is signed, so truncation pulls the result towards the bottom
                    // colour: 8-bit t = 100, b = 200, at = 128 gives 200 - 50 = 150.
                    d[df.ColorIndex(c)] = T(bc + (Wide(t[tf.ColorIndex(c)]) - bc) * at / kMax);
                }
                continue;
            }
            // Read before any write: the destination may be the bottom image.
            const int ab = b[ba];
            int wb, aout;
            if constexpr (std::is_same_v<T, unsigned char>) {
                if (at == 255) {
                    for (int c = 0; c < n; ++c)
                        d[df.ColorIndex(c)] = t[tf.ColorIndex(c)];
                    if (destAlpha)
                        d[da] = 255;
                    continue;
                }
                // A clear top passes the bottom through. If the bottom is clear too, there is no
                // colour to copy and the destination keeps its own.
                if (at == 0) {
                    if (ab != 0) {
                        for (int c = 0; c < n; ++c)
                            d[df.ColorIndex(c)] = b[bf.ColorIndex(c)];
                    }
                    if (destAlpha)
                        d[da] = T(ab);
                    continue;
                }
                const CompositeEntry& e = CompositeTable(at, ab);
                wb = e.bottomShare;
                aout = e.alpha;
            } else {
                // The product fits an int even for ab = 65535, as 65535 * 32768 is 2147450880.
                // With ab = at = 16384, wb is 8192 and aout 24576; b = 1000 and t = 4000 then give
                // 3000.
                wb = ab * (kMax - at) / kMax;
                aout = at + wb;
            }
            // Guards the division: aout is 0 when neither side contributes.
            if (aout > 0) {
                for (int c = 0; c < n; ++c) {
                    d[df.ColorIndex(c)] =
                        T((wb * Wide(b[bf.ColorIndex(c)]) + at * Wide(t[tf.ColorIndex(c)])) / aout);
                }
            }
            if (destAlpha)
                d[da] = T(aout);
        }
    }
}

template void CompositeImagesOver<unsigned char>(const Rect&, const Image<unsigned char>&,
                                                 const Image<unsigned char>&,
                                                 Image<unsigned char>&);
template void CompositeImagesOver<unsigned short>(const Rect&, const Image<unsigned short>&,
                                                  const Image<unsigned short>&,
                                                  Image<unsigned short>&);

}  // namespace pigmora
