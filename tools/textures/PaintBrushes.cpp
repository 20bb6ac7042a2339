// Oil Paint, Impasto, Pastel and Pointillism brushes. These media turn grey into colour
// strength and paint height, so grey carries the bristle ridges and the paint that piles up
// where a stroke ends; alpha is where paint lands at all.
#include <algorithm>
#include <cmath>

#include "BrushGenerators.h"
#include "MarkShape.h"

namespace pigmora::textures {

namespace {

// Dry paint breaks up along the bristles, more towards the end of the stroke where the brush
// runs out.
double DryGaps(double u, double v, double along, double dryness, int bristles, std::uint64_t seed) {
    if (dryness <= 0.0) {
        return 1.0;
    }
    const double n = Fbm(u, 0.5 * (v + 1.0), 3, bristles * 2, 2, 0.5, seed + 101);
    const double threshold = -1.2 + dryness * (1.0 + 1.2 * along);
    return SmoothStep(threshold - 0.12, threshold + 0.12, n);
}

struct PaintStyle {
    int bristles;
    double contrast;     // how strongly the bristle ridges show in grey
    double dryness;      // 0 wet .. 1 very dry
    double softness;     // rim width
    double ragged;       // bristle end variation
    double bristleGaps;  // 0: a closed mark; 1: separate bristle lines
};

PaintStyle OilStyle(int group) {
    switch (group) {
        case 1:  // soft brush
            return {16, 0.16, 0.0, 0.35, 0.03, 0.0};
        case 2:  // rough brush
            return {22, 0.45, 0.60, 0.10, 0.10, 0.0};
        case 3:  // bristle brush
            return {12, 0.55, 0.20, 0.06, 0.07, 1.0};
        default:
            return {18, 0.45, 0.18, 0.10, 0.05, 0.0};
    }
}

Brush OilMark(const BrushRequest& s, MarkShape m, const PaintStyle& st) {
    m.bristles = st.bristles;
    m.softness = st.softness;
    m.raggedEnds = st.ragged + (m.taper > 0.3 ? 0.02 : 0.0);
    return MakeBrush(s, [&](double u, double v, double& g, double& a) {
        const MarkSample k = SampleMark(m, u, v, s.seed);
        const double streak = Streaks(u, v, st.bristles, s.seed + 1);
        double cover = k.coverage * DryGaps(u, v, k.along, st.dryness, st.bristles, s.seed);
        if (st.bristleGaps > 0.0) {
            cover *= Lerp(1.0, SmoothStep(-0.45, -0.05, streak), st.bristleGaps);
        }
        const double endRidge = SmoothStep(0.75, 0.97, k.along) * SmoothStep(1.0, 0.97, k.along);
        g = 0.5 + st.contrast * streak + 0.28 * endRidge;
        a = cover;
    });
}

}  // namespace

Brush PaintDab(const BrushRequest& s) {
    MarkShape m;
    if (s.variant % 2 == 0) {
        m.start = 0.05;
        m.end = 0.95;
        m.halfWidth = 0.86;
        m.roundness = 0.85;
        m.sideWaves = 4;
    } else {
        // Drawn over a quad at least 2.5 times as long as it is wide: the bristles run the
        // whole length and fray at both ends.
        m.start = 0.03;
        m.end = 0.97;
        m.halfWidth = 0.84;
        m.roundness = 0.3;
        m.taper = 0.12;
        m.sideWaves = 8;
    }
    return OilMark(s, m, OilStyle(s.group));
}

Brush PaintEdge(const BrushRequest& s) {
    MarkShape m;
    m.start = 0.02;
    m.end = 0.98;
    m.halfWidth = 0.8;
    m.roundness = 0.2;
    m.taper = 0.55;
    m.sideWaves = 10;
    PaintStyle st = OilStyle(s.group);
    st.bristles = st.bristles * 2 / 3;
    return OilMark(s, m, st);
}

namespace {

struct ImpastoStyle {
    int bristles;    // furrows across the mark; few enough to stay wider than a pixel where
                     // a dab of 128 texels is drawn 30 to 60 pixels wide
    double grooves;  // depth of the bristle furrows in the height
    double texture;  // palette-knife crinkle instead of furrows
};

ImpastoStyle ImpastoStyleOf(int group) {
    switch (group) {
        case 1:  // thick bristles
            return {6, 0.55, 0.0};
        case 2:  // fine bristles
            return {16, 0.55, 0.0};
        case 3:  // texture
            return {10, 0.2, 0.7};
        default:
            return {11, 0.62, 0.0};
    }
}

// Thick paint: a body that rises from the rim, bristle furrows raked along the stroke (deeper
// towards its end, where the brush drags the last of its load), ridges where the paint is
// pushed aside along both rims, and a pile where the stroke stops. The relief light reads
// these as the marks of the brush, so they use most of the height range.
Brush ImpastoMark(const BrushRequest& s, const MarkShape& m, double sideRidge, double endRidge) {
    const ImpastoStyle st = ImpastoStyleOf(s.group);
    return MakeBrush(s, [&](double u, double v, double& g, double& a) {
        const MarkSample k = SampleMark(m, u, v, s.seed);
        const double dome = std::sqrt(Clamp01(k.inside / 0.5));
        double grooves = Streaks(u, v, st.bristles, s.seed + 1);
        if (s.group == 1) {
            // Thick bristles leave deep, round-bottomed furrows rather than a fine rake.
            grooves = 0.6 - 1.6 * std::fabs(grooves);
        }
        double pits = 0.0;
        if (st.texture > 0.0) {
            // Crinkled, knife-worked paint: the creases of ridged noise, dragged a little
            // along the stroke.
            const double r = 1.0 - std::fabs(Fbm(u, 0.5 * (v + 1.0), 6, 4, 4, 0.55, s.seed + 4));
            pits = r * r - 0.5;
        }
        const double drag = 0.75 + 0.5 * k.along;
        const double side = Exp(-((k.inside - 0.12) * (k.inside - 0.12)) / (0.06 * 0.06));
        const double end = Exp(-((k.along - 0.88) * (k.along - 0.88)) / (0.06 * 0.06));
        const double height = 0.1 + 0.42 * dome + st.grooves * drag * grooves * dome +
                              st.texture * pits + sideRidge * side + endRidge * end;
        // A soft knee below white, so the tops of the ridges stay rounded instead of flat.
        g = height < 0.85 ? height : 0.85 + 0.15 * (1.0 - Exp(-(height - 0.85) / 0.15));
        a = k.coverage;
    });
}

}  // namespace

Brush ImpastoDab(const BrushRequest& s) {
    MarkShape m;
    m.start = 0.05;
    m.end = 0.95;
    m.halfWidth = 0.88;
    m.roundness = 0.95;
    m.raggedEnds = 0.04;
    m.raggedSides = 0.05;
    m.softness = 0.05;
    m.bristles = 16;
    return ImpastoMark(s, m, 0.2, 0.35);
}

Brush ImpastoStroke(const BrushRequest& s) {
    MarkShape m;
    m.start = 0.03;
    m.end = 0.97;
    m.halfWidth = 0.85;
    m.roundness = 0.45;
    m.taper = 0.15;
    m.raggedEnds = 0.05;
    m.raggedSides = 0.05;
    m.softness = 0.05;
    m.bristles = 18;
    m.sideWaves = 8;
    // Variants differ in how the brush loads: the later ones drag more paint to the end.
    return ImpastoMark(s, m, 0.34, 0.28 + 0.06 * s.variant);
}

Brush ImpastoEdge(const BrushRequest& s) {
    MarkShape m;
    m.start = 0.02;
    m.end = 0.98;
    m.halfWidth = 0.75;
    m.roundness = 0.2;
    m.taper = 0.6;
    m.raggedEnds = 0.06;
    m.raggedSides = 0.06;
    m.softness = 0.08;
    m.bristles = 12;
    m.sideWaves = 10;
    return ImpastoMark(s, m, 0.28, 0.25);
}

namespace {

struct PastelStyle {
    double cell;  // tooth size in pixels (along, across)
    double cellAcross;
    double threshold;  // more holes when higher
    double softness;
    double halfWidth;
    double streaks;  // waxy streaks along the stroke
    double drag;     // how far the tooth's holes are drawn out along the stroke
};

PastelStyle PastelStyleOf(int group) {
    switch (group) {
        case 1:  // hard pastel: crisp, the most tooth showing
            return {10.0, 7.0, 0.15, 0.06, 0.70, 0.08, 0.6};
        case 2:  // oil pastel: dense and waxy, few holes
            return {14.0, 10.0, -0.45, 0.08, 0.86, 0.22, 0.3};
        case 3:  // wax crayon: long skips along the stroke
            return {24.0, 6.0, 0.15, 0.05, 0.80, 0.15, 0.8};
        default:  // soft pastel
            return {8.0, 6.0, 0.04, 0.14, 0.86, 0.05, 0.5};
    }
}

// Chalk only touches the tops of the paper's tooth: its alpha is broken into holes that
// survive the overlap of a few strokes, drawn out a little along the stroke where the stick
// dragged over the ridges; lighter pressure at the rim leaves more of the valleys bare. Grey
// follows the same tooth, so the chalk's height and strength carry its grain.
Brush PastelMark(const BrushRequest& s, MarkShape m) {
    const PastelStyle st = PastelStyleOf(s.group);
    m.softness = st.softness;
    m.halfWidth = st.halfWidth * m.halfWidth;
    const int fu = static_cast<int>(s.w / st.cell);
    const int fv = static_cast<int>(s.h / st.cellAcross);
    const int du = std::max(1, static_cast<int>(fu * (1.0 - 0.8 * st.drag)));
    return MakeBrush(s, [&](double u, double v, double& g, double& a) {
        const MarkSample k = SampleMark(m, u, v, s.seed);
        const double v01 = 0.5 * (v + 1.0);
        const double tooth = 0.55 * Noise(u, v01, fu, fv, s.seed + 7) +
                             0.25 * Noise(u, v01, 3 * fu, 3 * fv, s.seed + 8) +
                             0.35 * Noise(u, v01, du, fv, s.seed + 10);
        const double pressure = SmoothStep(0.0, 0.5, k.inside);
        const double threshold = st.threshold + 0.6 * (1.0 - pressure);
        const double hold = SmoothStep(threshold - 0.06, threshold + 0.06, tooth);
        const double streak = Streaks(u, v, 20, s.seed + 9);
        g = 0.62 + 0.3 * SmoothStep(-0.6, 0.6, tooth) + st.streaks * streak;
        a = k.coverage * hold;
    });
}

}  // namespace

Brush PastelDab(const BrushRequest& s) {
    MarkShape m;
    if (s.variant % 2 == 0) {
        m.start = 0.05;
        m.end = 0.95;
        m.halfWidth = 1.0;
        m.roundness = 0.7;
        m.sideWaves = 4;
    } else {
        m.start = 0.03;
        m.end = 0.97;
        m.halfWidth = 1.0;
        m.roundness = 0.3;
        m.taper = 0.12;
        m.sideWaves = 8;
    }
    m.raggedEnds = 0.05;
    m.raggedSides = 0.06;
    return PastelMark(s, m);
}

Brush PastelEdge(const BrushRequest& s) {
    MarkShape m;
    m.start = 0.02;
    m.end = 0.98;
    m.halfWidth = 0.95;
    m.roundness = 0.2;
    m.taper = 0.5;
    m.raggedEnds = 0.05;
    m.raggedSides = 0.08;
    m.sideWaves = 10;
    return PastelMark(s, m);
}

Brush PointillismDab(const BrushRequest& s) {
    // Three dabs of slightly different proportions, the second one egg-shaped, so repeated
    // dots do not look stamped.
    const double rx = 0.46;
    const double ry = 0.86 + 0.03 * s.variant;
    const double egg = s.variant == 2 ? 0.12 : 0.03;
    return MakeBrush(s, [&](double u, double v, double& g, double& a) {
        const double du = (u - 0.5) / rx;
        const double dv = v / (ry * (1.0 + egg * du));
        const double angle = 0.5 * (du + 1.0);
        const double wobble = 0.05 * Fbm(angle, 0.5 * (dv + 1.0), 3, 3, 2, 0.5, s.seed + 2);
        const double r = std::sqrt(du * du + dv * dv) + wobble;
        const double dome = std::sqrt(Clamp01(1.0 - r * r));
        const double streak = Streaks(u, v, 10, s.seed + 3);
        g = 0.45 + 0.4 * dome + 0.1 * streak;
        a = SmoothStep(1.0, 0.9, r);
    });
}

}  // namespace pigmora::textures
