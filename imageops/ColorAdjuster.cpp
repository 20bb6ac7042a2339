/*
 * Adjusts colour and tone in place, pixel by pixel. ColorAdjuster::Apply turns its controls into
 * channel multipliers, a chroma factor and curve constants, then splits each tinted pixel into
 * luminance and the channels' differences from it, bends the luminance, scales the differences and
 * adds the two. AdjustBrightnessContrast runs the same tone curves, brightness before contrast,
 * directly on one sample per pixel. Both work on values scaled to 0..1 and return early when their
 * controls are all zero.
 */
#include "imageops/ColorAdjuster.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "image/ColorConversion.h"
#include "image/ParallelFor.h"

namespace pigmora {

namespace {

// The rounded constants the curves were tuned with; full-precision pi would move results.
constexpr double kPi = 3.141592654;
constexpr double kHalfPi = 1.570796327;
// 0.2f widened: the brightness offset per unit of brightness.
constexpr double kBrightnessScale = 0.20000000298023224;

template <typename T>
constexpr double kMax = std::is_same_v<T, unsigned char> ? 255.0 : 32768.0;

// NaN (only reachable with controls far outside -1..1) maps to 0 so the store stays defined.
inline double Clamp01(double v) {
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

template <typename T>
inline double ToUnit(T v) {
    if constexpr (std::is_same_v<T, unsigned char>) {
        return v / 255.0;
    } else {
        return v * (1.0 / 32768.0);  // a power of two: exact
    }
}

// Truncates rather than rounds: 0.5 becomes 127 at 8 bits. The clamp comes first because
// converting an out-of-range double to an integer type is undefined.
template <typename T>
inline T FromUnit(double e) {
    return static_cast<T>(Clamp01(e) * kMax<T>);
}

// The brightness curve through (0, 0), (E, D) and (1, 1); off when D and E nearly meet.
struct BrightnessCurve {
    bool on = false;
    double g = 0.0;
    double h = 0.0;
};

BrightnessCurve MakeBrightnessCurve(double brightness, bool negatedForm) {
    const double w = brightness * kBrightnessScale;
    const double d = 0.5 + w, e = 0.5 - w;
    BrightnessCurve curve;
    // d - e is about 0.4 * brightness and divides g below, so a brightness smaller than about
    // 0.000025 leaves the curve off.
    if (std::fabs(d - e) < 1e-5)
        return curve;
    curve.on = true;
    curve.g = (1.0 - e) * d / (d - e);
    curve.h = negatedForm ? (0.0 - (1.0 - curve.g)) * curve.g : (curve.g - 1.0) * curve.g;
    return curve;
}

}  // namespace

// Only the image's address is kept, so the image must outlive the adjuster's use of it.
template <typename T>
ColorAdjuster<T>::ColorAdjuster(Image<T>& targetImage)
    : target(&targetImage), coolTint(PixelFormat::RGB()), warmTint(PixelFormat::RGB()) {
    const double warm[3] = {0.097, 0.25, 1.0};
    const double cool[3] = {0.531, 0.25, 1.0};
    HsvToRgb(warm, warmTint.values);
    HsvToRgb(cool, coolTint.values);
}

template <typename T>
void ColorAdjuster<T>::Apply(double temperature, double saturation, double contrast,
                             double brightness, AbortTester& abort, ProgressUpdateSink* progress) {
    if (temperature == 0.0 && saturation == 0.0 && contrast == 0.0 && brightness == 0.0)
        return;
    Image<T>& image = *target;
    const PixelFormat& format = image.format;
    if (format.colorChannels != 3)
        return;

    // Only the hue of each tint counts; 0.4 and 1.0 below stand in for its saturation and value.
    // Components of p are then at least 0.6, so the ratio never divides by zero.
    double hsv[3];
    RgbToHsv(warmTint.values, hsv);
    const double warmHue = hsv[0];
    RgbToHsv(coolTint.values, hsv);
    const double coolHue = hsv[0];
    // Warming multiplies by the warm tint relative to the cool one; cooling the reverse.
    const double from[3] = {temperature >= 0.0 ? coolHue : warmHue, 0.4, 1.0};
    const double to[3] = {temperature >= 0.0 ? warmHue : coolHue, 0.4, 1.0};
    double p[3], q[3];
    HsvToRgb(from, p);
    HsvToRgb(to, q);
    // At full temperature a multiplier moves 40% of the way from 1 to its ratio; at zero it is
    // exactly 1.
    const double u = std::fabs(temperature * 0.4);
    float multiplier[3];
    for (int i = 0; i < 3; ++i) {
        const float ratio = static_cast<float>(q[i] / p[i]);
        multiplier[i] = static_cast<float>((ratio - 1.0f) * u) + 1.0f;
    }

    // Saturation -1 gives 0, leaving grey; 1 gives 1.75.
    const double chroma = saturation >= 0.0 ? 1.0 + 0.75 * saturation : 1.0 + saturation;
    const BrightnessCurve bright = MakeBrightnessCurve(brightness, false);
    const double contrastPi = contrast * kPi;
    // At zero contrast sinHalf and tanHalf are both 0, so the pixel loop must skip both contrast
    // branches.
    const double sinHalf = std::sin(contrast * kHalfPi);
    const double k = 0.0 - (-0.7 * contrast);
    const double tanHalf = std::tan(k * kHalfPi);

    const int index[3] = {format.ColorIndex(0), format.ColorIndex(1), format.ColorIndex(2)};
    // Alpha goes through the same unit conversion and clamp as the colours; at 8 bits v/255*255
    // gives v back exactly, so only the 16-bit clamp to 32768 can change it.
    const bool clampAlpha = format.hasAlpha && !std::is_same_v<T, unsigned char>;
    const int alphaIndex = format.AlphaIndex();
    const Rect& r = image.GetRect();
    if (r.IsEmpty())
        return;
    // Every pixel is adjusted on its own: bands of rows run side by side on large images.
    ProgressRange none;
    ForRowsParallelWhenLarge(
        r, progress ? *progress : none, [&](int y0, int y1, ProgressUpdateSink* rowSink) {
            for (int y = y0; y < y1; ++y) {
                abort.ThrowIfAborted();
                T* px = image.PixelPointer(r.x0, y);
                for (int x = r.x0; x < r.x1; ++x, px += image.pixelStep) {
                    double e[3];
                    for (int i = 0; i < 3; ++i)
                        e[i] = ToUnit(px[index[i]]) * multiplier[i];
                    // z stays unclamped for the differences. The weights add up to 1, so scaling
                    // those differences leaves the luminance at lum until the final clamp.
                    const double z = (0.2125 * e[0] + 0.7154 * e[1]) + 0.0721 * e[2];
                    double lum = Clamp01(z);
                    if (bright.on)
                        lum = Clamp01(bright.h / ((1.0 - lum) - bright.g) + bright.g);
                    lum = Clamp01(lum);
                    if (contrast > 0.0) {
                        // Dividing by sinHalf pins 0, 0.5 and 1 in place. Contrast 1 moves 0.75 to
                        // (1 + 0.7071) / 2, about 0.854.
                        lum = (1.0 + std::sin((lum - 0.5) * contrastPi) / sinHalf) * 0.5;
                    } else if (contrast < 0.0) {
                        // Contrast -1 moves 0.75 to about 0.656, towards the middle. The factor
                        // 0.7 in k keeps the tangent's argument within 0.35 pi, short of its pole
                        // at pi / 2.
                        lum = (1.0 + std::tan(((lum - 0.5) * kPi) * k) / tanHalf) * 0.5;
                    }
                    lum = Clamp01(lum);
                    for (int i = 0; i < 3; ++i)
                        px[index[i]] = FromUnit<T>((e[i] - z) * chroma + lum);
                    if (clampAlpha && px[alphaIndex] > T(kMax<T>))
                        px[alphaIndex] = T(kMax<T>);
                }
                if (rowSink)
                    rowSink->Update(double(y + 1 - r.y0) / double(r.Height()));
            }
        });
}

template <typename T>
void AdjustBrightnessContrast(Image<T>& image, double contrast, double brightness) {
    if (contrast == 0.0 && brightness == 0.0)
        return;
    const BrightnessCurve bright = MakeBrightnessCurve(brightness, true);
    const double sinHalf = std::sin(contrast * kHalfPi);
    const double k = std::fabs(contrast) * -0.7;
    const double tanHalf = std::tan(kHalfPi * k);
    const double piContrast = kPi * contrast;
    const double kPiK = k * kPi;
    const auto curve = [&](T in) {
        double v = Clamp01(ToUnit(in));
        if (bright.on)
            v = Clamp01(bright.h / ((1.0 - bright.g) - v) + bright.g);
        if (contrast > 0.0) {
            v = (std::sin((v - 0.5) * piContrast) / sinHalf + 1.0) * 0.5;
        } else if (contrast < 0.0) {
            v = (std::tan((v - 0.5) * kPiK) / tanHalf + 1.0) * 0.5;
        }
        return FromUnit<T>(v);
    };

    const Rect& r = image.GetRect();
    if constexpr (std::is_same_v<T, unsigned char>) {
        // The curve depends on the value alone: 256 of them cost less than a tile's sines.
        T table[256];
        for (int v = 0; v < 256; ++v)
            table[v] = curve(T(v));
        for (int y = r.y0; y < r.y1; ++y) {
            T* px = image.PixelPointer(r.x0, y);
            for (int x = r.x0; x < r.x1; ++x, px += image.pixelStep)
                *px = table[*px];
        }
    } else {
        for (int y = r.y0; y < r.y1; ++y) {
            T* px = image.PixelPointer(r.x0, y);
            for (int x = r.x0; x < r.x1; ++x, px += image.pixelStep)
                *px = curve(*px);
        }
    }
}

// The template bodies are defined in this source file, so other sources can link only against the
// sample types instantiated here.
template class ColorAdjuster<unsigned char>;
template class ColorAdjuster<unsigned short>;
template void AdjustBrightnessContrast(Image<unsigned char>&, double, double);
template void AdjustBrightnessContrast(Image<unsigned short>&, double, double);

}  // namespace pigmora
