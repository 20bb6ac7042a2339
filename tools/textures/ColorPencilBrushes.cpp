// Color Pencil brushes. Coloured lead is waxy and translucent: a line keeps one even colour
// across its width (darker rims would make each line look raised), and only its coverage is
// broken, by the paper's ridges it rides over. The gaps are drawn out along the line, so the
// paper shows through as fine white streaks, more of them towards the sides and where the
// pressure lifts.
#include <cmath>

#include "BrushGenerators.h"
#include "MarkShape.h"

namespace pigmora::textures {

namespace {

struct LeadStroke {
    double halfWidth;
    double density;     // alpha where the lead bears down fully
    double grainAlong;  // tooth size in texels
    double grainAcross;
    double holes;  // grain threshold: more paper shows through when higher
    double taper;
    double pressureSlope;  // how much the pressure falls along the line
};

Brush ColoredLead(const BrushRequest& s, const LeadStroke& st) {
    MarkShape m;
    m.start = 0.02;
    m.end = 0.98;
    m.halfWidth = st.halfWidth;
    m.roundness = 0.3;
    m.taper = st.taper;
    m.raggedEnds = 0.02;
    m.raggedSides = 0.04 * st.halfWidth;
    m.softness = 0.2;
    m.bristles = 6;
    m.sideWaves = 10;
    const int fu = static_cast<int>(s.w / st.grainAlong);
    const int fv = static_cast<int>(s.h / st.grainAcross);
    return MakeBrush(s, [&](double u, double v, double& g, double& a) {
        const double v01 = 0.5 * (v + 1.0);
        const MarkSample k = SampleMark(m, u, v, s.seed);
        const double tooth = 0.6 * Noise(u, v01, fu, fv, s.seed + 5) +
                             0.4 * Noise(u, v01, 3 * fu, 2 * fv, s.seed + 6);
        const double pressure = Clamp01(1.0 - st.pressureSlope * (u - 0.3)) *
                                SmoothStep(0.0, 0.35 * st.halfWidth, k.inside);
        const double threshold = st.holes + 0.5 * (1.0 - pressure);
        const double hold = SmoothStep(threshold - 0.12, threshold + 0.12, tooth);
        a = k.coverage * st.density * hold;
        g = 0.9 + 0.06 * tooth;
    });
}

}  // namespace

Brush ColorPencilLine(const BrushRequest& s) {
    // The second pencil presses at the start and lifts off, the first stays even.
    const LeadStroke st{0.55, 0.9, 14.0, 2.0, -0.25, 0.7, s.variant == 1 ? 0.5 : 0.05};
    return ColoredLead(s, st);
}

Brush ColorPencilEdge(const BrushRequest& s) {
    const LeadStroke st{0.42, 0.95, 14.0, 2.0, -0.35, 0.45, 0.0};
    return ColoredLead(s, st);
}

}  // namespace pigmora::textures
