#include "imageops/ReliefShading.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <xmmintrin.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PIGMORA_RELIEF_AVX2 1
#include <immintrin.h>
#endif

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

namespace {

void ShadeOpaqueRowScalar(float* const colour[3], int from, int n, const ReliefRow& row,
                          const Pixel<float>& highlightColor, const Pixel<float>& shadowColor,
                          const Lighting& light, float strength) {
    Pixel<float> highlight = highlightColor;
    Pixel<float> shadow = shadowColor;
    Pixel<float> pixel(PixelFormat::RGBA());
    for (int i = from; i < n; ++i) {
        for (int c = 0; c < 3; ++c)
            pixel[c] = colour[c][i];
        pixel[3] = 1.0f;
        ApplyReliefShadingWithPower(pixel, highlight, shadow, 1.0f, row.gx[i], row.gy[i],
                                    row.lengthSquared[i], light, strength, row.power[i]);
        for (int c = 0; c < 3; ++c)
            colour[c][i] = pixel[c];
    }
}

#ifdef PIGMORA_RELIEF_AVX2
#define PIGMORA_AVX2 __attribute__((target("avx2")))

// std::clamp(v, 0, 1) lane by lane, its comparisons in its order.
PIGMORA_AVX2 inline __m256 ClampToUnit(__m256 v) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 high = _mm256_blendv_ps(v, one, _mm256_cmp_ps(one, v, _CMP_LT_OQ));
    return _mm256_blendv_ps(high, zero, _mm256_cmp_ps(v, zero, _CMP_LT_OQ));
}

// CompositeFloatOver of top with opacity a over opaque pixels, in the lanes where use is set:
// e = (1 - a) 1 and g = a + e = 1 exactly for a in 0..1, so each colour is c e + a top and
// the alpha stays 1.
PIGMORA_AVX2 inline void CompositeOverOpaque(__m256* c, const __m256* top, __m256 a, __m256 use) {
    const __m256 e = _mm256_sub_ps(_mm256_set1_ps(1.0f), a);
    for (int k = 0; k < 3; ++k) {
        const __m256 over = _mm256_add_ps(_mm256_mul_ps(c[k], e), _mm256_mul_ps(a, top[k]));
        c[k] = _mm256_blendv_ps(c[k], over, use);
    }
}

// Shade() for eight opaque pixels with b0 = 1, whose first composite (of opacity 0) leaves
// them as they are.
PIGMORA_AVX2 void ShadeOpaqueRowAvx2(float* const colour[3], int n, const ReliefRow& row,
                                     const Pixel<float>& highlight, const Pixel<float>& shadow,
                                     const Lighting& light, float strength) {
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 lightX = _mm256_set1_ps(light.lightX), lightY = _mm256_set1_ps(light.lightY);
    const __m256 lightZ = _mm256_set1_ps(light.lightZ);
    const __m256 s = _mm256_set1_ps(strength);
    const __m256 brightness = _mm256_set1_ps(light.intensity * strength);
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    __m256 shadowColor[3], highlightColor[3];
    for (int k = 0; k < 3; ++k) {
        shadowColor[k] = _mm256_set1_ps(shadow.Color(k));
        highlightColor[k] = _mm256_set1_ps(highlight.Color(k));
    }
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = _mm256_loadu_ps(colour[k] + i);
        const __m256 gx = _mm256_loadu_ps(row.gx + i), gy = _mm256_loadu_ps(row.gy + i);
        const __m256 d =
            _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_xor_ps(gx, signBit), lightX),
                                        _mm256_mul_ps(gy, lightY)),
                          lightZ);
        // Shade's d <= 0 test, NaN falling to the lit side as there.
        const __m256 lit = _mm256_cmp_ps(d, zero, _CMP_NLE_UQ);
        CompositeOverOpaque(c, shadowColor, s,
                            _mm256_xor_ps(lit, _mm256_castsi256_ps(_mm256_set1_epi32(-1))));
        const __m256 cc = _mm256_add_ps(_mm256_loadu_ps(row.lengthSquared + i), one);
        const __m256 r0 = _mm256_div_ps(one, _mm256_sqrt_ps(cc));
        const __m256 r = _mm256_div_ps(
            _mm256_mul_ps(
                r0, _mm256_sub_ps(_mm256_set1_ps(3.0f), _mm256_mul_ps(_mm256_mul_ps(cc, r0), r0))),
            _mm256_set1_ps(2.0f));
        const __m256 diffuse =
            ClampToUnit(_mm256_mul_ps(_mm256_sub_ps(one, _mm256_mul_ps(d, r)), s));
        CompositeOverOpaque(c, shadowColor, diffuse, lit);
        const __m256 q =
            _mm256_sub_ps(_mm256_div_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), d), cc), lightZ);
        const __m256 highlighted = _mm256_and_ps(lit, _mm256_cmp_ps(q, zero, _CMP_NLE_UQ));
        const __m256 specular =
            ClampToUnit(_mm256_mul_ps(brightness, _mm256_loadu_ps(row.power + i)));
        CompositeOverOpaque(c, highlightColor, specular, highlighted);
        for (int k = 0; k < 3; ++k)
            _mm256_storeu_ps(colour[k] + i, c[k]);
    }
    ShadeOpaqueRowScalar(colour, i, n, row, highlight, shadow, light, strength);
}
#endif

}  // namespace

void ApplyReliefShadingToOpaqueRow(float* red, float* green, float* blue, int n,
                                   const ReliefRow& row, const Pixel<float>& highlight,
                                   const Pixel<float>& shadow, const Lighting& light,
                                   float strength, VectorLanes lanes) {
    float* const colour[3] = {red, green, blue};
#ifdef PIGMORA_RELIEF_AVX2
    if (lanes == VectorLanes::Avx2 && VectorLanesSupported(lanes)) {
        ShadeOpaqueRowAvx2(colour, n, row, highlight, shadow, light, strength);
        return;
    }
#endif
    ShadeOpaqueRowScalar(colour, 0, n, row, highlight, shadow, light, strength);
}

void ApplyReliefShadingToOpaqueRow(float* red, float* green, float* blue, int n,
                                   const ReliefRow& row, const Pixel<float>& highlight,
                                   const Pixel<float>& shadow, const Lighting& light,
                                   float strength) {
    static const VectorLanes best =
        VectorLanesSupported(VectorLanes::Avx2) ? VectorLanes::Avx2 : VectorLanes::Scalar;
    ApplyReliefShadingToOpaqueRow(red, green, blue, n, row, highlight, shadow, light, strength,
                                  best);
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
    ApplyReliefHighlightWithPower(pixel, highlight, q, PortablePow(q, light.exponent), light);
}

template <typename T>
void ApplyReliefHighlightWithPower(Pixel<T>& pixel, Pixel<float>& highlight, float q, float power,
                                   const Lighting& light) {
    if (q <= 0.0f)
        return;
    const float specular = light.intensity * power;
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
template void ApplyReliefHighlightWithPower(Pixel<float>&, Pixel<float>&, float, float,
                                            const Lighting&);

}  // namespace pigmora
