// Watercolor brushes. A wash is transparent: its body lays down little pigment, so washes
// glaze over one another and the paper stays light beneath them. Pigment drifts to the edge of
// a drying wash and leaves a dark, denser rim (alpha up, grey down: grey is the colour
// strength, lower is darker); the body is speckled by granulation, pigment grains settled in
// small dark clusters.
#include <algorithm>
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
    double body;         // alpha inside the wash, before the rim
    double granulation;  // how dark the pigment clusters are
    double dryness;      // streaks where a dry brush skipped
    double blooms;       // backrun tide lines inside the wash
    double roundness;    // squarer ends leave no paper between neighbouring washes
};

WashStyle WashStyleOf(int group) {
    switch (group) {
        case 1:  // dry brush: denser paint dragged so it skips
            return {0.78, 0.05, 0.06, 0.12, 0.35, 0.72, 0.30, 0.75, 0.0, 0.9};
        case 2:  // wet brush: thin, soft, with blooms
            return {0.90, 0.10, 0.12, 0.18, 0.90, 0.32, 0.35, 0.0, 0.6, 0.6};
        case 3:  // wash: broad and pale
            return {0.96, 0.08, 0.06, 0.22, 0.60, 0.28, 0.50, 0.0, 0.0, 0.4};
        default:
            return {0.97, 0.03, 0.05, 0.16, 0.90, 0.40, 0.40, 0.0, 0.0, 0.4};
    }
}

Brush Wash(const BrushRequest& s, double taper, double lengthScale) {
    const WashStyle st = WashStyleOf(s.group);
    MarkShape m;
    m.start = 0.5 - 0.47 * lengthScale;
    m.end = 0.5 + 0.47 * lengthScale;
    m.halfWidth = st.halfWidth;
    m.roundness = st.roundness;
    m.taper = taper;
    m.raggedEnds = 0.06;
    m.raggedSides = st.wobble;
    m.softness = st.softness;
    m.bristles = 5;
    m.sideWaves = 5;
    // One unit along u is w texels, one unit across v is h / 2: the rim is as wide at the
    // ends as along the sides.
    const double uToV = 2.0 * s.w / s.h * (m.end - m.start);
    return MakeBrush(s, [&](double u, double v, double& g, double& a) {
        const double v01 = 0.5 * (v + 1.0);
        const MarkSample k = SampleMark(m, u, v, s.seed);
        const double toEnd = std::min(k.along, 1.0 - k.along) * uToV;
        const double depth = std::min(k.inside, toEnd) - 0.5 * st.softness;
        const double rim = depth > 0.0 ? Exp(-depth / st.rimWidth) : 1.0;
        // Grains: a fine noise thresholded into clusters, over a softer mottle.
        const double fine = Noise(u, v01, s.w / 3, s.h / 3, s.seed + 3);
        const double mottle = Fbm(u, v01, 4, 2, 3, 0.6, s.seed + 4);
        const double grains = SmoothStep(0.05, 0.55, fine + 0.3 * mottle);
        g = 0.95 - 0.6 * st.rimStrength * rim - st.granulation * grains - 0.08 * mottle;
        a = st.body + (1.0 - st.body) * st.rimStrength * rim;
        a *= 0.92 + 0.08 * Fbm(u, v01, 3, 2, 2, 0.5, s.seed + 6);
        a *= 1.0 + 0.25 * grains;
        if (st.blooms > 0.0) {
            const double tide = std::fabs(Fbm(u, v01, 3, 2, 3, 0.5, s.seed + 5));
            // A backrun pushes pigment out of its middle into a soft, darker front.
            const double front = SmoothStep(0.16, 0.0, tide) * SmoothStep(0.0, 0.2, depth);
            const double hollow = SmoothStep(0.1, 0.35, tide) * SmoothStep(0.0, 0.3, depth);
            g -= 0.3 * st.blooms * front;
            a *= 1.0 + 0.5 * st.blooms * front - 0.35 * st.blooms * hollow;
        }
        a *= k.coverage;
        if (st.dryness > 0.0) {
            const double n = Fbm(u, v01, 3, 28, 2, 0.5, s.seed + 7);
            const double threshold = -1.0 + st.dryness * (0.9 + 1.0 * k.along);
            a *= SmoothStep(threshold - 0.1, threshold + 0.1, n);
        }
    });
}

}  // namespace

Brush WatercolorStroke(const BrushRequest& s) {
    return Wash(s, 0.15, 1.0 - 0.04 * s.variant);
}

Brush WatercolorEdge(const BrushRequest& s) {
    return Wash(s, 0.5, 1.0);
}

}  // namespace pigmora::textures
