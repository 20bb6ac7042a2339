#include "PaperGenerators.h"

#include <cmath>

namespace pigmora::textures {

namespace {

template <typename F>
Field Fill(int w, int h, F value) {
    Field f(w, h);
    for (int y = 0; y < h; ++y) {
        const double v = (y + 0.5) / h;
        for (int x = 0; x < w; ++x) {
            f.at(x, y) = value((x + 0.5) / w, v);
        }
    }
    return f;
}

struct WeaveStyle {
    int threads;       // per tile, in both directions (even; a multiple of 3 for twill)
    double gap;        // fraction of the pitch left open between threads
    double irregular;  // thread-to-thread thickness spread
    double slubs;      // thickening along a thread
    double fibre;      // hairiness along the threads
    double wander;     // how far the threads stray from straight, in pitches
    bool twill;
    int blur;
};

// Woven cloth: vertical warp and horizontal weft threads, each rounded across, rising where it
// passes over the other thread and sinking where it dives under it.
Field Weave(int w, int h, std::uint64_t seed, const WeaveStyle& st) {
    const int n = st.threads;
    Field f = Fill(w, h, [&](double u, double v) {
        const double tx = u * n + st.wander * Noise(u, v, 3, 5, seed + 1);
        const double ty = v * n + st.wander * Noise(u, v, 5, 3, seed + 2);
        const int i = static_cast<int>(std::floor(tx));
        const int j = static_cast<int>(std::floor(ty));
        const double fx = tx - i;
        const double fy = ty - j;
        const int wi = PositiveModulo(i, n);
        const int wj = PositiveModulo(j, n);
        const double thickW = 1.0 -
                              st.irregular * HashUnit(static_cast<std::uint64_t>(wi), seed, 3) +
                              st.slubs * Noise(v, (wi + 0.5) / n, 6, n, seed + 4);
        const double thickF = 1.0 -
                              st.irregular * HashUnit(static_cast<std::uint64_t>(wj), seed, 5) +
                              st.slubs * Noise(u, (wj + 0.5) / n, 6, n, seed + 6);
        const double acrossW = std::fabs(fx - 0.5) / (0.5 * (1.0 - st.gap) * thickW);
        const double acrossF = std::fabs(fy - 0.5) / (0.5 * (1.0 - st.gap) * thickF);
        const double profW = acrossW < 1.0 ? std::sqrt(1.0 - acrossW * acrossW) : 0.0;
        const double profF = acrossF < 1.0 ? std::sqrt(1.0 - acrossF * acrossF) : 0.0;
        const bool warpUp = st.twill ? PositiveModulo(wi - wj, 3) != 0 : (wi + wj) % 2 == 0;
        const double fibreW = st.fibre * Noise(u, v, n * 6, n / 2, seed + 7);
        const double fibreF = st.fibre * Noise(u, v, n / 2, n * 6, seed + 8);
        const double riseW = Sin(kPi * fy);
        const double riseF = Sin(kPi * fx);
        double hw = profW * ((warpUp ? 0.55 + 0.45 * riseW : 0.35 * (1.0 - riseW)) + fibreW);
        double hf = profF * ((warpUp ? 0.35 * (1.0 - riseF) : 0.55 + 0.45 * riseF) + fibreF);
        // The thread underneath shows only where the one on top leaves a gap.
        if (warpUp && profW > 0.0) {
            hf *= 0.3;
        } else if (!warpUp && profF > 0.0) {
            hw *= 0.3;
        }
        return (hw > hf ? hw : hf) + 0.08 * Fbm(u, v, 4, 4, 3, 0.5, seed + 9);
    });
    BoxBlur(f, st.blur, true);
    return f;
}

}  // namespace

Field CanvasPaper(int w, int h, std::uint64_t seed) {
    return Weave(w, h, seed, {48, 0.16, 0.18, 0.12, 0.15, 0.12, false, 1});
}

Field CloseWeavePaper(int w, int h, std::uint64_t seed) {
    return Weave(w, h, seed, {72, 0.06, 0.10, 0.08, 0.10, 0.08, false, 1});
}

Field RoughWeavePaper(int w, int h, std::uint64_t seed) {
    return Weave(w, h, seed, {28, 0.20, 0.35, 0.28, 0.25, 0.18, false, 1});
}

Field CanvasClothPaper(int w, int h, std::uint64_t seed) {
    return Weave(w, h, seed, {20, 0.38, 0.30, 0.30, 0.40, 0.22, false, 0});
}

Field TwillCanvasPaper(int w, int h, std::uint64_t seed) {
    return Weave(w, h, seed, {60, 0.10, 0.12, 0.10, 0.10, 0.10, true, 2});
}

Field ParchmentPaper(int w, int h, std::uint64_t seed) {
    return Fill(w, h, [&](double u, double v) {
        // Cloudy thickness of the skin, a few darker veins and a fine fibrous grain.
        const double wu = u + 0.04 * Noise(u, v, 3, 3, seed + 1);
        const double wv = v + 0.04 * Noise(u, v, 3, 3, seed + 2);
        const double clouds = Fbm(wu, wv, 3, 3, 5, 0.55, seed + 3);
        const double vein = 1.0 - std::fabs(Fbm(wu, wv, 4, 4, 3, 0.5, seed + 4));
        const double veins = vein * vein * vein * vein * vein * vein * vein * vein;
        const double fibres = Noise(u, v, 96, 24, seed + 5);
        const double grain = Noise(u, v, 256, 256, seed + 6);
        return 0.6 * clouds - 0.1 * veins + 0.07 * fibres + 0.05 * grain;
    });
}

namespace {

// Bumpy watercolour paper: rounded hills of felt pressed into the sheet, cells fu across.
double Tooth(double u, double v, int cells, std::uint64_t seed) {
    const Cells c = Worley(u, v, cells, cells, 0.9, seed);
    const double hill = 1.0 - c.f1;
    return hill * hill;
}

}  // namespace

Field RoughPaper(int w, int h, std::uint64_t seed) {
    return Fill(w, h, [&](double u, double v) {
        return 0.5 * Tooth(u, v, 26, seed + 1) + 0.25 * Tooth(u, v, 52, seed + 2) +
               0.25 * Fbm(u, v, 16, 16, 4, 0.5, seed + 3) + 0.1 * Fbm(u, v, 3, 3, 2, 0.5, seed + 4);
    });
}

Field ColdPressPaper(int w, int h, std::uint64_t seed) {
    return Fill(w, h, [&](double u, double v) {
        return 0.45 * Tooth(u, v, 48, seed + 1) + 0.2 * Tooth(u, v, 96, seed + 2) +
               0.3 * Fbm(u, v, 32, 32, 3, 0.5, seed + 3) + 0.05 * Fbm(u, v, 4, 4, 2, 0.5, seed + 4);
    });
}

Field HotPressPaper(int w, int h, std::uint64_t seed) {
    return Fill(w, h, [&](double u, double v) {
        // Pressed smooth: only a fine grain and faint fibres, sheared so they do not line up with
        // the tile.
        const double grain = Fbm(u, v, 128, 128, 2, 0.5, seed + 1);
        const double fibres = Noise(u + v, v, 160, 20, seed + 2);
        return 0.6 * grain + 0.25 * fibres + 0.15 * Fbm(u, v, 6, 6, 3, 0.5, seed + 3);
    });
}

Field CardboardPaper(int w, int h, std::uint64_t seed) {
    // Pressed pulp: blotches, a speckle of coarse fibres lying every way, and the faint
    // ribs of the corrugation underneath.
    Field f = Fill(w, h, [&](double u, double v) {
        return 0.25 * Fbm(u, v, 6, 6, 4, 0.55, seed + 1) + 0.12 * Noise(u, v, 200, 200, seed + 2) +
               0.12 * Sin(2.0 * kPi * 16.0 * v);
    });
    Rng rng(seed + 3);
    for (int k = 0; k < 1800; ++k) {
        const double cx = rng.Range(0.0, w);
        const double cy = rng.Range(0.0, h);
        const double angle = rng.Range(0.0, kPi);
        const double len = rng.Range(6.0, 30.0);
        const double amp = rng.Range(-0.35, 0.35);
        const double dx = Cos(angle);
        const double dy = Sin(angle);
        const int steps = static_cast<int>(len * 2.0);
        for (int t = 0; t <= steps; ++t) {
            const double s = (static_cast<double>(t) / steps - 0.5) * len;
            const int x = PositiveModulo(static_cast<int>(std::floor(cx + s * dx)), w);
            const int y = PositiveModulo(static_cast<int>(std::floor(cy + s * dy)), h);
            f.at(x, y) += amp * 0.5;
        }
    }
    BoxBlur(f, 1, true);
    return f;
}

Field BrickWallPaper(int w, int h, std::uint64_t seed) {
    // Running bond: eight courses of four bricks, every other course shifted by half a brick.
    const int courses = 8;
    const int perCourse = 4;
    const double mortar = 0.11;  // of a course height
    return Fill(w, h, [&](double u, double v) {
        const double cv = v * courses;
        const int row = static_cast<int>(std::floor(cv));
        const double shift = (row % 2) * 0.5;
        const double cu = u * perCourse + shift;
        const int col = static_cast<int>(std::floor(cu));
        const double fu = cu - col;
        const double fv = cv - row;
        // Distance to the brick's edge in course heights, roughened so the edges look chipped.
        const double ex = (fu < 0.5 ? fu : 1.0 - fu) * (static_cast<double>(w) / perCourse) /
                          (static_cast<double>(h) / courses);
        const double ey = fv < 0.5 ? fv : 1.0 - fv;
        const double edge = (ex < ey ? ex : ey) + 0.05 * Fbm(u, v, 32, 32, 3, 0.5, seed + 1);
        const std::uint64_t id = static_cast<std::uint64_t>(PositiveModulo(col, perCourse)) +
                                 16 * static_cast<std::uint64_t>(PositiveModulo(row, courses));
        const double tone = 0.12 * (HashUnit(id, seed, 2) - 0.5);
        const double face = 0.72 + tone + 0.1 * Fbm(u, v, 24, 24, 4, 0.55, seed + 3) -
                            0.12 * SmoothStep(0.3, 0.8, Noise(u, v, 40, 40, seed + 4));
        const double bevel = SmoothStep(0.5 * mortar, 0.5 * mortar + 0.08, edge);
        const double sand = 0.18 + 0.06 * Noise(u, v, 160, 160, seed + 5);
        return Lerp(sand, face, bevel);
    });
}

Field LeatherPaper(int w, int h, std::uint64_t seed) {
    return Fill(w, h, [&](double u, double v) {
        // Pebbled grain: rounded cells parted by creases, with pores and fine wrinkles.
        const double wu = u + 0.01 * Noise(u, v, 8, 8, seed + 1);
        const double wv = v + 0.01 * Noise(u, v, 8, 8, seed + 2);
        const Cells c = Worley(wu, wv, 40, 40, 1.0, seed + 3);
        const Cells d = Worley(wu, wv, 80, 80, 1.0, seed + 6);
        const double crease = SmoothStep(0.0, 0.4, c.f2 - c.f1);
        const double dome = 1.0 - c.f1 * c.f1;
        const double small = 1.0 - d.f1 * d.f1;
        const double pores = SmoothStep(0.6, 0.85, Noise(u, v, 180, 180, seed + 4));
        const double wrinkles = Fbm(u, v, 12, 6, 3, 0.5, seed + 5);
        return 0.6 * dome * crease + 0.2 * small - 0.12 * pores + 0.12 * wrinkles;
    });
}

Field WoodPaper(int w, int h, std::uint64_t seed) {
    return Fill(w, h, [&](double u, double v) {
        // Plain-sawn grain along x: growth rings bent by the trunk's irregularities, late wood
        // dense and raised, with open pores drawn out along the grain.
        const double warp =
            1.6 * Fbm(u, v, 2, 2, 3, 0.45, seed + 1) + 0.25 * Noise(u, v, 4, 10, seed + 2);
        const double ring = Fract(v * 16.0 + warp + 0.1 * Noise(u, v, 3, 60, seed + 5));
        const double late = SmoothStep(0.7, 0.88, ring) * SmoothStep(1.0, 0.92, ring);
        const double early = 0.25 * SmoothStep(0.0, 0.6, ring);
        const double pores = SmoothStep(0.45, 0.75, Noise(u, v + 0.002 * warp, 12, 300, seed + 3));
        const double fibre = 0.6 * Noise(u, v + 0.01 * warp, 16, 256, seed + 4) +
                             0.4 * Noise(u, v + 0.01 * warp, 40, 512, seed + 6);
        return late + early - 0.25 * pores + 0.3 * fibre;
    });
}

}  // namespace pigmora::textures
