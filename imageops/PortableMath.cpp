#include "imageops/PortableMath.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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

}  // namespace pigmora
