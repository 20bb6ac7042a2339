// Comics shading screens. The renderer multiplies the ink by grey (255 paper, 0 ink), repeats
// each screen with the cell size, and picks one of a layer's screens at random per cell, so
// every screen tiles by itself and all screens of one layer share the same lines: variants
// differ only in the ink's wear and width, never in where the lines run, and cells join.
// Kind 0 shades the darker tones on top of kind 1, so the two layers cross.
#include <cmath>

#include "BrushGenerators.h"

namespace pigmora::textures {

namespace {

constexpr double kInk = 0.06;

// Coverage of a family of parallel lines a x + b y = const, k lines across the tile along x,
// each `width` pixels wide; periodic over the tile for integer a, b, k.
double Lines(double x, double y, int size, int a, int b, int k, double width) {
    const double phase = Fract((a * x + b * y) * k / size);
    const double d = (phase < 0.5 ? phase : 1.0 - phase) * size / k /
                     std::sqrt(static_cast<double>(a * a + b * b));
    return SmoothStep(0.5 * width + 0.7, 0.5 * width - 0.7, d);
}

double Dots(double x, double y, int period, double radius) {
    const double px = Fract(x / period) - 0.5;
    const double py = Fract(y / period) - 0.5;
    const double d = std::sqrt(px * px + py * py) * period;
    return SmoothStep(radius + 0.7, radius - 0.7, d);
}

double Grid(double x, double y, int period, double width) {
    auto line = [&](double t) {
        const double p = Fract(t / period);
        const double d = (p < 0.5 ? p : 1.0 - p) * period;
        return SmoothStep(0.5 * width + 0.7, 0.5 * width - 0.7, d);
    };
    const double a = line(x);
    const double b = line(y);
    return a + b - a * b;
}

// Basket weave: 32-pixel blocks alternating three horizontal and three vertical dashes.
double Basket(double x, double y, double width) {
    const int bx = static_cast<int>(std::floor(x / 32.0));
    const int by = static_cast<int>(std::floor(y / 32.0));
    double lx = x - 32.0 * bx;
    double ly = y - 32.0 * by;
    if ((bx + by) % 2 != 0) {
        const double t = lx;
        lx = ly;
        ly = t;
    }
    const double p = Fract(ly / (32.0 / 3.0) + 0.5);
    const double d = (p < 0.5 ? p : 1.0 - p) * 32.0 / 3.0;
    const double across = SmoothStep(0.5 * width + 0.7, 0.5 * width - 0.7, d);
    const double along = SmoothStep(2.0, 4.0, lx) * SmoothStep(30.0, 28.0, lx);
    return across * along;
}

// Zigzag lines, like a braid or herringbone, six across the tile.
double Zigzag(double x, double y, int size, double width) {
    const double tri = 16.0 * std::fabs(Fract(y / 32.0) * 2.0 - 1.0);
    const double phase = Fract((x + tri) * 6.0 / size);
    const double d = (phase < 0.5 ? phase : 1.0 - phase) * size / 6.0 * 0.70710678;
    return SmoothStep(0.5 * width + 0.7, 0.5 * width - 0.7, d);
}

}  // namespace

Brush ComicsScreen(const BrushRequest& s) {
    const int n = s.w;
    const bool lighter = s.kind == 1 && s.variant == 1;
    Brush b{Field(n, n), Field(n, n, 1.0)};
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double u = static_cast<double>(x) / n;
            const double v = static_cast<double>(y) / n;
            const double px = x + 0.5;
            const double py = y + 0.5;
            // Width and wear vary along the lines, periodically so the tile still wraps.
            const double widthScale = 1.0 + 0.22 * Noise(u, v, 4, 4, s.seed + 1);
            const double wear = 0.12 * SmoothStep(0.2, 0.6, Noise(u, v, 16, 16, s.seed + 2));
            double c = 0.0;
            switch (s.group) {
                case 1:  // angled
                    c = lighter ? Lines(px, py, n, 1, 2, 3, 4.5 * widthScale)
                                : Lines(px, py, n, 2, -1, 3, 4.5 * widthScale);
                    break;
                case 2:  // lattice
                    c = lighter ? Dots(px, py, 32, 5.0 * widthScale)
                                : Grid(px, py, 32, 3.5 * widthScale);
                    break;
                case 3:  // braided
                    c = lighter ? Basket(px, py, 3.5 * widthScale)
                                : Zigzag(px, py, n, 4.0 * widthScale);
                    break;
                default:
                    c = lighter ? Lines(px, py, n, 1, 1, 4, 5.0 * widthScale)
                                : Lines(px, py, n, 1, -1, 4, 5.0 * widthScale);
                    break;
            }
            c *= 1.0 - wear;
            b.grey.at(x, y) = Clamp01(1.0 - (1.0 - kInk) * c);
        }
    }
    return b;
}

}  // namespace pigmora::textures
