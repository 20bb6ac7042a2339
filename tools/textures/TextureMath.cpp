/*
 * Holds scalar helpers, a polynomial sine and exponential, and an integer hash, and builds
 * periodic noise and a box blur on them. Noise and Worley scale tile coordinates to lattice cells,
 * wrap the cell indices with PositiveModulo and hash the wrapped values, so opposite edges draw
 * the same numbers. Fbm stacks Noise at doubled frequencies. No state is kept between calls, so
 * order does not matter, and BoxBlur alone modifies an argument. Altering a hash constant, a seed
 * offset or the order of floating-point operations changes the textures' bytes.
 */
#include "TextureMath.h"

#include <cmath>

namespace pigmora::textures {

double Clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}
double Clamp(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
double Lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// e0 and e1 must differ, as their difference is the divisor. When e0 > e1 both differences change
// sign: SmoothStep(0.16, 0.0, 0.04) has t = -0.12 / -0.16 = 0.75 and returns 0.84375.
double SmoothStep(double e0, double e1, double x) {
    const double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

double Fract(double x) {
    return x - std::floor(x);
}

// C++'s % takes the sign of the dividend, so -1 % 8 is -1 and becomes 7 here. n must be positive.
int PositiveModulo(int a, int n) {
    const int r = a % n;
    return r < 0 ? r + n : r;
}

// libm's sin and exp may differ in the last bit between library versions, and one bit can
// flip a rounded byte; these are short polynomials evaluated the same way everywhere.
double Sin(double x) {
    // Removes the nearest number of whole turns, leaving r within about -pi..pi.
    const double k = std::floor(x / (2.0 * kPi) + 0.5);
    double r = x - k * (2.0 * kPi);
    // Folds r into -pi/2..pi/2 using sin(pi - r) = sin(r), for example 3pi/4 to pi/4; the short
    // series below is accurate only near zero.
    if (r > 0.5 * kPi) {
        r = kPi - r;
    } else if (r < -0.5 * kPi) {
        r = -kPi - r;
    }
    const double r2 = r * r;
    double term = r;
    double sum = r;
    // Taylor series up to r^17, each term made from the previous one: n = 1 gives -r^3 / 6. At r =
    // pi/2 the first term left out is about 4e-14.
    for (int n = 1; n <= 8; ++n) {
        term = -term * r2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

double Cos(double x) {
    return Sin(x + 0.5 * kPi);
}

double Exp(double x) {
    if (x < -700.0) {
        return 0.0;
    }
    const double ln2 = 0.69314718055994530942;
    // Splits x into k * ln2 + r with r at most about 0.35 in size, so 14 terms are enough, then
    // ldexp scales by 2^k. For x = 1, k = 1 and r = 0.307: the sum 1.359 doubles to 2.718.
    const double k = std::floor(x / ln2 + 0.5);
    const double r = x - k * ln2;
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 14; ++n) {
        term = term * r / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

// Each argument gets its own offset and a full mixing round, so the position of a value matters as
// well as the value. Unsigned products wrap modulo 2^64 by definition. An omitted argument hashes
// the same as an explicit 0.
std::uint64_t Hash(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    auto mix = [](std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    };
    std::uint64_t h = mix(a + 0x9e3779b97f4a7c15ULL);
    h = mix(h ^ (b + 0x632be59bd9b4e019ULL));
    h = mix(h ^ (c + 0x8cb92ba72f3d8dd7ULL));
    h = mix(h ^ (d + 0x2545f4914f6cdd1dULL));
    return h;
}

// 53 bits fit a double exactly, so nothing rounds up and the largest result is 1 - 2^-53.
double HashUnit(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    return static_cast<double>(Hash(a, b, c, d) >> 11) * (1.0 / 9007199254740992.0);
}

namespace {

// Sixteen unit gradients at multiples of 22.5 degrees, written out so no trigonometry runs.
constexpr double kGradients[16][2] = {{1.0, 0.0},
                                      {0.9238795325, 0.3826834324},
                                      {0.7071067812, 0.7071067812},
                                      {0.3826834324, 0.9238795325},
                                      {0.0, 1.0},
                                      {-0.3826834324, 0.9238795325},
                                      {-0.7071067812, 0.7071067812},
                                      {-0.9238795325, 0.3826834324},
                                      {-1.0, 0.0},
                                      {-0.9238795325, -0.3826834324},
                                      {-0.7071067812, -0.7071067812},
                                      {-0.3826834324, -0.9238795325},
                                      {0.0, -1.0},
                                      {0.3826834324, -0.9238795325},
                                      {0.7071067812, -0.7071067812},
                                      {0.9238795325, -0.3826834324}};

// Quintic whose first and second derivatives vanish at 0 and 1, so neighbouring noise cells join
// without a crease.
double Fade(double t) {
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

// Dot product of the corner's hashed gradient and the offset from that corner. ix and iy must
// already be wrapped, or the two sides of the tile would pick different gradients.
double Corner(int ix, int iy, double dx, double dy, std::uint64_t seed) {
    const double* g =
        kGradients[Hash(static_cast<std::uint64_t>(ix), static_cast<std::uint64_t>(iy), seed) & 15];
    return g[0] * dx + g[1] * dy;
}

}  // namespace

double Noise(double u, double v, int fu, int fv, std::uint64_t seed) {
    const double x = u * fu;
    const double y = v * fv;
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const double dx = x - fx;
    const double dy = y - fy;
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    // Only the indices wrap; dx and dy stay relative to the cell. With fu = 4 and u = 0.9, x is
    // 3.6, so the corners are columns 3 and 0, and column 0 is also where u = 1 lands.
    const int x0 = PositiveModulo(ix, fu);
    const int x1 = PositiveModulo(ix + 1, fu);
    const int y0 = PositiveModulo(iy, fv);
    const int y1 = PositiveModulo(iy + 1, fv);
    const double n00 = Corner(x0, y0, dx, dy, seed);
    const double n10 = Corner(x1, y0, dx - 1.0, dy, seed);
    const double n01 = Corner(x0, y1, dx, dy - 1.0, seed);
    const double n11 = Corner(x1, y1, dx - 1.0, dy - 1.0, seed);
    const double sx = Fade(dx);
    const double sy = Fade(dy);
    // Gradient noise peaks near +-0.7; scaled to reach about +-1.
    return 1.4 * Lerp(Lerp(n00, n10, sx), Lerp(n01, n11, sx), sy);
}

// Shifting keeps the frequencies whole, so each octave still repeats with the tile, and the seed
// offset gives each octave its own gradients. Dividing by the summed amplitudes (1.75 for three
// octaves at gain 0.5) keeps Noise's range. octaves must be at least 1.
double Fbm(double u, double v, int fu, int fv, int octaves, double gain, std::uint64_t seed) {
    double sum = 0.0;
    double norm = 0.0;
    double amp = 1.0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise(u, v, fu << o, fv << o, seed + 7919ULL * o);
        norm += amp;
        amp *= gain;
    }
    return sum / norm;
}

Cells Worley(double u, double v, int fu, int fv, double jitter, std::uint64_t seed) {
    const double x = u * fu;
    const double y = v * fv;
    const int cx = static_cast<int>(std::floor(x));
    const int cy = static_cast<int>(std::floor(y));
    Cells best{1e9, 1e9, 0};
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const int gx = cx + i;
            const int gy = cy + j;
            // The hash takes the wrapped cell, but the point is placed from the unwrapped gx and
            // gy, so distances stay correct across the tile's edge. The last hash argument
            // separates the draws: 1 for x, 2 for y, 3 for the id.
            const auto wx = static_cast<std::uint64_t>(PositiveModulo(gx, fu));
            const auto wy = static_cast<std::uint64_t>(PositiveModulo(gy, fv));
            const double px = gx + 0.5 + jitter * (HashUnit(wx, wy, seed, 1) - 0.5);
            const double py = gy + 0.5 + jitter * (HashUnit(wx, wy, seed, 2) - 0.5);
            const double d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            // The old nearest moves down to f2 before being replaced: distances 0.8, 0.3, 0.5 end
            // as f1 = 0.3 and f2 = 0.5.
            if (d < best.f1) {
                best.f2 = best.f1;
                best.f1 = d;
                best.id = Hash(wx, wy, seed, 3);
            } else if (d < best.f2) {
                best.f2 = d;
            }
        }
    }
    return best;
}

void BoxBlur(Field& f, int radius, bool wrap) {
    if (radius <= 0) {
        return;
    }
    const double scale = 1.0 / (2 * radius + 1);
    // Clamping repeats the edge value, so each sum still has 2 * radius + 1 samples and a constant
    // field keeps its level.
    auto read = [&](const Field& src, int x, int y) {
        if (wrap) {
            return src.wrap(x, y);
        }
        return src.at(x < 0 ? 0 : (x >= src.w ? src.w - 1 : x),
                      y < 0 ? 0 : (y >= src.h ? src.h - 1 : y));
    };
    // Rows are blurred into tmp and columns back into f; a pass done in place would read values it
    // had already blurred.
    Field tmp(f.w, f.h);
    for (int y = 0; y < f.h; ++y) {
        for (int x = 0; x < f.w; ++x) {
            double s = 0.0;
            for (int k = -radius; k <= radius; ++k) {
                s += read(f, x + k, y);
            }
            tmp.at(x, y) = s * scale;
        }
    }
    for (int y = 0; y < f.h; ++y) {
        for (int x = 0; x < f.w; ++x) {
            double s = 0.0;
            for (int k = -radius; k <= radius; ++k) {
                s += read(tmp, x, y + k);
            }
            f.at(x, y) = s * scale;
        }
    }
}

}  // namespace pigmora::textures
