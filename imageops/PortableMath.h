// Single-precision sine, cosine and power computed by our own double-precision code, so that
// they give the same bits on every x86-64 machine: the system library picks different code
// paths by processor (with or without fused multiply-add), which may round differently.
// Pure functions, safe on any thread. Results are within about one unit in the last place
// of the correctly rounded value.
#pragma once

namespace pigmora {

// Arguments in radians; beyond 1e5 the argument is reduced by an inexact 2 pi.
float PortableSin(float x);
float PortableCos(float x);
// x^y for x >= 0 (0^y is 0 for y > 0, x^0 is 1); NaN for negative or NaN x.
float PortablePow(float x, float y);

enum class VectorLanes { Scalar, Avx2 };

// Whether this processor runs the lanes (the scalar ones always).
bool VectorLanesSupported(VectorLanes lanes);

// out[i] = PortablePow(x[i], y) for i < n, bit for bit: the vector lanes repeat the scalar
// function's operations in its order, four doubles at a time. By default the fastest
// supported lanes; an unsupported choice takes the scalar ones. out may be x.
void PortablePowBatch(const float* x, float y, float* out, int n);
void PortablePowBatch(const float* x, float y, float* out, int n, VectorLanes lanes);

}  // namespace pigmora
