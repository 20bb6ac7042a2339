// Pencil Sketch and Pen and Ink brushes: narrow lines whose ends taper where the
// pressure lifts. Graphite and coloured lead only mark the tops of the paper's tooth, so their
// alpha is broken into grain; ink is solid with ragged, fibrous edges.
#include <cmath>

#include "BrushGenerators.h"
#include "MarkShape.h"

namespace pigmora::textures {

namespace {

template <typename F>
Brush Draw(const BrushRequest& s, F texel) {
    Brush b{Field(s.w, s.h), Field(s.w, s.h)};
    for (int y = 0; y < s.h; ++y) {
        const double v = 2.0 * (y + 0.5) / s.h - 1.0;
        for (int x = 0; x < s.w; ++x) {
            const double u = (x + 0.5) / s.w;
            double g = 0.0;
            double a = 0.0;
            texel(u, v, g, a);
            b.grey.at(x, y) = Clamp01(g);
            b.alpha.at(x, y) = Clamp01(a);
        }
    }
    return b;
}

struct LeadStyle {
    double halfWidth;
    double density;  // alpha where the lead bears down fully
    double grainAlong;
    double grainAcross;  // tooth size in pixels
    double holes;        // grain threshold: more paper shows through when higher
    double softness;
};

LeadStyle PencilStyle(int group) {
    switch (group) {
        case 1:  // hard pencil: thin, light, fine grain
            return {0.32, 0.55, 24.0, 2.0, -0.05, 0.12};
        case 2:  // charcoal: broad, dark, coarse and crumbly
            return {0.80, 0.92, 14.0, 3.0, 0.05, 0.25};
        case 3:  // sketch: several light passes
            return {0.16, 0.70, 20.0, 2.0, -0.2, 0.08};
        default:
            return {0.45, 0.78, 22.0, 2.5, -0.12, 0.12};
    }
}

Brush LeadLine(const BrushRequest& s, const LeadStyle& st, double taper, double pressureSlope,
               int passes) {
    const int fu = static_cast<int>(s.w / st.grainAlong);
    const int fv = static_cast<int>(s.h / st.grainAcross);
    return Draw(s, [&](double u, double v, double& g, double& a) {
        double cover = 0.0;
        for (int p = 0; p < passes; ++p) {
            MarkShape m;
            m.start = 0.02 + 0.03 * p;
            m.end = 0.98 - 0.04 * p;
            m.halfWidth = st.halfWidth;
            m.roundness = 0.3;
            m.taper = taper;
            m.raggedEnds = 0.02;
            m.raggedSides = 0.05 * st.halfWidth;
            m.softness = st.softness;
            m.bristles = 6;
            m.sideWaves = 12;
            // The passes of a sketch drift apart a little along the stroke.
            const double offset =
                passes > 1 ? (p - 0.5 * (passes - 1)) * 0.55 + 0.12 * (u - 0.5) * (p - 1) : 0.0;
            const MarkSample k = SampleMark(m, u, v - offset, s.seed + 17 * p);
            cover = cover + k.coverage - cover * k.coverage;
        }
        const double v01 = 0.5 * (v + 1.0);
        const double tooth = 0.7 * Noise(u, v01, fu, fv, s.seed + 5) +
                             0.3 * Noise(u, v01, 3 * fu, 2 * fv, s.seed + 6);
        const double pressure = Clamp01(1.0 - pressureSlope * (u - 0.3));
        const double threshold = st.holes + 0.4 * (1.0 - pressure);
        const double grain = SmoothStep(threshold - 0.18, threshold + 0.18, tooth);
        a = cover * st.density * (0.35 + 0.65 * grain) * (0.75 + 0.25 * pressure);
        g = 0.55 + 0.45 * grain;
    });
}

}  // namespace

Brush PencilLine(const BrushRequest& s) {
    const LeadStyle st = PencilStyle(s.group);
    // The second hatching pencil presses at the start and lifts off, the first stays even.
    const double slope = s.variant == 1 ? 0.6 : 0.1;
    return LeadLine(s, st, 0.75, slope, s.group == 3 ? 3 : 1);
}

Brush PencilEdge(const BrushRequest& s) {
    LeadStyle st = PencilStyle(s.group);
    st.density = Clamp01(st.density * 1.1);
    return LeadLine(s, st, 0.45, 0.0, s.group == 3 ? 2 : 1);
}

namespace {

// swell: 0 gives a line of one width with a crisp rim; towards 1 the coverage falls off from
// a narrow full-strength core to the rim, so that the medium's tone curve, which keeps more of
// a partly covered rim the darker the photograph is, draws the line thin in the lights and
// swells it in the shadows the way a flexible nib does.
Brush InkLine(const BrushRequest& s, double halfWidth, double taper, double swell) {
    MarkShape m;
    m.start = 0.02;
    m.end = 0.98;
    m.halfWidth = halfWidth;
    m.roundness = 0.4;
    m.taper = taper;
    m.raggedEnds = 0.01;
    m.raggedSides = 0.0;
    m.softness = 0.08 + swell * (halfWidth - 0.08);
    m.bristles = 3;
    const double power = 1.0 + 0.8 * swell;
    return Draw(s, [&](double u, double v, double& g, double& a) {
        // A pen line bows slightly and bleeds into the paper's fibres along its edges.
        const double bow = 0.1 * Noise(u, 0.5, 2, 1, s.seed + 3);
        const double bleed = 0.035 * Noise(u, 0.5 * (v + 1.0), 40, 4, s.seed + 4) +
                             0.03 * Noise(u, 0.5 * (v + 1.0), 110, 6, s.seed + 5);
        const MarkSample k = SampleMark(m, u, v - bow + bleed, s.seed);
        g = 0.0;
        a = std::pow(k.coverage, power);
    });
}

Brush InkStipple(const BrushRequest& s, int dots) {
    Brush b{Field(s.w, s.h, 0.0), Field(s.w, s.h, 0.0)};
    Rng rng(s.seed);
    for (int d = 0; d < dots; ++d) {
        const double u = rng.Range(0.05, 0.95);
        const double t = 4.0 * u * (1.0 - u);
        const double cx = u * s.w;
        const double cy = 0.5 * s.h + rng.Range(-0.38, 0.38) * s.h * std::sqrt(t);
        const double r = rng.Range(1.8, 3.4) * s.h / 48.0;
        const std::uint64_t ds = rng.Below(1 << 30);
        const int x0 = static_cast<int>(std::floor(cx - 1.5 * r - 2));
        const int x1 = static_cast<int>(std::ceil(cx + 1.5 * r + 2));
        const int y0 = static_cast<int>(std::floor(cy - 1.5 * r - 2));
        const int y1 = static_cast<int>(std::ceil(cy + 1.5 * r + 2));
        for (int y = y0 < 0 ? 0 : y0; y <= y1 && y < s.h; ++y) {
            for (int x = x0 < 0 ? 0 : x0; x <= x1 && x < s.w; ++x) {
                const double dx = x + 0.5 - cx;
                const double dy = y + 0.5 - cy;
                const double dist = std::sqrt(dx * dx + dy * dy);
                const double rough =
                    0.5 * Noise(dx / (4.0 * r) + 0.5, dy / (4.0 * r) + 0.5, 4, 4, ds);
                // Each dot falls off from its centre, so that, like the hatching lines, it
                // stays a speck in the lights and grows into its neighbours in the shadows.
                const double c = std::pow(SmoothStep(1.5 * r + 0.8, 0.2 * r, dist + rough), 1.5);
                double& a = b.alpha.at(x, y);
                a = a + c - a * c;
            }
        }
    }
    return b;
}

}  // namespace

Brush InkHatch(const BrushRequest& s) {
    switch (s.group) {
        case 1:  // dense
            return InkLine(s, 0.42 + 0.04 * s.variant, 0.7, 1.0);
        case 2:  // dense stipple
            return InkStipple(s, 70 + 6 * s.variant);
        case 3:  // sparse stipple
            return InkStipple(s, 26 + 3 * s.variant);
        default:  // sparse
            return InkLine(s, 0.26 + 0.03 * s.variant, 0.9, 1.0);
    }
}

Brush InkContour(const BrushRequest& s) {
    const double widths[4] = {0.36, 0.5, 0.46, 0.4};
    return InkLine(s, widths[s.group & 3], 0.35, 0.0);
}

}  // namespace pigmora::textures
