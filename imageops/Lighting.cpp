/*
 * Turns lighting parameters into a ready-made light. LightSettings gathers and limits the raw
 * numbers; the Lighting constructor then copies the colour into the target's layout and converts
 * percentages and degrees into an intensity, a direction and an exponent. The settings must be
 * complete before a Lighting is built from them, because later changes to them do not reach it.
 */
#include "imageops/Lighting.h"

#include <algorithm>

#include "imageops/PortableMath.h"

namespace pigmora {

float GetFloatParameter(const ParameterMap& map, ParameterKey key) {
    const auto it = map.constFind(key);
    if (it == map.cend())
        return 0.0f;
    bool ok = false;
    const float v = it->toFloat(&ok);
    return ok ? v : 0.0f;
}

LightSettings::LightSettings(const Pixel<float>& format) : color(format.format) {
    color.Fill(0.0f);
    if (color.format.hasAlpha)
        *color.Alpha() = 1.0f;
}

LightSettings LightSettings::FromParameters(const ParameterMap& map,
                                            const Pixel<float>& highlight) {
    LightSettings s(highlight);
    s.SetBrightness(GetFloatParameter(map, "Brgh"_key));
    s.SetColor(highlight);
    s.direction = GetFloatParameter(map, "Drct"_key);
    s.SetSharpness(GetFloatParameter(map, "Shrp"_key));
    s.inclination = GetFloatParameter(map, "INcl"_key);
    return s;
}

void LightSettings::SetBrightness(float v) {
    brightness = v < 0.0f ? 0.0f : std::min(100.0f, v);
}

void LightSettings::SetSharpness(float v) {
    sharpness = v < 0.0f ? 0.0f : std::min(100.0f, v);
}

void LightSettings::SetColor(const Pixel<float>& c) {
    // The shorter layout sets the limit, so neither pixel is accessed past its colours; further
    // channels of the destination keep their values.
    const int n = std::min(color.format.colorChannels, c.format.colorChannels);
    for (int i = 0; i < n; ++i)
        color.Color(i) = c.Color(i);
}

Lighting::Lighting(const LightSettings& settings, const PixelFormat& target) : color(target) {
    color.Fill(0.0f);
    const int n = std::min(target.colorChannels, settings.color.format.colorChannels);
    for (int i = 0; i < n; ++i)
        color.Color(i) = settings.color.Color(i);
    if (target.hasAlpha && settings.color.format.hasAlpha)
        *color.Alpha() = *settings.color.Alpha();

    intensity = settings.brightness * 0.01f;

    const float k = 0.017453292f;
    const float direction = settings.direction * k;
    const float inclination = settings.inclination * k;
    // The cosine shortens the horizontal part as the light rises, which keeps the vector's length
    // at 1: inclination 90 leaves practically only lightZ.
    const float flat = PortableCos(inclination);
    lightX = PortableCos(direction) * flat;
    lightY = -PortableSin(direction) * flat;
    lightZ = PortableSin(inclination);

    // The two constants sit just above 9/64 and 1/8, so that sharpness 0 reaches m = 1.
    const float h = std::clamp(1.0f - settings.sharpness * 0.01f, 0.0f, 1.0f);
    // A hyperbola in h, so the exponent falls steeply at first: sharpness 0 gives 203, 50 gives
    // about 23 and 100 gives about 3.
    const float l = 0.14062504f / (1.125f - h) - 0.12500004f;
    const float m = std::clamp(l, 0.0f, 1.0f);
    exponent = 200.0f * m + 3.0f;
}

}  // namespace pigmora
