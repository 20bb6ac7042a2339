// Relief shading of one floating-point pixel (colour 0..1, straight alpha) by a directional
// light, from the height gradient (gx, gy) the caller computed: the surface normal is
// (-gx, -gy, 1). ApplyReliefShading darkens with the shadow colour where the surface turns
// from the light and adds a specular highlight; ApplyReliefHighlight adds the highlight only.
// The colour pixels' alphas are overwritten with the opacity each composite used.
//
// Single precision, no allocation, one power function per lit pixel; the inverse normal
// length comes from a portable estimate refined by one Newton step, never from a processor's
// estimate instruction. T = float. Each call touches only its own arguments.
#pragma once

#include "image/Pixel.h"
#include "imageops/Lighting.h"
#include "imageops/PortableMath.h"

namespace pigmora {

// top over pixel with opacity a: without alpha c + (top - c) a; with alpha d the weights
// e = (1 - a) d and g = a + e, colours (c e + a top) / g when g > 0, alpha g.
template <typename T>
void CompositeFloatOver(Pixel<T>& pixel, const Pixel<float>& top, float a);

// b0 is the lit-side base (callers pass 1, which leaves the first composite without effect),
// gradientLengthSquared = gx^2 + gy^2, strength s scales the shadow and the highlight.
template <typename T>
void ApplyReliefShading(Pixel<T>& pixel, Pixel<float>& highlight, Pixel<float>& shadow, float b0,
                        float gx, float gy, float gradientLengthSquared, const Lighting& light,
                        float strength);

// ApplyReliefShading with the highlight's power given: power = PortablePow(q, light.exponent)
// for q = ReliefHighlightBase(gx, gy, gradientLengthSquared, light), read only where q > 0.
// For callers that compute the powers of many pixels at once.
template <typename T>
void ApplyReliefShadingWithPower(Pixel<T>& pixel, Pixel<float>& highlight, Pixel<float>& shadow,
                                 float b0, float gx, float gy, float gradientLengthSquared,
                                 const Lighting& light, float strength, float power);

// The gradients and powers of a row of pixels for ApplyReliefShadingToOpaqueRow: at pixel i
// (gx[i], gy[i]), gx^2 + gy^2 and the power of ApplyReliefShadingWithPower.
struct ReliefRow {
    const float* gx;
    const float* gy;
    const float* lengthSquared;
    const float* power;
};

// ApplyReliefShadingWithPower with b0 = 1 at each of n opaque pixels whose three colours stand
// in the rows red, green and blue (their alpha, 1, stays), bit for bit; highlight and shadow
// give their three colours. The vector lanes shade eight pixels at once with the per-pixel
// operations in their order; by default the fastest supported ones.
void ApplyReliefShadingToOpaqueRow(float* red, float* green, float* blue, int n,
                                   const ReliefRow& row, const Pixel<float>& highlight,
                                   const Pixel<float>& shadow, const Lighting& light,
                                   float strength);
void ApplyReliefShadingToOpaqueRow(float* red, float* green, float* blue, int n,
                                   const ReliefRow& row, const Pixel<float>& highlight,
                                   const Pixel<float>& shadow, const Lighting& light,
                                   float strength, VectorLanes lanes);

// The base q of the highlight's power x^light.exponent for the gradient (gx, gy), as both
// functions here compute it; 0 where the surface turns from the light. No highlight where
// q <= 0.
float ReliefHighlightBase(float gx, float gy, float gradientLengthSquared, const Lighting& light);

template <typename T>
void ApplyReliefHighlight(Pixel<T>& pixel, Pixel<float>& highlight, float gx, float gy,
                          float gradientLengthSquared, const Lighting& light);

// ApplyReliefHighlight from q = ReliefHighlightBase(gx, gy, gradientLengthSquared, light) and
// power = PortablePow(q, light.exponent), read only where q > 0: for callers that compute the
// powers of many pixels at once.
template <typename T>
void ApplyReliefHighlightWithPower(Pixel<T>& pixel, Pixel<float>& highlight, float q, float power,
                                   const Lighting& light);

}  // namespace pigmora
