/*
 * Evaluates a mark's outline and bristle texture at single points, keeping no state between calls.
 */
#include "MarkShape.h"

#include <cmath>

#include "TextureMath.h"

namespace pigmora::textures {

MarkSample SampleMark(const MarkShape& m, double u, double v, std::uint64_t seed) {
    const double v01 = 0.5 * (v + 1.0);
    const double span = m.end - m.start;
    const double t = Clamp01((u - m.start) / span);
    // At taper 1 the width follows a half ellipse: t = 0.1 gives sqrt(0.36) = 0.6 of it, while
    // taper 0.5 gives 0.8.
    const double envelope =
        (1.0 - m.taper) + m.taper * std::sqrt(Clamp01(4.0 * t * (1.0 - t)) + 1e-12);
    // The comparison picks noise row 0.25 or 0.75, so each side wavers by its own row.
    const double side =
        m.halfWidth * envelope +
        m.raggedSides * Fbm(u, 0.25 + 0.5 * (v > 0.0), m.sideWaves, 2, 3, 0.5, seed + 11);
    const double rel = Clamp01(std::fabs(v) / m.halfWidth);
    const double curve = m.roundness * (1.0 - std::sqrt(1.0 - rel * rel + 1e-12)) * 0.5 * span;
    // The noise varies with v alone, so a row of texels shares one start and one end.
    const double s = m.start + curve +
                     m.raggedEnds * (0.5 + 0.5 * Fbm(0.3, v01, 1, m.bristles, 2, 0.5, seed + 21));
    const double e = m.end - curve -
                     m.raggedEnds * (0.5 + 0.5 * Fbm(0.7, v01, 1, m.bristles, 2, 0.5, seed + 31));
    const double inside = side - std::fabs(v);
    const double softU = 0.3 * m.softness * span;
    const double across = SmoothStep(0.0, m.softness, inside);
    const double ends = SmoothStep(s, s + softU, u) * SmoothStep(e, e - softU, u);
    MarkSample r;
    r.coverage = across * ends;
    r.inside = inside;
    // Rounding and raggedness can make the ends meet near the rim; the test avoids dividing by
    // zero.
    r.along = e > s ? Clamp01((u - s) / (e - s)) : 0.0;
    return r;
}

double Streaks(double u, double v, int bristles, std::uint64_t seed) {
    const double v01 = 0.5 * (v + 1.0);
    return 0.65 * Fbm(u, v01, 2, bristles, 2, 0.5, seed) +
           0.35 * Noise(u, v01, 5, bristles * 3, seed + 5);
}

}  // namespace pigmora::textures
