/*
 * Turns colour pixels into grey in two ways. ConvertToGray builds a new image from normalised
 * channel weights in float arithmetic and carries alpha over. ExtractLuminance fills a 16-bit
 * image through PixelLuminance and brings 8-bit results to the same 0..32768 scale. Both check for
 * an abort before each row.
 */
#include "imageops/GrayConversion.h"

#include <cstdint>
#include <type_traits>

#include "image/ParallelFor.h"

namespace pigmora {
namespace {

template <typename T>
constexpr unsigned MaxValue() {
    return std::is_same_v<T, unsigned char> ? 255u : 32768u;
}

template <typename T>
float ToUnit(T v) {
    if constexpr (std::is_same_v<T, unsigned char>) {
        return float(double(v) / 255.0);
    } else {
        return float(v) * 0.000030517578125f;  // 2^-15, exact
    }
}

}  // namespace

// result is replaced by a fresh image before the first row, so after an abort the caller holds a
// partly filled one.
template <typename T>
void ConvertToGray(const Image<T>& source, std::shared_ptr<Image<T>>& result, float red,
                   float green, float blue, bool automatic, AbortTester& abort,
                   ProgressUpdateSink& sink) {
    const PixelFormat& sf = source.format;
    const Rect& r = source.GetRect();
    const PixelFormat grayFormat(kColorSpaceGray, 1, sf.hasAlpha, 1, 1);
    result = std::make_shared<Image<T>>(grayFormat, r);

    if (automatic) {
        red = 0.119f;
        green = 0.25f;
        blue = 0.631f;
    }
    // Weights count relative to their sum: 2, 1, 1 become 0.5, 0.25, 0.25. A sum of exactly 0, as
    // from 1, -1, 0, would divide by zero, so equal weights are used instead.
    const float sum = (green + red) + blue;
    if (sum == 0.0f) {
        red = green = blue = 0.33333334f;
    } else {
        red /= sum;
        green /= sum;
        blue /= sum;
    }

    const int i0 = sf.ColorIndex(0), i1 = sf.ColorIndex(1), i2 = sf.ColorIndex(2);
    const int ia = sf.AlphaIndex();
    const float scale = float(MaxValue<T>());
    // An 8-bit channel's unit value is a double division: looked up, once per value.
    float units[std::is_same_v<T, unsigned char> ? 256 : 1];
    if constexpr (std::is_same_v<T, unsigned char>)
        for (int v = 0; v < 256; ++v)
            units[v] = ToUnit(T(v));
    const auto unit = [&](T v) {
        if constexpr (std::is_same_v<T, unsigned char>)
            return units[v];
        else
            return ToUnit(v);
    };
    const double total = double(r.Area());
    double done = 0.0;
    Image<T>& gray = *result;
    // The empty test covers a rect with rows but no columns, for which total would be 0.
    for (int y = r.y0; y < r.y1 && !r.IsEmpty(); ++y) {
        abort.ThrowIfAborted();
        const T* s = source.PixelPointer(r.x0, y);
        T* d = gray.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, s += source.pixelStep, d += gray.pixelStep) {
            const float rgb[3] = {unit(s[i0]), unit(s[i1]), unit(s[i2])};
            float g = blue * rgb[2] + (red * rgb[0] + green * rgb[1]);
            // Negative weights can carry the sum out of 0..1, and converting a float that T cannot
            // hold is undefined. The conversion below truncates: 0.5 in 8 bits is 127.5 and is
            // stored as 127.
            g = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
            d[0] = T(g * scale);
            if (sf.hasAlpha)
                d[1] = s[ia];
        }
        done += r.Width();
        // Covers 0.2 to 0.4 of the sink; half the rows give 0.3.
        sink.Update(0.2 + 0.2 * (done / total));
    }
}

// A premultiplied source is changed in place while the call runs, so no other thread may use it
// meanwhile.
template <typename T>
void ExtractLuminance(Image<T>& source, SingleChannelImage<unsigned short>& destination,
                      AbortTester& abort) {
    const bool premultiplied = source.format.hasAlpha && source.format.straightAlpha == 0;
    if (premultiplied)
        source.Unpremultiply();
    // The destination's rect sets the work and positions are not mirrored, so it must lie within
    // the source's.
    const Rect& r = destination.GetRect();
    const PixelFormat& f = source.format;
    // Every pixel stands alone: a large image goes in bands of rows over the threads.
    ProgressRange none;
    ForRowsParallelWhenLarge(r, none, [&](int y0, int y1, ProgressUpdateSink*) {
        // Copies, so that the colour space is tested once per row and not reloaded per pixel.
        const PixelFormat format = f;
        const int step = source.pixelStep, x0 = r.x0, width = r.Width();
        for (int y = y0; y < y1 && width > 0; ++y) {
            abort.ThrowIfAborted();
            const T* s = source.PixelPointer(x0, y);
            unsigned short* d = destination.ValuePointer(x0, y);
            for (int i = 0; i < width; ++i, s += step, ++d) {
                // In the 8-bit case, adding 128, about half the divisor, rounds to nearest: 128
                // gives (4194304 + 128) / 255 = 16448, and 255 gives 32768, which an unsigned
                // short still holds.
                const unsigned l = PixelLuminance(s, format);
                if constexpr (std::is_same_v<T, unsigned char>) {
                    *d = static_cast<unsigned short>((l * 32768u + 128u) / 255u);
                } else {
                    *d = static_cast<unsigned short>(l);
                }
            }
        }
    });
    if (premultiplied)
        source.Premultiply();
}

template void ConvertToGray(const Image<unsigned char>&, std::shared_ptr<Image<unsigned char>>&,
                            float, float, float, bool, AbortTester&, ProgressUpdateSink&);
template void ConvertToGray(const Image<unsigned short>&, std::shared_ptr<Image<unsigned short>>&,
                            float, float, float, bool, AbortTester&, ProgressUpdateSink&);
template void ExtractLuminance(Image<unsigned char>&, SingleChannelImage<unsigned short>&,
                               AbortTester&);
template void ExtractLuminance(Image<unsigned short>&, SingleChannelImage<unsigned short>&,
                               AbortTester&);

}  // namespace pigmora
