#include "imageops/ReliefShading.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <xmmintrin.h>

#include "imageops/PortableMath.h"

namespace pigmora {

namespace {

// The opacity is kept in the colour pixel too when it has an alpha to hold it.
void SetOpacity(Pixel<float>& colour, float a) {
    if (colour.format.hasAlpha)
        *colour.Alpha() = a;
}

// 1/sqrt(c) for c >= 1. The correctly rounded value stands in for a processor's estimate,
// whose bits differ between machines; the Newton step the shading was tuned with follows.
float InverseLength(float c) {
    const float r = 1.0f / std::sqrt(c);
    return r * (3.0f - c * r * r) / 2.0f;
}

// Three colours and the alpha after them: the four floats of the finish's pixels.
bool IsColorsThenAlpha(const PixelFormat& f) {
    return f.hasAlpha && f.alphaLast && f.colorChannels == 3;
}

template <typename T>
bool IsOpaque(const Pixel<T>& pixel) {
    return pixel.format.hasAlpha && *pixel.Alpha() == T(1);
}

}  // namespace

template <typename T>
void CompositeFloatOver(Pixel<T>& pixel, const Pixel<float>& top, float a) {
    if constexpr (std::is_same_v<T, float>) {
        // The three colours side by side in one register: each lane multiplies, adds and
        // divides as the loop below does, in its order, so the bits are the loop's. The
        // fourth lane computes the alpha's place, which g then overwrites.
        if (IsColorsThenAlpha(pixel.format) && IsColorsThenAlpha(top.format)) {
            float* c = pixel.values;
            const float e = (1.0f - a) * c[3];
            const float g = a + e;
            if (g > 0.0f) {
                const __m128 products =
                    _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(c), _mm_set1_ps(e)),
                               _mm_mul_ps(_mm_set1_ps(a), _mm_loadu_ps(top.values)));
                // An opaque pixel stays opaque (g is exactly 1), and a quotient by 1 is the
                // dividend: the slow division is left out there.
                _mm_storeu_ps(c, g == 1.0f ? products : _mm_div_ps(products, _mm_set1_ps(g)));
            }
            c[3] = g;
            return;
        }
    }
    const int n = std::min(pixel.format.colorChannels, top.format.colorChannels);
    if (!pixel.format.hasAlpha) {
        for (int i = 0; i < n; ++i) {
            T& c = pixel.Color(i);
            c = c + (top.Color(i) - c) * a;
        }
        return;
    }
    T& alpha = *pixel.Alpha();
    const float e = (1.0f - a) * alpha;
    const float g = a + e;
    if (g > 0.0f) {
        for (int i = 0; i < n; ++i) {
            T& c = pixel.Color(i);
            c = (c * e + a * top.Color(i)) / g;
        }
    }
    alpha = g;
}

namespace {

// The normal (-gx, -gy, 1) against the light, unnormalised.
float LightAlongNormal(float gx, float gy, const Lighting& light) {
    return -gx * light.lightX - gy * light.lightY + light.lightZ;
}

// The reflection's alignment with the view, from d and c = |normal|^2.
float HighlightBase(float d, float c, const Lighting& light) {
    return 2.0f * d / c - light.lightZ;
}

// power(q) gives q^light.exponent.
template <typename T, typename Power>
void Shade(Pixel<T>& pixel, Pixel<float>& highlight, Pixel<float>& shadow, float b0, float gx,
           float gy, float gradientLengthSquared, const Lighting& light, float strength,
           Power power) {
    const float s = strength;
    const float d = LightAlongNormal(gx, gy, light);
    if (d <= 0.0f) {
        SetOpacity(shadow, s);
        CompositeFloatOver(pixel, shadow, s);
        return;
    }
    // Callers pass b0 = 1: an opaque pixel then comes out of this composite as it went in.
    const float base = (1.0f - b0) * s;
    if (base != 0.0f || !IsOpaque(pixel)) {
        SetOpacity(shadow, base);
        CompositeFloatOver(pixel, shadow, base);
    }

    const float c = gradientLengthSquared + 1.0f;
    const float r = InverseLength(c);
    const float diffuse = std::clamp((1.0f - d * r) * s, 0.0f, 1.0f);
    SetOpacity(shadow, diffuse);
    CompositeFloatOver(pixel, shadow, diffuse);

    const float q = HighlightBase(d, c, light);
    if (q <= 0.0f)
        return;
    const float specular = std::clamp(light.intensity * s * power(q), 0.0f, 1.0f);
    SetOpacity(highlight, specular);
    CompositeFloatOver(pixel, highlight, specular);
}

}  // namespace

template <typename T>
void ApplyReliefShading(Pixel<T>& pixel, Pixel<float>& highlight, Pixel<float>& shadow, float b0,
                        float gx, float gy, float gradientLengthSquared, const Lighting& light,
                        float strength) {
    Shade(pixel, highlight, shadow, b0, gx, gy, gradientLengthSquared, light, strength,
          [&](float q) { return PortablePow(q, light.exponent); });
}

template <typename T>
void ApplyReliefShadingWithPower(Pixel<T>& pixel, Pixel<float>& highlight, Pixel<float>& shadow,
                                 float b0, float gx, float gy, float gradientLengthSquared,
                                 const Lighting& light, float strength, float power) {
    Shade(pixel, highlight, shadow, b0, gx, gy, gradientLengthSquared, light, strength,
          [power](float) { return power; });
}

float ReliefHighlightBase(float gx, float gy, float gradientLengthSquared, const Lighting& light) {
    const float d = LightAlongNormal(gx, gy, light);
    return d <= 0.0f ? 0.0f : HighlightBase(d, gradientLengthSquared + 1.0f, light);
}

template <typename T>
void ApplyReliefHighlight(Pixel<T>& pixel, Pixel<float>& highlight, float gx, float gy,
                          float gradientLengthSquared, const Lighting& light) {
    const float d = LightAlongNormal(gx, gy, light);
    if (d <= 0.0f)
        return;
    const float q = HighlightBase(d, gradientLengthSquared + 1.0f, light);
    if (q <= 0.0f)
        return;
    const float specular = light.intensity * PortablePow(q, light.exponent);
    SetOpacity(highlight, specular);
    CompositeFloatOver(pixel, highlight, specular);
}

template void CompositeFloatOver(Pixel<float>&, const Pixel<float>&, float);
template void ApplyReliefShading(Pixel<float>&, Pixel<float>&, Pixel<float>&, float, float, float,
                                 float, const Lighting&, float);
template void ApplyReliefShadingWithPower(Pixel<float>&, Pixel<float>&, Pixel<float>&, float, float,
                                          float, float, const Lighting&, float, float);
template void ApplyReliefHighlight(Pixel<float>&, Pixel<float>&, float, float, float,
                                   const Lighting&);

}  // namespace pigmora
