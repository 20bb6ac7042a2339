// The relief light of a finished painting: LightSettings as read from the lighting
// parameters ('Brgh' highlight brightness 0..100, 'Shrp' highlight size 0..100, 'Drct'
// direction and 'INcl' inclination in degrees, the highlight colour), and Lighting, the
// derived unit light vector, specular exponent (3..203) and intensity (0..1) in a target
// pixel format. All in single precision with our own sine and cosine, so the same settings
// give the same light on every machine. Plain values, built once per tile task, then only
// read.
#pragma once

#include "filter/ParameterMap.h"
#include "image/Pixel.h"
#include "image/PixelFormat.h"

namespace pigmora {

// The value under key converted to float by the variant's own conversion; 0 when absent or
// not convertible.
float GetFloatParameter(const ParameterMap& map, ParameterKey key);

class LightSettings {
public:
    float brightness = 0.0f;
    float sharpness = 0.0f;
    float direction = 0.0f;
    float inclination = 0.0f;
    Pixel<float> color;

    // The colour takes format's format, colour 0 and, with alpha, alpha 1.
    explicit LightSettings(const Pixel<float>& format);
    // Filled as the tile tasks fill it: brightness, colour, direction, sharpness,
    // inclination.
    static LightSettings FromParameters(const ParameterMap& map, const Pixel<float>& highlight);

    // Below 0 gives 0; above 100 gives 100.
    void SetBrightness(float v);
    void SetSharpness(float v);
    // The colour components of c; the alpha stays.
    void SetColor(const Pixel<float>& c);
};

class Lighting {
public:
    Pixel<float> color;
    float lightX = 0.0f;
    float lightY = 0.0f;
    float lightZ = 0.0f;
    float exponent = 3.0f;
    float intensity = 0.0f;

    // y grows downward: direction 90 lights from the top of the screen (lightY < 0).
    Lighting(const LightSettings& settings, const PixelFormat& target);
};

}  // namespace pigmora
