// Watercolor brushes. Pigment drifts to the edge of a drying wash, so grey (the colour
// strength) rises towards the rim while alpha fades softly outside it; the inside is mottled
// by granulation.
#include <cmath>

#include "BrushGenerators.h"
#include "MarkShape.h"

namespace pigmora::textures {

namespace {

struct WashStyle {
    double halfWidth;
    double softness;
    double wobble;  // how far the outline wanders
    double rimWidth;
    double rimStrength;
    double base;     // colour strength inside the wash
    double dryness;  // streaks where a dry brush skipped
    double blooms;   // backrun tide lines inside the wash
};

WashStyle WashStyleOf(int group) {
    switch (group) {
        case 1:  // dry brush
            return {0.78, 0.05, 0.06, 0.05, 0.18, 0.68, 0.75, 0.0};
        case 2:  // wet brush
            return {0.80, 0.28, 0.16, 0.05, 0.45, 0.42, 0.0, 0.16};
        case 3:  // wash
            return {0.92, 0.40, 0.08, 0.10, 0.22, 0.55, 0.0, 0.0};
        default:
            return {0.82, 0.12, 0.11, 0.07, 0.45, 0.45, 0.0, 0.0};
    }
}

Brush Wash(const BrushRequest& s, double taper, double lengthScale) {
    const WashStyle st = WashStyleOf(s.group);
    MarkShape m;
    m.start = 0.5 - 0.47 * lengthScale;
    m.end = 0.5 + 0.47 * lengthScale;
    m.halfWidth = st.halfWidth;
    m.roundness = 0.9;
    m.taper = taper;
    m.raggedEnds = 0.06;
    m.raggedSides = st.wobble;
    m.softness = st.softness;
    m.bristles = 5;
    m.sideWaves = 5;
    Brush b{Field(s.w, s.h), Field(s.w, s.h)};
    for (int y = 0; y < s.h; ++y) {
        const double v = 2.0 * (y + 0.5) / s.h - 1.0;
        const double v01 = 0.5 * (v + 1.0);
        for (int x = 0; x < s.w; ++x) {
            const double u = (x + 0.5) / s.w;
            const MarkSample k = SampleMark(m, u, v, s.seed);
            const double depth = k.inside - 0.5 * st.softness;
            const double rim = depth > 0.0 ? Exp(-depth / st.rimWidth) : 1.0;
            const double granulation = 0.6 * Noise(u, v01, s.w / 6, s.h / 6, s.seed + 3) +
                                       0.4 * Fbm(u, v01, 4, 2, 3, 0.6, s.seed + 4);
            double g = st.base + st.rimStrength * rim + 0.1 * granulation;
            if (st.blooms > 0.0) {
                const double tide = std::fabs(Fbm(u, v01, 3, 2, 3, 0.5, s.seed + 5));
                // A backrun leaves a soft, pigment-rich front, not a hard line.
                g += st.blooms * SmoothStep(0.18, 0.0, tide) * SmoothStep(0.0, 0.2, depth);
            }
            double a = k.coverage * (0.82 + 0.18 * Fbm(u, v01, 3, 2, 2, 0.5, s.seed + 6));
            if (st.dryness > 0.0) {
                const double n = Fbm(u, v01, 3, 28, 2, 0.5, s.seed + 7);
                const double threshold = -1.0 + st.dryness * (0.9 + 1.0 * k.along);
                a *= SmoothStep(threshold - 0.1, threshold + 0.1, n);
            }
            b.grey.at(x, y) = Clamp01(g);
            b.alpha.at(x, y) = Clamp01(a);
        }
    }
    return b;
}

}  // namespace

Brush WatercolorStroke(const BrushRequest& s) {
    return Wash(s, 0.15, 1.0 - 0.04 * s.variant);
}

Brush WatercolorEdge(const BrushRequest& s) {
    return Wash(s, 0.5, 1.0);
}

}  // namespace pigmora::textures
