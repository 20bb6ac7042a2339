#include "styles/comics/ComicsHalftone.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "image/RenderException.h"
#include "imageops/GaussianBlur.h"
#include "render/StyleSettings.h"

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

template <typename T>
double RadiusFromSample(int q) {
    if constexpr (std::is_same_v<T, unsigned char>) {
        return 1.0 - q / 255.0;
    } else {
        return 1.0 - q * 3.0517578125e-05;  // 2^-15
    }
}

// One turned screen; sine and cosine are taken once per screen.
struct Screen {
    double cosine;
    double sine;
    double cellSize;
    double edgeWidth;
    Screen(double angle, double cell, double width)
        : cosine(std::cos(angle)), sine(std::sin(angle)), cellSize(cell), edgeWidth(width) {}
};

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
    const int c0 = format.ColorIndex(0), c1 = format.ColorIndex(1), c2 = format.ColorIndex(2);
    const double yd = double(y);
    const double sy = screen.sine * yd;
    const double cy = screen.cosine * yd;
    const double a = screen.cellSize;
    const double w = screen.edgeWidth;
    auto add = [](T& component, int k) { component = T(std::min(kMax<T>, int(component) + k)); };
    for (int x = x0; x < x1; ++x, pixel += pixelStep) {
        const double xd = double(x);
        const double u = (screen.cosine * xd + sy) / a;
        const double v = (cy - screen.sine * xd) / a;
        const double du = std::floor(u + 0.5) - u;
        const double dv = std::floor(v + 0.5) - v;
        const double d = std::sqrt(du * du + dv * dv);
        const double r = RadiusFromSample<T>(sample(x));
        if (d >= r)
            continue;
        if (d < r - w) {
            add(pixel[c0], ink[0]);
            add(pixel[c1], ink[1]);
            add(pixel[c2], ink[2]);
        } else {
            const double f = std::clamp((d + w - r) / w, 0.0, 1.0);
            add(pixel[c0], int(ink[0] * (1.0 - f)));
            add(pixel[c1], int(ink[1] * (1.0 - f)));
            add(pixel[c2], int(ink[2] * (1.0 - f)));
        }
    }
}

void ReportRow(ProgressUpdateSink* sink, int rowsDone, int rows) {
    if (sink)
        sink->Update(double(rowsDone) / double(rows));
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
                         const StageRunInfo<T>& run, AbortTester& abort, ProgressUpdateSink* sink) {
    if (strength == 0.0f)
        return;
    const Rect& r = tile.GetRect();
    if (r.IsEmpty())
        return;
    CheckScreenTarget(tile.format, cellSize);
    Image<T> print(tile.format, r);
    print.Fill(0);

    struct Layer {
        int color;
        double angle;
        double from, to;
    };
    const Layer layers[3] = {
        {0, kCyanAngle, 0.0, 0.3}, {1, kMagentaAngle, 0.3, 0.6}, {2, kYellowAngle, 0.6, 0.9}};
    for (const Layer& layer : layers) {
        Pixel<T> ink(PixelFormat::RGB());
        ink.Fill(0);
        ink.Color(layer.color) = T(kMax<T>);
        ProgressRange range(sink, layer.from, layer.to);
        AddHalftoneScreen(print, tile, tile.format.ColorIndex(layer.color), ink, cellSize,
                          layer.angle, run, abort, sink ? &range : nullptr);
    }

    // The print goes over the tile as one straight-alpha layer of constant opacity.
    const PixelFormat overlayFormat(tile.format.colorSpace, tile.format.colorChannels, true);
    Pixel<T> overlay(overlayFormat);
    const float opacity = strength > 0.0f ? std::min(strength, 1.0f) : 0.0f;
    *overlay.Alpha() = T(opacity * float(kMax<T>));
    const int colors = tile.format.colorChannels;
    for (int y = r.y0; y < r.y1; ++y) {
        T* target = tile.PixelPointer(r.x0, y);
        const T* printed = print.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, target += tile.pixelStep, printed += print.pixelStep) {
            for (int i = 0; i < colors; ++i)
                overlay.Color(i) = T(kMax<T> - printed[tile.format.ColorIndex(i)]);
            Pixel<T> bottom(tile.format, target);
            bottom.CompositeOver(overlay, bottom);
        }
    }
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
    const Rect& sr = source.GetRect();
    const int alphaIndex = source.format.AlphaIndex();
    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        const unsigned short* g = tone.ValuePointer(r.x0, y);
        T* out = density.ValuePointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, ++g, ++out) {
            if (readsAlpha) {
                const IntPoint q = sr.ReflectPoint({x, y});
                if (source.PixelPointer(q.x, q.y)[alphaIndex] == 0) {
                    *out = T(kMax<T>);
                    continue;
                }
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
                                         AbortTester&, ProgressUpdateSink*);                     \
    template void RenderMonoHalftone<T>(Image<T>&, const SingleChannelImage<unsigned short>&,    \
                                        const Image<T>&, double, float, const StageRunInfo<T>&,  \
                                        AbortTester&, ProgressUpdateSink*);
PIGMORA_HALFTONE(unsigned char)
PIGMORA_HALFTONE(unsigned short)
#undef PIGMORA_HALFTONE

}  // namespace pigmora
