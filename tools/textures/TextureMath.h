// The arithmetic every texture generator is built from. Everything here is plain IEEE double
// arithmetic (+, -, *, /, sqrt, floor) and 64-bit integer hashing, with its own sine and
// exponential, so the generated files are the same bytes on every machine and compiler that
// honours -ffp-contract=off. Noise functions take coordinates in tile units (0..1 spans the
// tile) and integer frequencies; with integer frequencies they repeat with period 1 in both
// directions, which is what makes the papers and the comics screens tile without seams.
#pragma once

#include <cstdint>
#include <vector>

namespace pigmora::textures {

constexpr double kPi = 3.14159265358979323846;

double Clamp01(double v);
double Clamp(double v, double lo, double hi);
double Lerp(double a, double b, double t);
// 0 below e0, 1 above e1, the cubic smoothstep between (e0 > e1 inverts it).
double SmoothStep(double e0, double e1, double x);
// x - floor(x), in [0, 1).
double Fract(double x);
int PositiveModulo(int a, int n);

double Sin(double x);
double Cos(double x);
double Exp(double x);

// A 64-bit mix of up to four integers; every draw of every generator goes through it.
std::uint64_t Hash(std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0, std::uint64_t d = 0);
// The top 53 bits of a hash as a double in [0, 1).
double HashUnit(std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0, std::uint64_t d = 0);

// A sequential generator for placements (fibres, dots, bricks): a counter run through Hash.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_Seed(seed) {}
    double Next() { return HashUnit(m_Seed, m_Counter++); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }
    int Below(int n) { return static_cast<int>(Next() * n); }

private:
    std::uint64_t m_Seed;
    std::uint64_t m_Counter = 0;
};

// Gradient noise in about -1..1, periodic with period 1 in u and v when fu and fv are
// integers (fu lattice cells across u, fv across v).
double Noise(double u, double v, int fu, int fv, std::uint64_t seed);
// Sum of octaves of Noise, each doubling both frequencies and scaling the amplitude by gain;
// normalised to about -1..1.
double Fbm(double u, double v, int fu, int fv, int octaves, double gain, std::uint64_t seed);

// Distances (in cell units) from (u, v) to the nearest and second-nearest feature point of a
// periodic cellular pattern with fu x fv cells, one jittered point per cell; id receives a
// hash of the nearest cell.
struct Cells {
    double f1;
    double f2;
    std::uint64_t id;
};
Cells Worley(double u, double v, int fu, int fv, double jitter, std::uint64_t seed);

// A w x h plane of doubles, row-major.
struct Field {
    int w = 0;
    int h = 0;
    std::vector<double> v;
    Field() = default;
    Field(int width, int height, double fill = 0.0)
        : w(width), h(height), v(static_cast<std::size_t>(width) * height, fill) {}
    double& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
    double at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
    // Wrapping read, for periodic filters.
    double wrap(int x, int y) const { return at(PositiveModulo(x, w), PositiveModulo(y, h)); }
};

// A separable box blur of the given radius that wraps around the edges (for tiles) or clamps.
void BoxBlur(Field& f, int radius, bool wrap);

}  // namespace pigmora::textures
