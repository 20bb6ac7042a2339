#include "styles/comics/ComicsHalftone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <vector>

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "imageops/GaussianBlur.h"
#include "render/StyleSettings.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PIGMORA_HALFTONE_AVX2 1
#include <immintrin.h>
#endif

namespace pigmora {

namespace {

template <typename T>
constexpr int kMax = std::is_same_v<T, unsigned char> ? 255 : 32768;

// The screen angles are tenths of a slightly short pi; the rounded values are part of the look.
constexpr double kCyanAngle = 0.314159256;
constexpr double kMagentaAngle = 1.256637024;
constexpr double kYellowAngle = 0.0;
constexpr double kMonoAngle = 0.78539814;

// The dot's soft edge, in cells: 0.5 at 'PTbs' 0 down to 0.25 at 100, formed in float.
template <typename T>
double EdgeWidth(const StageRunInfo<T>& run) {
    const int size = run.parameters ? GetIntParameter(*run.parameters, "PTbs"_key) : 0;
    const float width = 0.5f - 0.0025f * float(size);
    return double(width);
}

// The dot radius for a tone sample q (small = dark), in cells; 8-bit reads a table of the
// same quotients.
template <typename T>
struct Radius {
    double operator()(int q) const {
        if constexpr (std::is_same_v<T, unsigned char>) {
            return table[q];
        } else {
            return 1.0 - q * 3.0517578125e-05;  // 2^-15
        }
    }
    static const std::array<double, 256> table;
};

template <typename T>
const std::array<double, 256> Radius<T>::table = [] {
    std::array<double, 256> t{};
    for (int q = 0; q < 256; ++q)
        t[q] = 1.0 - q / 255.0;
    return t;
}();

// One turned screen; sine and cosine are taken once per screen.
struct Screen {
    double cosine;
    double sine;
    double cellSize;
    double edgeWidth;
    Screen(double angle, double cell, double width)
        : cosine(std::cos(angle)), sine(std::sin(angle)), cellSize(cell), edgeWidth(width) {}

    // The distance of the pixel at xd from the centre of its dot, in cells. sy, cy: sine and
    // cosine times the row's y.
    double Distance(double xd, double sy, double cy) const {
        const double u = (cosine * xd + sy) / cellSize;
        const double v = (cy - sine * xd) / cellSize;
        const double du = std::floor(u + 0.5) - u;
        const double dv = std::floor(v + 0.5) - v;
        return std::sqrt(du * du + dv * dv);
    }
    // The share of the ink a pixel at distance d gets for a dot of radius r (1 inside the dot,
    // falling across its soft edge), or a negative value outside the dot.
    double ShareAt(double d, double r) const {
        // A radius of 0 or less covers nothing, wherever the pixel lies.
        if (r <= 0.0)
            return -1.0;
        if (d >= r)
            return -1.0;
        if (d < r - edgeWidth)
            return 1.0;
        return 1.0 - std::clamp((d + edgeWidth - r) / edgeWidth, 0.0, 1.0);
    }
};

#ifdef PIGMORA_HALFTONE_AVX2
// Distance for x0 .. x0 + n - 1, four at a time, up to the last whole four: the scalar
// operations in their order (no fused multiply-add), so the same bits. Returns how many.
__attribute__((target("avx2"))) int DistanceRowAvx2(const Screen& screen, int x0, int n, double sy,
                                                    double cy, double* d) {
    const __m256d cosine = _mm256_set1_pd(screen.cosine), sine = _mm256_set1_pd(screen.sine);
    const __m256d cell = _mm256_set1_pd(screen.cellSize), half = _mm256_set1_pd(0.5);
    const __m256d sines = _mm256_set1_pd(sy), cosines = _mm256_set1_pd(cy);
    const __m256d lanes = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_add_pd(_mm256_set1_pd(double(x0 + i)), lanes);
        const __m256d u = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(cosine, x), sines), cell);
        const __m256d v = _mm256_div_pd(_mm256_sub_pd(cosines, _mm256_mul_pd(sine, x)), cell);
        const __m256d du = _mm256_sub_pd(_mm256_floor_pd(_mm256_add_pd(u, half)), u);
        const __m256d dv = _mm256_sub_pd(_mm256_floor_pd(_mm256_add_pd(v, half)), v);
        _mm256_storeu_pd(
            d + i, _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(du, du), _mm256_mul_pd(dv, dv))));
    }
    return i;
}
#endif

// Distances are taken for runs of this many pixels of a row at a time, on the stack: the
// passes allocate nothing once they have begun to write.
constexpr int kDistanceRun = 256;

// Screen::Distance of the n pixels from x0 on into d.
void DistanceRow(const Screen& screen, int x0, int n, double sy, double cy, double* d,
                 VectorLanes lanes) {
    int i = 0;
#ifdef PIGMORA_HALFTONE_AVX2
    if (lanes == VectorLanes::Avx2 && VectorLanesSupported(lanes))
        i = DistanceRowAvx2(screen, x0, n, sy, cy, d);
#endif
    for (; i < n; ++i)
        d[i] = screen.Distance(double(x0 + i), sy, cy);
}

void CheckScreenTarget(const PixelFormat& format, double cellSize) {
    // The screen writes three colour components; a cell must have a size for the grid to exist.
    if (format.colorChannels < 3 || !(cellSize > 0.0) || !std::isfinite(cellSize))
        throw RenderException();
}

// Adds the ink to components 0..2 of row y of target over [x0, x1); sample(x) gives the tone
// (small = dark) at each x.
template <typename T, typename Sample>
void ScreenRow(T* pixel, int pixelStep, const PixelFormat& format, int x0, int x1, int y,
               const Screen& screen, const int ink[3], Sample sample) {
    const int c[3] = {format.ColorIndex(0), format.ColorIndex(1), format.ColorIndex(2)};
    const double yd = double(y);
    const double sy = screen.sine * yd;
    const double cy = screen.cosine * yd;
    const Radius<T> radius;
    double distances[kDistanceRun];
    for (int from = x0; from < x1; from += kDistanceRun) {
        const int n = std::min(kDistanceRun, x1 - from);
        DistanceRow(screen, from, n, sy, cy, distances, VectorLanes::Avx2);
        for (int k = 0; k < n; ++k, pixel += pixelStep) {
            const double share = screen.ShareAt(distances[k], radius(sample(from + k)));
            if (share < 0.0)
                continue;
            for (int i = 0; i < 3; ++i)
                pixel[c[i]] = T(std::min(kMax<T>, int(pixel[c[i]]) + int(ink[i] * share)));
        }
    }
}

void ReportRow(ProgressUpdateSink* sink, int rowsDone, int rows, double scale = 1.0) {
    if (sink)
        sink->Update(scale * (double(rowsDone) / double(rows)));
}

}  // namespace

template <typename T>
void AddHalftoneScreen(Image<T>& destination, const Image<T>& source, int channel,
                       const Pixel<T>& ink, double cellSize, double angle,
                       const StageRunInfo<T>& run, AbortTester& abort, ProgressUpdateSink* sink) {
    const Rect& r = destination.GetRect();
    if (r.IsEmpty())
        return;
    CheckScreenTarget(destination.format, cellSize);
    const Rect& sr = source.GetRect();
    if (sr.IsEmpty() || channel < 0 || channel >= source.format.totalChannels ||
        ink.format.colorChannels < 3)
        throw RenderException();
    const Screen screen(angle, cellSize, EdgeWidth(run));
    const int inkValues[3] = {ink.Color(0), ink.Color(1), ink.Color(2)};
    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        const int sy = std::clamp(y, sr.y0, sr.y1 - 1);
        const T* sourceRow = source.PixelPointer(sr.x0, sy) + channel;
        const int sourceStep = source.pixelStep;
        auto sample = [&](int x) {
            return int(
                sourceRow[std::ptrdiff_t(std::clamp(x, sr.x0, sr.x1 - 1) - sr.x0) * sourceStep]);
        };
        ScreenRow(destination.PixelPointer(r.x0, y), destination.pixelStep, destination.format,
                  r.x0, r.x1, y, screen, inkValues, sample);
        ReportRow(sink, y - r.y0 + 1, r.Height());
    }
}

template <typename T>
void RenderColorHalftone(Image<T>& tile, double cellSize, float strength,
                         const StageRunInfo<T>& run, AbortTester& abort, ProgressUpdateSink* sink,
                         VectorLanes lanes) {
    if (strength == 0.0f)
        return;
    const Rect& r = tile.GetRect();
    if (r.IsEmpty())
        return;
    CheckScreenTarget(tile.format, cellSize);
    // Each screen inks one component of the print from the same component of the tile, and
    // every pixel reads only itself, so the three screens and the composite run in one walk.
    const double width = EdgeWidth(run);
    const Screen screens[3] = {Screen(kCyanAngle, cellSize, width),
                               Screen(kMagentaAngle, cellSize, width),
                               Screen(kYellowAngle, cellSize, width)};
    const PixelFormat& format = tile.format;
    const int c[3] = {format.ColorIndex(0), format.ColorIndex(1), format.ColorIndex(2)};
    const Radius<T> radius;

    // The print goes over the tile as one straight-alpha layer of constant opacity; colours
    // past the third have no screen and print white.
    Pixel<T> overlay(PixelFormat(format.colorSpace, format.colorChannels, true));
    overlay.FillColor(T(kMax<T>));
    const float opacity = strength > 0.0f ? std::min(strength, 1.0f) : 0.0f;
    *overlay.Alpha() = T(opacity * float(kMax<T>));
    // Rows are independent, so bands of them go to threads other cells have released.
    ProgressRange rowsRange(sink, 0.0, 0.9);
    ForRowsParallelWhenLarge(r, rowsRange, [&](int y0, int y1, ProgressUpdateSink* rowSink) {
        Pixel<T> print = overlay;
        Pixel<T> bottom(format, tile.Data());
        // Copies of their own, and the print's colours through one pointer: the stores of
        // channel values could alias anything reached through a reference, which would have it
        // all read again after every channel.
        const Screen own[3] = {screens[0], screens[1], screens[2]};
        const int channel[3] = {c[0], c[1], c[2]};
        const std::ptrdiff_t step = tile.pixelStep;
        T* const printColour = &print.Color(0);
        // The distances from the dot centres depend on where the pixels lie alone: they are
        // taken for a run of the row first, through vector lanes.
        double distances[3][kDistanceRun];
        for (int y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            double sy[3], cy[3];
            for (int i = 0; i < 3; ++i) {
                sy[i] = own[i].sine * double(y);
                cy[i] = own[i].cosine * double(y);
            }
            T* target = tile.PixelPointer(r.x0, y);
            for (int from = r.x0; from < r.x1; from += kDistanceRun) {
                const int n = std::min(kDistanceRun, r.x1 - from);
                for (int i = 0; i < 3; ++i)
                    DistanceRow(own[i], from, n, sy[i], cy[i], distances[i], lanes);
                for (int k = 0; k < n; ++k, target += step) {
                    int ink[3];
                    for (int i = 0; i < 3; ++i) {
                        const double share =
                            own[i].ShareAt(distances[i][k], radius(target[channel[i]]));
                        ink[i] = kMax<T> - (share < 0.0 ? 0 : int(kMax<T> * share));
                    }
                    for (int i = 0; i < 3; ++i)
                        printColour[i] = T(ink[i]);
                    bottom.values = target;
                    bottom.CompositeOver(print, bottom);
                }
            }
            ReportRow(rowSink, y - r.y0 + 1, r.Height());
        }
    });
}

template <typename T>
void RenderMonoHalftone(Image<T>& tile, const SingleChannelImage<unsigned short>& tone,
                        const Image<T>& source, double cellSize, float toneLimit,
                        const StageRunInfo<T>& run, AbortTester& abort, ProgressUpdateSink* sink) {
    if (toneLimit == 0.0f)
        return;
    const Rect& r = tile.GetRect();
    if (r.IsEmpty())
        return;
    CheckScreenTarget(tile.format, cellSize);
    const bool readsAlpha = source.format.hasAlpha;
    if (!r.IsInside(tone.GetRect()) || (readsAlpha && source.GetRect().IsEmpty()))
        throw RenderException();

    SingleChannelImage<T> density(r);
    const float limitFraction = toneLimit > 0.0f ? std::min(toneLimit, 1.0f) : 0.0f;
    const int limit = int((unsigned short)(limitFraction * 32768.0f));
    // Mirroring acts on each axis alone, so the alpha's place is found once per column and
    // once per row.
    const Rect& sr = source.GetRect();
    std::vector<std::ptrdiff_t> alphaColumns;
    if (readsAlpha) {
        alphaColumns.resize(std::size_t(r.Width()));
        for (int x = r.x0; x < r.x1; ++x)
            alphaColumns[std::size_t(x - r.x0)] =
                std::ptrdiff_t(sr.ReflectPoint({x, sr.y0}).x - sr.x0) * source.pixelStep +
                source.format.AlphaIndex();
    }
    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        const unsigned short* g = tone.ValuePointer(r.x0, y);
        T* out = density.ValuePointer(r.x0, y);
        const T* sourceRow =
            readsAlpha ? source.PixelPointer(sr.x0, sr.ReflectPoint({sr.x0, y}).y) : nullptr;
        for (int x = r.x0; x < r.x1; ++x, ++g, ++out) {
            if (readsAlpha && sourceRow[alphaColumns[std::size_t(x - r.x0)]] == 0) {
                *out = T(kMax<T>);
                continue;
            }
            if (*g >= limit) {
                *out = T(kMax<T>);
            } else if constexpr (std::is_same_v<T, unsigned char>) {
                *out = T((int(*g) * 255 + 16384) >> 15);
            } else {
                *out = *g;
            }
        }
    }
    {
        ProgressRange blurRange(sink, 0.0, 0.3);
        ThrowOnResult(GaussianBlurSingleChannel(density, 0.6 * cellSize, abort, true,
                                                sink ? &blurRange : nullptr, 0.0, 1.0));
    }

    Pixel<T> black(tile.format);
    black.Fill(0);
    if (tile.format.hasAlpha)
        *black.Alpha() = T(kMax<T>);
    tile.SetPixelsInRect(black, r);

    const Screen screen(kMonoAngle, cellSize, EdgeWidth(run));
    const int white[3] = {kMax<T>, kMax<T>, kMax<T>};
    ProgressRange screenRange(sink, 0.3, 1.0);
    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        const T* densityRow = density.ValuePointer(r.x0, y) - r.x0;
        auto sample = [densityRow](int x) { return int(densityRow[x]); };
        ScreenRow(tile.PixelPointer(r.x0, y), tile.pixelStep, tile.format, r.x0, r.x1, y, screen,
                  white, sample);
        ReportRow(sink ? &screenRange : nullptr, y - r.y0 + 1, r.Height());
    }

    // White dots on black become black dots on white.
    const int colors = tile.format.colorChannels;
    for (int y = r.y0; y < r.y1; ++y) {
        T* p = tile.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, p += tile.pixelStep) {
            for (int i = 0; i < colors; ++i) {
                T& c = p[tile.format.ColorIndex(i)];
                c = T(kMax<T> - c);
            }
        }
    }
}

#define PIGMORA_HALFTONE(T)                                                                      \
    template void AddHalftoneScreen<T>(Image<T>&, const Image<T>&, int, const Pixel<T>&, double, \
                                       double, const StageRunInfo<T>&, AbortTester&,             \
                                       ProgressUpdateSink*);                                     \
    template void RenderColorHalftone<T>(Image<T>&, double, float, const StageRunInfo<T>&,       \
                                         AbortTester&, ProgressUpdateSink*, VectorLanes);        \
    template void RenderMonoHalftone<T>(Image<T>&, const SingleChannelImage<unsigned short>&,    \
                                        const Image<T>&, double, float, const StageRunInfo<T>&,  \
                                        AbortTester&, ProgressUpdateSink*);
PIGMORA_HALFTONE(unsigned char)
PIGMORA_HALFTONE(unsigned short)
#undef PIGMORA_HALFTONE

}  // namespace pigmora
