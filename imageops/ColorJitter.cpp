/*
 * Moves one pixel's colour by random amounts, in HSV or in L*a*b*. Both public functions pass a
 * lambda to JitterFrame, which checks the format, takes the alpha out of the colour, scales to
 * 0..1 and undoes all of this afterwards. The lambda sees three doubles and makes the three draws.
 * JitterDraws also serves as the format test inside JitterFrame, so the count it reports and the
 * draws made cannot drift apart.
 */
#include "imageops/ColorJitter.h"

#include <algorithm>
#include <type_traits>

#include "image/ColorConversion.h"

namespace pigmora {

namespace {

template <typename T>
constexpr unsigned kMax = std::is_same_v<T, unsigned char> ? 255u : 32768u;

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// The frame both variants share: straighten, convert to 0..1, vary, write back, premultiply
// again when the pixel came premultiplied.
template <typename T, typename Vary>
void JitterFrame(Pixel<T>& pixel, Vary vary) {
    PixelFormat& format = pixel.format;
    if (JitterDraws(format) == 0)
        return;
    const bool premultiplied = format.straightAlpha == 0;
    const bool hasAlpha = format.hasAlpha;
    // Read before anything changes, since both the division below and the multiplication at the
    // end need this value.
    const unsigned alpha = hasAlpha ? unsigned(*pixel.Alpha()) : 0u;
    if (premultiplied) {
        format.straightAlpha = 1;
        if (hasAlpha && alpha > 0) {
            for (int i = 0; i < 3; ++i) {
                // Adding half the alpha rounds to nearest: 8-bit 100 at alpha 200 gives (25500 +
                // 100) / 200 = 128. The cap catches a colour larger than its alpha. Alpha 0 skips
                // the division, and the multiplication at the end then turns the colour into 0.
                T& c = pixel.Color(i);
                c = T(std::min(kMax<T>, (unsigned(c) * kMax<T> + alpha / 2u) / alpha));
            }
        }
    }
    double x[3];
    for (int i = 0; i < 3; ++i)
        x[i] = pixel.Color(i) / double(kMax<T>);
    vary(x);
    // The alpha is never converted, so it comes back exactly.
    for (int i = 0; i < 3; ++i)
        pixel.Color(i) = T(Clamp01(x[i]) * kMax<T>);
    if (premultiplied) {
        format.straightAlpha = 0;
        if (hasAlpha) {
            for (int i = 0; i < 3; ++i) {
                T& c = pixel.Color(i);
                if constexpr (std::is_same_v<T, unsigned char>) {
                    // Rounds to nearest, so an unvaried 128 at alpha 200 returns to 100.
                    c = T((unsigned(c) * alpha + 127u) / 255u);
                } else {
                    c = T((unsigned(c) * alpha + 16384u) >> 15);
                }
            }
        }
    }
}

}  // namespace

int JitterDraws(const PixelFormat& format) {
    return format.colorSpace == kColorSpaceRGB && format.colorChannels == 3 ? 3 : 0;
}

template <typename T>
void JitterColor(Pixel<T>& pixel, float amount, RandomGenerator& generator) {
    JitterFrame(pixel, [amount, &generator](double* x) {
        double hsv[3];
        RgbToHsv(x, hsv);
        const double a = amount;
        // Squaring makes weak settings gentler: amount 0.5 gives 0.25, a hue shift within 0.0375
        // either way.
        const double q = double(amount * amount);
        // The hue wraps around the circle once instead of clamping.
        double h = hsv[0] + generator.NextDoubleInRange(-0.15, 0.15) * q;
        if (h > 1.0)
            h -= 1.0;
        if (h < 0.0) {
            h += 1.0;
            if (h < 0.0)
                h = 0.0;
        }
        h = std::min(h, 1.0);
        // Nearly grey colours get proportionally less saturation change.
        const double k = Clamp01(10.0 * hsv[1]) * 0.6;
        // The factor k reaches its full 0.6 at saturation 0.1. The draw leans towards more
        // saturation, and it is made even when k is 0, which keeps the count at three.
        const double s = Clamp01(hsv[1] + k * generator.NextDoubleInRange(-0.25 * a, a));
        const double v = Clamp01(hsv[2] + generator.NextDoubleInRange(-0.2 * q, 0.2 * q));
        const double varied[3] = {h, s, v};
        HsvToRgb(varied, x);
    });
}

template <typename T>
void JitterColorLab(Pixel<T>& pixel, float amount, RandomGenerator& generator) {
    JitterFrame(pixel, [amount, &generator](double* x) {
        double lab[3];
        RgbToLab(x, lab);
        // Amount 0.2 gives m = 20, so L* moves by up to 6 and a* by up to 12. Results outside the
        // RGB range are clamped in JitterFrame.
        const double m = double(amount * 100.0f);
        lab[0] += generator.NextDoubleInRange(-0.3 * m, 0.3 * m);
        lab[1] += generator.NextDoubleInRange(-0.6 * m, 0.6 * m);
        // The yellow-blue axis drifts slightly towards yellow.
        lab[2] += generator.NextDoubleInRange(-0.5 * m, 0.6 * m);
        LabToRgb(lab, x);
    });
}

template void JitterColor(Pixel<unsigned char>&, float, RandomGenerator&);
template void JitterColor(Pixel<unsigned short>&, float, RandomGenerator&);
template void JitterColorLab(Pixel<unsigned char>&, float, RandomGenerator&);
template void JitterColorLab(Pixel<unsigned short>&, float, RandomGenerator&);

}  // namespace pigmora
