#include "imageops/PortableMath.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PIGMORA_POW_AVX2 1
#include <immintrin.h>
#endif

namespace pigmora {

namespace {

constexpr double kLn2Hi = 6.93147180369123816490e-01;  // 33 bits: k * kLn2Hi is exact
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kInverseLn2 = 1.44269504088896340736;
constexpr double kTwoOverPi = 0.63661977236758134308;
constexpr double kPio2Part1 = 1.57079632673412561417e+00;  // 33 bits each
constexpr double kPio2Part2 = 6.07710050630396597660e-11;
constexpr double kPio2Part3 = 2.02226624871116645580e-21;
constexpr double kTwoPi = 6.28318530717958647692;

// 1/k for the odd k of the logarithm's series and 1/n! for the exponential's, as constants so
// that the series multiply instead of divide.
constexpr double kInverseOdd[8] = {1.0,     1.0 / 3,  1.0 / 5,  1.0 / 7,
                                   1.0 / 9, 1.0 / 11, 1.0 / 13, 1.0 / 15};
constexpr double Factorial(int n) {
    return n <= 1 ? 1.0 : n * Factorial(n - 1);
}
constexpr double kInverseFactorial[12] = {1.0,
                                          1.0,
                                          1.0 / Factorial(2),
                                          1.0 / Factorial(3),
                                          1.0 / Factorial(4),
                                          1.0 / Factorial(5),
                                          1.0 / Factorial(6),
                                          1.0 / Factorial(7),
                                          1.0 / Factorial(8),
                                          1.0 / Factorial(9),
                                          1.0 / Factorial(10),
                                          1.0 / Factorial(11)};

// ln x for finite x > 0, from x = m 2^e with m in [sqrt(1/2), sqrt(2)) and the atanh series
// in t = (m - 1) / (m + 1), |t| < 0.172: 2t (1 + t^2/3 + ... + t^14/15), relative error below
// 2e-12, which keeps the float result within rounding of the exact power.
double Log(double x) {
    // frexp by bits: every float is a normal double, so exponent and mantissa split cleanly.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    int e = int((bits >> 52) & 0x7ff) - 1022;
    double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3fe0000000000000ull);
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        --e;
    }
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    double s = kInverseOdd[7];
    // Unrolled, the same operations in the same order without the loop's own instructions.
#pragma GCC unroll 8
    for (int k = 6; k >= 0; --k)
        s = s * t2 + kInverseOdd[k];
    return e * kLn2 + 2.0 * t * s;
}

// e^z for z in the range a float result needs; r = z - k ln 2 lies in [-0.35, 0.35], where
// the series to r^11 has a relative error below 3e-13.
double Exp(double z) {
    // Rounded half away from zero by conversion: a floor() here would be a library call.
    const double kf = z * kInverseLn2;
    const int ki = int(kf < 0.0 ? kf - 0.5 : kf + 0.5);
    const double k = ki;
    const double r = (z - k * kLn2Hi) - k * kLn2Lo;
    double p = kInverseFactorial[11];
#pragma GCC unroll 12
    for (int n = 10; n >= 0; --n)
        p = p * r + kInverseFactorial[n];
    // 2^k is a normal double for every k a float result needs, so the product is exact.
    return p * std::bit_cast<double>(std::uint64_t(ki + 1023) << 52);
}

// Taylor series on |r| <= pi/4 (plus rounding), nested so that each factor is 1 - r^2/(n(n-1))
// times the rest; the dropped terms lie far below double precision.
double SinKernel(double r) {
    const double r2 = r * r;
    double s = 1.0;
    for (int n = 17; n >= 3; n -= 2)
        s = 1.0 - r2 / (n * (n - 1)) * s;
    return r * s;
}

double CosKernel(double r) {
    const double r2 = r * r;
    double c = 1.0;
    for (int n = 18; n >= 2; n -= 2)
        c = 1.0 - r2 / (n * (n - 1)) * c;
    return c;
}

// x = n pi/2 + r with |r| about pi/4 at most; quadrant is n mod 4.
double Reduce(double x, int& quadrant) {
    if (std::fabs(x) > 1e5)
        x = std::fmod(x, kTwoPi);
    const double n = std::floor(x * kTwoOverPi + 0.5);
    quadrant = int(n - 4.0 * std::floor(n / 4.0));
    return ((x - n * kPio2Part1) - n * kPio2Part2) - n * kPio2Part3;
}

}  // namespace

float PortableSin(float x) {
    if (!std::isfinite(x))
        return std::numeric_limits<float>::quiet_NaN();
    int q = 0;
    const double r = Reduce(x, q);
    switch (q) {
        case 0:
            return float(SinKernel(r));
        case 1:
            return float(CosKernel(r));
        case 2:
            return float(-SinKernel(r));
        default:
            return float(-CosKernel(r));
    }
}

float PortableCos(float x) {
    if (!std::isfinite(x))
        return std::numeric_limits<float>::quiet_NaN();
    int q = 0;
    const double r = Reduce(x, q);
    switch (q) {
        case 0:
            return float(CosKernel(r));
        case 1:
            return float(-SinKernel(r));
        case 2:
            return float(-CosKernel(r));
        default:
            return float(SinKernel(r));
    }
}

float PortablePow(float x, float y) {
    if (y == 0.0f)
        return 1.0f;
    if (!(x >= 0.0f) || std::isnan(y))
        return std::numeric_limits<float>::quiet_NaN();
    if (x == 0.0f)
        return y > 0.0f ? 0.0f : std::numeric_limits<float>::infinity();
    if (x == 1.0f)
        return 1.0f;
    if (std::isinf(x))
        return y > 0.0f ? x : 0.0f;
    const double z = double(y) * Log(x);
    if (z > 89.0)
        return std::numeric_limits<float>::infinity();
    if (z < -104.0)
        return 0.0f;
    return float(Exp(z));
}

bool VectorLanesSupported(VectorLanes lanes) {
    switch (lanes) {
        case VectorLanes::Scalar:
            return true;
        case VectorLanes::Avx2:
#ifdef PIGMORA_POW_AVX2
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

namespace {

void PowScalarLanes(const float* x, float y, float* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = PortablePow(x[i], y);
}

#ifdef PIGMORA_POW_AVX2
#define PIGMORA_AVX2 __attribute__((target("avx2")))

// Log above for four floats, each a normal positive float other than 1. The exponent and
// mantissa come from the float's bits, which for a normal float give the same e and m as the
// double's; the halving test, the series and the sum follow Log step by step.
PIGMORA_AVX2 inline __m256d LogLanes(__m128 x) {
    const __m128i bits = _mm_castps_si128(x);
    const __m128i biased = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff));
    __m256d e = _mm256_cvtepi32_pd(_mm_sub_epi32(biased, _mm_set1_epi32(126)));
    const __m128i mantissa =
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f000000));
    __m256d m = _mm256_cvtps_pd(_mm_castsi128_ps(mantissa));
    const __m256d low = _mm256_cmp_pd(m, _mm256_set1_pd(0.70710678118654752440), _CMP_LT_OQ);
    m = _mm256_blendv_pd(m, _mm256_mul_pd(m, _mm256_set1_pd(2.0)), low);
    e = _mm256_blendv_pd(e, _mm256_sub_pd(e, _mm256_set1_pd(1.0)), low);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d t = _mm256_div_pd(_mm256_sub_pd(m, one), _mm256_add_pd(m, one));
    const __m256d t2 = _mm256_mul_pd(t, t);
    __m256d s = _mm256_set1_pd(kInverseOdd[7]);
#pragma GCC unroll 8
    for (int k = 6; k >= 0; --k)
        s = _mm256_add_pd(_mm256_mul_pd(s, t2), _mm256_set1_pd(kInverseOdd[k]));
    return _mm256_add_pd(_mm256_mul_pd(e, _mm256_set1_pd(kLn2)),
                         _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), t), s));
}

// Exp above for four lanes; a lane outside the range the caller keeps may hold anything.
PIGMORA_AVX2 inline __m256d ExpLanes(__m256d z) {
    const __m256d kf = _mm256_mul_pd(z, _mm256_set1_pd(kInverseLn2));
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d negative = _mm256_cmp_pd(kf, _mm256_setzero_pd(), _CMP_LT_OQ);
    // int() truncates, as the conversion with truncation does.
    const __m128i ki = _mm256_cvttpd_epi32(
        _mm256_blendv_pd(_mm256_add_pd(kf, half), _mm256_sub_pd(kf, half), negative));
    const __m256d k = _mm256_cvtepi32_pd(ki);
    const __m256d r = _mm256_sub_pd(_mm256_sub_pd(z, _mm256_mul_pd(k, _mm256_set1_pd(kLn2Hi))),
                                    _mm256_mul_pd(k, _mm256_set1_pd(kLn2Lo)));
    __m256d p = _mm256_set1_pd(kInverseFactorial[11]);
#pragma GCC unroll 12
    for (int n = 10; n >= 0; --n)
        p = _mm256_add_pd(_mm256_mul_pd(p, r), _mm256_set1_pd(kInverseFactorial[n]));
    const __m256i twoToK =
        _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_add_epi32(ki, _mm_set1_epi32(1023))), 52);
    return _mm256_mul_pd(p, _mm256_castsi256_pd(twoToK));
}

// Four powers at in; a lane PortablePow treats apart (zero, negative, one, subnormal,
// infinite or NaN) is computed by it.
PIGMORA_AVX2 inline void Pow4(const float* in, float y, __m256d yd, float* out) {
    const __m128 x = _mm_loadu_ps(in);
    const __m128 regular = _mm_and_ps(
        _mm_and_ps(_mm_cmp_ps(x, _mm_set1_ps(std::numeric_limits<float>::min()), _CMP_GE_OQ),
                   _mm_cmp_ps(x, _mm_set1_ps(std::numeric_limits<float>::max()), _CMP_LE_OQ)),
        _mm_cmp_ps(x, _mm_set1_ps(1.0f), _CMP_NEQ_OQ));
    const __m256d z = _mm256_mul_pd(yd, LogLanes(x));
    __m256d v = ExpLanes(z);
    v = _mm256_blendv_pd(v, _mm256_set1_pd(std::numeric_limits<double>::infinity()),
                         _mm256_cmp_pd(z, _mm256_set1_pd(89.0), _CMP_GT_OQ));
    v = _mm256_blendv_pd(v, _mm256_setzero_pd(),
                         _mm256_cmp_pd(z, _mm256_set1_pd(-104.0), _CMP_LT_OQ));
    const int regularLanes = _mm_movemask_ps(regular);
    if (regularLanes == 0xf) {
        _mm_storeu_ps(out, _mm256_cvtpd_ps(v));
        return;
    }
    // in and out may be the same floats: the inputs are read before any result is stored.
    float lanes[4], inputs[4];
    _mm_storeu_ps(inputs, x);
    _mm_storeu_ps(lanes, _mm256_cvtpd_ps(v));
    for (int j = 0; j < 4; ++j) {
        if (!(regularLanes & (1 << j)))
            lanes[j] = PortablePow(inputs[j], y);
    }
    std::memcpy(out, lanes, sizeof lanes);
}

PIGMORA_AVX2 void PowAvx2Lanes(const float* x, float y, float* out, int n) {
    const __m256d yd = _mm256_set1_pd(double(y));
    int i = 0;
    // Two groups at a time: their series are independent, so one's latency hides the other's.
    for (; i + 8 <= n; i += 8) {
        Pow4(x + i, y, yd, out + i);
        Pow4(x + i + 4, y, yd, out + i + 4);
    }
    for (; i + 4 <= n; i += 4)
        Pow4(x + i, y, yd, out + i);
    PowScalarLanes(x + i, y, out + i, n - i);
}
#endif

}  // namespace

void PortablePowBatch(const float* x, float y, float* out, int n, VectorLanes lanes) {
    // A zero or NaN exponent decides every lane before any logarithm.
    if (y == 0.0f || std::isnan(y) || !VectorLanesSupported(lanes))
        lanes = VectorLanes::Scalar;
#ifdef PIGMORA_POW_AVX2
    if (lanes == VectorLanes::Avx2) {
        PowAvx2Lanes(x, y, out, n);
        return;
    }
#endif
    PowScalarLanes(x, y, out, n);
}

void PortablePowBatch(const float* x, float y, float* out, int n) {
    static const VectorLanes best =
        VectorLanesSupported(VectorLanes::Avx2) ? VectorLanes::Avx2 : VectorLanes::Scalar;
    PortablePowBatch(x, y, out, n, best);
}

}  // namespace pigmora
