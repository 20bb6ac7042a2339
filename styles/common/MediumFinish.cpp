/*
 * Turns finishing parameters into the plain colours and the light that tile tasks use. Parameter
 * colours pass through one float conversion, which clears the pixel, fills it from the parsed text
 * and makes it opaque. The canvas colour is then lightened and quantised to the tile's depth,
 * while the highlight and shadow stay in float. The light takes its highlight as an argument and
 * does not read that colour again.
 */
#include "styles/common/MediumFinish.h"

#include <algorithm>

#include "image/KVColor.h"
#include "render/StyleSettings.h"

namespace pigmora {

namespace {

Pixel<float> ColorOf(const ParameterMap& parameters, ParameterKey key, const PixelFormat& format) {
    KVColor color;
    color.FromString(GetStringParameter(parameters, key));
    Pixel<float> pixel(PixelFormat(format, true));
    pixel.Fill(0.0f);
    color.ToPixel(pixel);
    *pixel.Alpha() = 1.0f;
    return pixel;
}

}  // namespace

template <typename T>
Pixel<T> CanvasPixel(const ParameterMap& parameters, const PixelFormat& tileFormat,
                     double towardsWhite) {
    // White is 32768 in 16-bit images, not 65535, so the scale follows the sample size.
    constexpr float kMax = sizeof(T) == 1 ? 255.0f : 32768.0f;
    const Pixel<float> c = ColorOf(parameters, "CVct"_key, tileFormat);
    Pixel<T> canvas(PixelFormat(tileFormat, true));
    for (int i = 0; i < canvas.format.colorChannels; ++i) {
        const float v = c.Color(i);
        const float lightened = v + float((1.0 - double(v)) * towardsWhite);
        // The cast truncates: v = 0.5 with towardsWhite = 0.5 gives 0.75, stored as 191 (from
        // 191.25) in 8 bits and as 24576 in 16. Clamping comes first because casting a float
        // outside the integer type's range is undefined.
        canvas.Color(i) = T(std::clamp(lightened, 0.0f, 1.0f) * kMax);
    }
    *canvas.Alpha() = T(kMax);
    return canvas;
}

Pixel<float> HighlightColor(const ParameterMap& parameters, const PixelFormat& tileFormat) {
    return ColorOf(parameters, "Clr "_key, tileFormat);
}

Pixel<float> ShadowColor(const PixelFormat& tileFormat) {
    Pixel<float> shadow(PixelFormat(tileFormat, true));
    shadow.Fill(0.0f);
    *shadow.Alpha() = 1.0f;
    return shadow;
}

Lighting TileLighting(const ParameterMap& parameters, const Pixel<float>& highlight,
                      const PixelFormat& tileFormat) {
    return Lighting(LightSettings::FromParameters(parameters, highlight), tileFormat);
}

template Pixel<unsigned char> CanvasPixel(const ParameterMap&, const PixelFormat&, double);
template Pixel<unsigned short> CanvasPixel(const ParameterMap&, const PixelFormat&, double);

}  // namespace pigmora
