#include "PaperGenerators.h"

#include <algorithm>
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

// The i-th of n threads: a number in [0, 1) of its own, so that neighbouring threads differ.
double ThreadDraw(int i, int n, std::uint64_t seed, std::uint64_t what) {
    return HashUnit(static_cast<std::uint64_t>(PositiveModulo(i, n)), seed, what);
}

struct WeaveStyle {
    int threads;       // per tile, in both directions (even; a multiple of 3 for twill)
    double gap;        // fraction of the pitch left open between threads
    double spacing;    // how unevenly the threads lie, in pitches
    double thickness;  // thread-to-thread thickness spread
    double slubs;      // thick spots along a thread
    double crossings;  // how unequally high the crossings stand
    double twist;      // the slant of the twisted yarn across each thread
    double fibre;      // hairiness along the threads
    double priming;    // 0 raw cloth .. 1 the gaps filled up to the threads' shoulders
    bool twill;
};

// One thread's height across and along itself at one crossing. across: position across the
// thread in pitches from its centre; along: phase between two crossing threads (0 and 1 in the
// gaps, 0.5 over the middle of the crossing thread); up: whether it passes over there.
double ThreadHeight(double across, double halfWidth, double along, bool up, double crossing) {
    const double a = std::fabs(across) / halfWidth;
    if (a >= 1.0) {
        return 0.0;
    }
    // Flattened by the tension of the weave: rounder than a cylinder on top, steep flanks.
    const double profile = std::sqrt(std::sqrt(1.0 - a * a * a * a)) * (1.0 - 0.25 * a * a);
    const double rise = Sin(kPi * along);
    return profile * (up ? (0.55 + 0.45 * rise) * crossing : 0.42 * (1.0 - rise));
}

// Woven cloth: vertical warp and horizontal weft threads, each rounded across, rising where it
// passes over the other thread and sinking where it dives under it. Real cloth is never a grid:
// the threads lie unevenly and differ in thickness, thicken at slubs, and cross at unequal
// heights; the priming fills the gaps and rounds everything off, so that the paint, not the
// cloth, catches the eye.
Field Weave(int w, int h, std::uint64_t seed, const WeaveStyle& st) {
    const int n = st.threads;
    const int half = n / 2;
    Field f = Fill(w, h, [&](double u, double v) {
        // Threads wander slowly along their length and differ from their neighbours across it.
        const double tx = u * n + st.spacing * (0.7 * Noise(u, v, half, 3, seed + 1) +
                                                0.3 * Noise(u, v, 4, 2, seed + 2));
        const double ty = v * n + st.spacing * (0.7 * Noise(u, v, 3, half, seed + 3) +
                                                0.3 * Noise(u, v, 2, 4, seed + 4));
        const int i = static_cast<int>(std::floor(tx));
        const int j = static_cast<int>(std::floor(ty));
        const double fx = tx - i - 0.5;
        const double fy = ty - j - 0.5;
        const int wi = PositiveModulo(i, n);
        const int wj = PositiveModulo(j, n);
        // Slubs: now and then a thread swells for a short stretch.
        const double slubW = SmoothStep(0.45, 0.95, Noise(0.5, v, 1, n / 4, seed + 100 + wi));
        const double slubF = SmoothStep(0.45, 0.95, Noise(u, 0.5, n / 4, 1, seed + 300 + wj));
        const double thickW = 1.0 - st.thickness * ThreadDraw(i, n, seed, 5) + st.slubs * slubW;
        const double thickF = 1.0 - st.thickness * ThreadDraw(j, n, seed, 6) + st.slubs * slubF;
        const double halfW = 0.5 * (1.0 - st.gap) * thickW;
        const double halfF = 0.5 * (1.0 - st.gap) * thickF;
        const bool warpUp = st.twill ? PositiveModulo(wi - wj, 3) != 0 : (wi + wj) % 2 == 0;
        const double crossing =
            1.0 - st.crossings * HashUnit(static_cast<std::uint64_t>(wi),
                                          static_cast<std::uint64_t>(wj), seed, 7);
        double hw = ThreadHeight(fx, halfW, fy + 0.5, warpUp, crossing);
        double hf = ThreadHeight(fy, halfF, fx + 0.5, !warpUp, crossing);
        // The twist of the yarn shows as fine slanted ridges across each thread.
        const double twistW = st.twist * Sin(2.0 * kPi * (3.0 * ty + 1.3 * fx));
        const double twistF = st.twist * Sin(2.0 * kPi * (3.0 * tx + 1.3 * fy));
        const double fibreW = st.fibre * Noise(u, v, n * 5, half, seed + 8);
        const double fibreF = st.fibre * Noise(u, v, half, n * 5, seed + 9);
        if (hw > 0.0) {
            hw += (twistW + fibreW) * hw;
        }
        if (hf > 0.0) {
            hf += (twistF + fibreF) * hf;
        }
        return hw > hf ? hw : hf;
    });
    if (st.priming > 0.0) {
        // The primer settles in the gaps and rounds the shoulders: each point rises towards
        // the mean of its surroundings, the lower it lies the more.
        Field mean = f;
        BoxBlur(mean, std::max(1, w / n / 2), true);
        BoxBlur(mean, std::max(1, w / n / 2), true);
        for (std::size_t k = 0; k < f.v.size(); ++k) {
            const double floor = st.priming * mean.v[k];
            if (f.v[k] < floor) {
                f.v[k] = floor - 0.5 * (floor - f.v[k]) * (1.0 - st.priming);
            }
        }
    }
    BoxBlur(f, 1, true);
    // The primer's own brushed grain, faint and without direction.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            f.at(x, y) += 0.04 * Fbm((x + 0.5) / w, (y + 0.5) / h, 64, 64, 2, 0.5, seed + 10);
        }
    }
    return f;
}

}  // namespace

Field CanvasPaper(int w, int h, std::uint64_t seed) {
    // Primed cotton duck of medium weight.
    return Weave(w, h, seed, {64, 0.12, 0.22, 0.22, 0.22, 0.45, 0.05, 0.10, 0.75, false});
}

Field CloseWeavePaper(int w, int h, std::uint64_t seed) {
    // Fine linen: thin threads, close together, full of slubs.
    return Weave(w, h, seed, {96, 0.06, 0.18, 0.28, 0.35, 0.40, 0.0, 0.08, 0.7, false});
}

Field RoughWeavePaper(int w, int h, std::uint64_t seed) {
    // Coarse, thinly primed canvas of uneven yarn.
    return Weave(w, h, seed, {40, 0.16, 0.28, 0.35, 0.35, 0.55, 0.07, 0.18, 0.45, false});
}

Field CanvasClothPaper(int w, int h, std::uint64_t seed) {
    // Open, hairy hessian, hardly primed: the gaps between the threads stay open.
    return Weave(w, h, seed, {26, 0.34, 0.30, 0.35, 0.35, 0.5, 0.08, 0.35, 0.15, false});
}

Field TwillCanvasPaper(int w, int h, std::uint64_t seed) {
    // Twill: each thread passes over two and under one, so the crossings line up in
    // diagonal ribs.
    return Weave(w, h, seed, {78, 0.08, 0.18, 0.2, 0.2, 0.35, 0.04, 0.08, 0.7, true});
}

Field ParchmentPaper(int w, int h, std::uint64_t seed) {
    return Fill(w, h, [&](double u, double v) {
        // A skin scraped smooth: a gentle unevenness, faint fibres lying every way and the
        // fine pitting of the pores.
        const double wu = u + 0.02 * Noise(u, v, 6, 6, seed + 1);
        const double wv = v + 0.02 * Noise(u, v, 6, 6, seed + 2);
        const double swell = Fbm(wu, wv, 8, 8, 3, 0.5, seed + 3);
        const double fibres =
            Noise(u + 0.3 * v, v, 96, 24, seed + 5) + Noise(u, v - 0.3 * u, 24, 96, seed + 6);
        const double pores = SmoothStep(0.55, 0.9, Noise(u, v, 160, 160, seed + 7));
        const double grain = Noise(u, v, 256, 256, seed + 8);
        return 0.5 * swell + 0.12 * fibres - 0.15 * pores + 0.08 * grain;
    });
}

namespace {

// Felted paper: rounded hills of pressed fibre, cells of them across the tile, each hill of its
// own height so the tooth does not read as a lattice.
double Tooth(double u, double v, int cells, std::uint64_t seed) {
    const Cells c = Worley(u, v, cells, cells, 1.0, seed);
    const double hill = Clamp01(1.0 - c.f1);
    return hill * hill * (0.6 + 0.4 * HashUnit(c.id, seed, 1));
}

}  // namespace

Field RoughPaper(int w, int h, std::uint64_t seed) {
    return Fill(w, h, [&](double u, double v) {
        const double wu = u + 0.008 * Noise(u, v, 12, 12, seed + 5);
        const double wv = v + 0.008 * Noise(u, v, 12, 12, seed + 6);
        return 0.5 * Tooth(wu, wv, 30, seed + 1) + 0.3 * Tooth(wu, wv, 58, seed + 2) +
               0.18 * Fbm(u, v, 24, 24, 3, 0.5, seed + 3) +
               0.06 * Fbm(u, v, 4, 4, 2, 0.5, seed + 4);
    });
}

Field ColdPressPaper(int w, int h, std::uint64_t seed) {
    return Fill(w, h, [&](double u, double v) {
        const double wu = u + 0.006 * Noise(u, v, 16, 16, seed + 5);
        const double wv = v + 0.006 * Noise(u, v, 16, 16, seed + 6);
        return 0.45 * Tooth(wu, wv, 52, seed + 1) + 0.25 * Tooth(wu, wv, 100, seed + 2) +
               0.25 * Fbm(u, v, 40, 40, 3, 0.5, seed + 3) +
               0.04 * Fbm(u, v, 4, 4, 2, 0.5, seed + 4);
    });
}

Field HotPressPaper(int w, int h, std::uint64_t seed) {
    return Fill(w, h, [&](double u, double v) {
        // Pressed smooth: a fine even grain and faint fibres lying every way.
        const double grain = Fbm(u, v, 96, 96, 2, 0.5, seed + 1);
        const double fibres =
            Noise(u + 0.4 * v, v, 128, 24, seed + 2) + Noise(u, v + 0.4 * u, 24, 128, seed + 4);
        return 0.6 * grain + 0.15 * fibres + 0.1 * Fbm(u, v, 8, 8, 3, 0.5, seed + 3);
    });
}

Field CardboardPaper(int w, int h, std::uint64_t seed) {
    // Pressed pulp: a soft mottle, a speckle of coarse fibres lying every way, and the faint
    // ribs of the corrugation underneath.
    Field f = Fill(w, h, [&](double u, double v) {
        return 0.15 * Fbm(u, v, 8, 8, 4, 0.55, seed + 1) + 0.12 * Noise(u, v, 200, 200, seed + 2) +
               0.08 * Sin(2.0 * kPi * 24.0 * v + 0.6 * Noise(u, v, 4, 4, seed + 4));
    });
    Rng rng(seed + 3);
    for (int k = 0; k < 2400; ++k) {
        const double cx = rng.Range(0.0, w);
        const double cy = rng.Range(0.0, h);
        const double angle = rng.Range(0.0, kPi);
        const double len = rng.Range(5.0, 22.0);
        const double amp = rng.Range(-0.3, 0.3);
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
    // The joints waver and the bricks differ a little in size, so a course is not ruled.
    const int courses = 8;
    const int perCourse = 4;
    const double mortar = 0.12;  // of a course height
    return Fill(w, h, [&](double u, double v) {
        const double cv = v * courses + 0.06 * Noise(u, v, 6, 3, seed + 6);
        const int row = static_cast<int>(std::floor(cv));
        const int wrow = PositiveModulo(row, courses);
        const double shift = (wrow % 2) * 0.5 + 0.08 * (HashUnit(wrow, seed, 7) - 0.5);
        const double cu = u * perCourse + shift + 0.04 * Noise(u, v, 3, 8, seed + 8);
        const int col = static_cast<int>(std::floor(cu));
        const double fu = cu - col;
        const double fv = cv - row;
        // Distance to the brick's edge in course heights, roughened so the edges look chipped.
        const double ex = (fu < 0.5 ? fu : 1.0 - fu) * (static_cast<double>(w) / perCourse) /
                          (static_cast<double>(h) / courses);
        const double ey = fv < 0.5 ? fv : 1.0 - fv;
        const double edge = (ex < ey ? ex : ey) + 0.05 * Fbm(u, v, 32, 32, 3, 0.5, seed + 1);
        const std::uint64_t id = static_cast<std::uint64_t>(PositiveModulo(col, perCourse)) +
                                 16 * static_cast<std::uint64_t>(wrow);
        const double tilt = 0.04 * (HashUnit(id, seed, 2) - 0.5) * (fu - 0.5);
        const double face = 0.8 + tilt + 0.06 * Fbm(u, v, 24, 24, 4, 0.55, seed + 3) -
                            0.05 * SmoothStep(0.4, 0.9, Noise(u, v, 40, 40, seed + 4));
        const double bevel = SmoothStep(0.5 * mortar, 0.5 * mortar + 0.1, edge);
        const double sand = 0.25 + 0.06 * Noise(u, v, 160, 160, seed + 5);
        return Lerp(sand, face, bevel);
    });
}

Field LeatherPaper(int w, int h, std::uint64_t seed) {
    return Fill(w, h, [&](double u, double v) {
        // Pebbled grain: rounded cells of varied size parted by creases, with pores and fine
        // wrinkles.
        const double wu = u + 0.012 * Noise(u, v, 8, 8, seed + 1);
        const double wv = v + 0.012 * Noise(u, v, 8, 8, seed + 2);
        const Cells c = Worley(wu, wv, 44, 44, 1.0, seed + 3);
        const Cells d = Worley(wu, wv, 90, 90, 1.0, seed + 6);
        const double crease = SmoothStep(0.0, 0.35, c.f2 - c.f1);
        const double dome = (1.0 - c.f1 * c.f1) * (0.75 + 0.25 * HashUnit(c.id, seed, 9));
        const double small = 1.0 - d.f1 * d.f1;
        const double pores = SmoothStep(0.6, 0.85, Noise(u, v, 180, 180, seed + 4));
        const double wrinkles = Fbm(u, v, 16, 10, 3, 0.5, seed + 5);
        return 0.55 * dome * crease + 0.15 * small - 0.08 * pores + 0.08 * wrinkles;
    });
}

Field WoodPaper(int w, int h, std::uint64_t seed) {
    return Fill(w, h, [&](double u, double v) {
        // Plain-sawn grain along x: growth rings of uneven width bent by the trunk's
        // irregularities, late wood dense and raised, with open pores drawn out along the grain.
        const double warp =
            0.9 * Fbm(u, v, 3, 4, 3, 0.5, seed + 1) + 0.2 * Noise(u, v, 6, 12, seed + 2);
        const double ring = Fract(v * 22.0 + warp + 0.08 * Noise(u, v, 4, 60, seed + 5));
        const double late = SmoothStep(0.68, 0.86, ring) * SmoothStep(1.0, 0.9, ring);
        const double early = 0.2 * SmoothStep(0.0, 0.6, ring);
        const double pores = SmoothStep(0.5, 0.8, Noise(u, v + 0.002 * warp, 16, 300, seed + 3));
        const double fibre = 0.6 * Noise(u, v + 0.01 * warp, 16, 256, seed + 4) +
                             0.4 * Noise(u, v + 0.01 * warp, 40, 512, seed + 6);
        return 0.7 * late + early - 0.2 * pores + 0.25 * fibre;
    });
}

namespace {

// Lowers a round pit into the grey values: bottom at the centre, walls sloping up to the
// surface over `wall` texels beyond the flat bottom of radius `radius`.
void Pit(std::vector<std::uint8_t>& grey, int w, int h, double cx, double cy, double radius,
         double wall, double bottom) {
    const int reach = static_cast<int>(std::ceil(radius + wall));
    const int x0 = static_cast<int>(std::floor(cx));
    const int y0 = static_cast<int>(std::floor(cy));
    for (int y = y0 - reach; y <= y0 + reach + 1; ++y) {
        for (int x = x0 - reach; x <= x0 + reach + 1; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double t = wall > 0.0 ? Clamp01((r - radius) / wall) : (r <= radius ? 0.0 : 1.0);
            const std::size_t k = static_cast<std::size_t>(PositiveModulo(y, h)) * w +
                                  static_cast<std::size_t>(PositiveModulo(x, w));
            const double value =
                std::min<double>(grey[k], Lerp(bottom, grey[k], t * t * (3.0 - 2.0 * t)));
            grey[k] = static_cast<std::uint8_t>(std::floor(Clamp(value, 0.0, 255.0) + 0.5));
        }
    }
}

}  // namespace

std::vector<std::uint8_t> PaperBytes(const Field& f, double depth, std::uint64_t seed) {
    double lo = f.v[0];
    double hi = f.v[0];
    std::size_t deepest = 0;
    for (std::size_t k = 0; k < f.v.size(); ++k) {
        if (f.v[k] < lo) {
            lo = f.v[k];
            deepest = k;
        }
        hi = f.v[k] > hi ? f.v[k] : hi;
    }
    if (!(hi - lo > 1e-12)) {
        return {};
    }
    std::vector<std::uint8_t> grey(f.v.size());
    for (std::size_t k = 0; k < f.v.size(); ++k) {
        const double value = 255.0 - depth * (hi - f.v[k]) / (hi - lo);
        grey[k] = static_cast<std::uint8_t>(std::floor(Clamp(value, 0.0, 255.0) + 0.5));
    }
    // A scatter of small pores that stop short of the cliff, so that the one pit below does
    // not stand alone and repeat with the tile as a lattice of specks.
    Rng rng(seed + 977);
    const int pores = f.w * f.h / 10000;
    for (int k = 0; k < pores; ++k) {
        const double x = rng.Range(0.0, f.w);
        const double y = rng.Range(0.0, f.h);
        const double radius = rng.Range(0.5, 1.5);
        const std::size_t centre = static_cast<std::size_t>(y) * f.w + static_cast<std::size_t>(x);
        const double bottom = std::max(72.0, grey[centre] - rng.Range(0.1, 0.25) * depth);
        Pit(grey, f.w, f.h, x, y, radius, 4.0, bottom);
    }
    // The pit that pins the paper's minimum at 0, at the relief's deepest point: six texels
    // across, so that the cubic scaling keeps it near 0 where a render or a preview shrinks the
    // paper to a third (mostly to a sixth), and no wider, so that it reads as one of the pores.
    const int px = static_cast<int>(deepest % static_cast<std::size_t>(f.w));
    const int py = static_cast<int>(deepest / static_cast<std::size_t>(f.w));
    Pit(grey, f.w, f.h, px + 0.5, py + 0.5, 2.9, 0.0, 0.0);
    return grey;
}

}  // namespace pigmora::textures
