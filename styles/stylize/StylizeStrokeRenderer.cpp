/*
 * Draws traced pen paths into a tile as lines of varying width and measures the boxes that let a
 * tile skip paths it cannot touch. For a list of paths, one drawer and one seeded generator are
 * made; each path gets its random style amount, is tested against the tile, and is then sampled
 * into width points that the rasteriser turns into coverage for the drawer to composite. Drawing
 * changes no member of the renderer, so tiles can share it, but the bounds must be measured again
 * whenever the paths change.
 */
#include "styles/stylize/StylizeStrokeRenderer.h"

#include <algorithm>
#include <cmath>

#include "image/KVColor.h"
#include "image/RandomGenerator.h"
#include "strokes/StrokePathDrawing.h"
#include "styles/common/StrokeBounds.h"

namespace pigmora {

namespace {

// Full scale of a channel: 16-bit pixels run to 32768 here, not 65535.
template <typename T>
constexpr float kMax = sizeof(T) == 1 ? 255.0f : 32768.0f;

// The rasteriser's soft edge in output pixels. DrawRect allows for the same value; if the two
// differed, culling could drop a path whose edge still reaches the tile.
constexpr double kRamp = 1.5;

// The pen style's share of the outline's width at u (0 at the path's start, 1 at its end).
double Profile(int style, double amount, double u) {
    switch (style) {
        case 0: {
            // Amount 0.5 gives k = 0.5 x 0.75 - 1 = -0.625, so the width falls from 1 at the start
            // through 0.6875 halfway to 0.375 at the end. Amount 1 tapers to 0.
            const double k = (1.0 - amount) * 0.75 - 1.0;
            return u * k + 1.0;
        }
        case 2:
            // The result stays within 0.35..1, so a wavy line never closes up. Amount 0 makes half
            // a wave along the path, amount 1 five whole waves.
            return (std::sin(u * 3.141592654 * (9.0 * amount + 1.0)) + 1.0) * 0.325 + 0.35;
        default:
            return 1.0;
    }
}

}  // namespace

PenPathBounds PenPathBounds::Of(const StrokePath& path) {
    PenPathBounds b;
    // Four points make one Bezier segment. With fewer, the inverted default box is returned, which
    // DrawRect reads as empty.
    if (path.points.size() < 4)
        return b;
    b.x0 = b.x1 = path.points[0].x;
    b.y0 = b.y1 = path.points[0].y;
    for (const DoublePoint& p : path.points) {
        b.x0 = std::min(b.x0, p.x);
        b.x1 = std::max(b.x1, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.y1 = std::max(b.y1, p.y);
    }
    b.width = path.width;
    return b;
}

Rect PenPathBounds::DrawRect(float scale, float widthFactor) const {
    // Non-finite values must be turned away here, because converting them to int below would be
    // undefined.
    if (x0 > x1 || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) ||
        !std::isfinite(y1))
        return Rect();
    // Every sample lies in the control points' hull, no sample is wider than the outline's
    // start, and the rasteriser reaches max(width, ramp) beyond a sample; one more pixel
    // covers the rounding of the samples and of the rasteriser's ceilings.
    const double s = double(scale);
    const double half = double(widthFactor) * width * s * 1.001;
    const double r = std::max(half, kRamp) + 1.0;
    // Bounding the values before the conversion keeps far-off coordinates within int, with room
    // for the extra pixels.
    const double limit = 1e9;
    // At scale 2, width 10 and factor 0.7, half is 14.014 and r is 15.014; control points from x =
    // 100 to 150 then give 183 to 318.
    const auto lo = [&](double v) { return int(std::max(-limit, std::floor(v * s - r)) - 1); };
    const auto hi = [&](double v) { return int(std::min(limit, std::ceil(v * s + r)) + 2); };
    return Rect(lo(x0), lo(y0), hi(x1), hi(y1));
}

template <typename T>
Pixel<T> PenColour(const ParameterMap& parameters, const PixelFormat& format) {
    KVColor colour;
    colour.FromString(GetStringParameter(parameters, "STec"_key));
    // The colour is read in floating point and converted per channel afterwards, so both depths
    // start from the same values. The pen carries no alpha because coverage supplies it pixel by
    // pixel.
    Pixel<float> f(PixelFormat(format, false));
    f.Fill(0.0f);
    colour.ToPixel(f);
    Pixel<T> pen(PixelFormat(format, false));
    pen.Fill(T(0));
    for (int i = 0; i < pen.format.colorChannels; ++i)
        pen.Color(i) = FloatToChannel<T>(f.Color(i));
    return pen;
}

// The ink and the blend result have alpha even when the target has none. The current pixel is a
// view of the target's memory, moved to another address for each pixel drawn.
template <typename T, typename S>
StylizeStrokeRenderer<T, S>::StylizedDrawer::StylizedDrawer(Image<T>& target,
                                                            const Pixel<T>& penColour)
    : PenDrawer<T>(target),
      ink(PixelFormat(target.format, true)),
      blended(PixelFormat(target.format, true)),
      current(target.format, target.Data()) {
    ink.Fill(T(0));
    for (int i = 0; i < ink.format.colorChannels; ++i)
        ink.Color(i) = penColour.Color(i);
    blended = ink;
}

template <typename T, typename S>
void StylizeStrokeRenderer<T, S>::StylizedDrawer::drawPixel(IntPoint pixel, double coverage) {
    // At opacity 1, a coverage of 0.5 becomes alpha 127 in 8 bits (127.5 cut off) and 16384 in 16
    // bits.
    const double a = std::clamp(std::clamp(coverage, 0.0, 1.0) * opacity, 0.0, 1.0);
    *ink.Alpha() = T(a * double(kMax<T>));
    T* p = this->target->PixelPointer(pixel.x, pixel.y);
    current.values = p;
    // The blend goes to a separate pixel because the current one is the target itself and is still
    // being read; its channels are written only afterwards.
    blended.CompositeOver(ink, current);
    for (int i = 0; i < current.format.colorChannels; ++i)
        current.Color(i) = blended.Color(i);
    if (current.format.hasAlpha)
        *current.Alpha() = *blended.Alpha();
}

// DrawPenStrokes compares only the number of boxes with the number of paths, so stale boxes of
// equal count would go unnoticed and cull the wrong paths.
template <typename T, typename S>
void StylizeStrokeRenderer<T, S>::MeasureBounds() {
    const auto measure = [](const std::vector<StrokePath>& list) {
        std::vector<PenPathBounds> out;
        out.reserve(list.size());
        for (const StrokePath& path : list)
            out.push_back(PenPathBounds::Of(path));
        return out;
    };
    pathBounds = measure(paths);
    pathListBounds.clear();
    for (const auto& list : pathLists)
        pathListBounds.push_back(measure(list));
}

template <typename T, typename S>
void StylizeStrokeRenderer<T, S>::DrawPenStrokes(const StageRunInfo<T>& info,
                                                 const StyleSettings& settings, const PenStyle& pen,
                                                 Image<T>& target,
                                                 const std::vector<StrokePath>& list,
                                                 ProgressUpdateSink* sink,
                                                 const std::vector<PenPathBounds>* bounds) const {
    const std::size_t n = list.size();
    if (n == 0)
        return;
    StylizedDrawer drawer(target, PenColour<T>(*info.parameters, target.format));
    // Each call starts a new generator from the same seed, so the path at a given index gets the
    // same amount in every tile.
    RandomGenerator random(settings.seed);
    const float scale = WorkingToOutputScale(settings, info.inverseScale);
    // Pen width 0 still draws at 0.1 of the path's width; 0.5 gives 0.4 and 1 gives 0.7.
    const float widthFactor = pen.width * 0.59999996f + 0.1f;
    // Twenty-five paths give a step of 2 and so 13 abort tests; the minimum of 1 keeps the
    // remainder below from dividing by 0 for short lists.
    const std::size_t step = std::max<std::size_t>(1, n / 10);
    // A list of boxes with another length cannot be matched by index, so every path is then drawn.
    const bool cull = bounds && bounds->size() == n;
    const Rect& clip = target.GetRect();
    Samples samples;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % step == 0) {
            info.abortTester->ThrowIfAborted();
            if (sink)
                sink->Update(double(i) / double(n));
        }
        // The number must be drawn before the cull test. If a skipped path took none, the later
        // paths would get other amounts in this tile than in its neighbour, and their lines would
        // not meet at the joint.
        const double amount = random.NextDoubleInRange(0.0, double(pen.amount));
        if (cull && (*bounds)[i].DrawRect(scale, widthFactor).Intersected(clip).IsEmpty())
            continue;
        DrawPenStroke(drawer, pen.style, amount, list[i], 1.0, widthFactor, double(scale), samples);
    }
    if (sink)
        sink->Update(1.0);
}

template <typename T, typename S>
void StylizeStrokeRenderer<T, S>::DrawPenStroke(StylizedDrawer& drawer, int penStyle, double amount,
                                                const StrokePath& path, double spacing,
                                                float widthFactor, double scale, Samples& samples) {
    // Segments share their end points, so 7 points make 2 segments; points left over after the
    // last full segment are ignored.
    const int nseg = path.points.empty() ? 0 : int((path.points.size() - 1) / 3);
    if (nseg < 1)
        return;
    // The two sides are read below at every node from 0 to nseg, so each needs nseg + 1 entries.
    ComputeStrokeOutline(samples.left, samples.right, path, widthFactor, float(scale), false);
    // The count follows the path's working width, not the output scale: width 3.2 at spacing 1
    // gives 4 samples a segment.
    const int steps = std::max(1, int(std::ceil(path.width / spacing)));
    std::vector<KVRasterize::WidthPoint>& points = samples.points;
    points.clear();
    for (int s = 0; s < nseg; ++s) {
        DoublePoint P[4];
        for (int k = 0; k < 4; ++k) {
            const DoublePoint& q = path.points[std::size_t(3 * s + k)];
            P[k] = {q.x * scale, q.y * scale};
        }
        // Inner control points at the thirds of the chord make the curve a straight line with
        // evenly spaced samples.
        if (nseg == 1) {
            const DoublePoint d{P[3].x - P[0].x, P[3].y - P[0].y};
            P[1] = {P[0].x + d.x / 3.0, P[0].y + d.y / 3.0};
            P[2] = {P[0].x + d.x * 0.6666666666666666, P[0].y + d.y * 0.6666666666666666};
        }
        const double u0 = double(s) / nseg, u1 = double(s + 1) / nseg;
        const auto node = [&](int k) {
            return std::min(samples.left[std::size_t(k)], samples.right[std::size_t(k)]);
        };
        // The profile is evaluated at the nodes alone and the width runs linearly between them, so
        // a path with few segments shows only a coarse version of the wave.
        const double w0 = Profile(penStyle, amount, u0) * node(s);
        const double w1 = Profile(penStyle, amount, u1) * node(s + 1);
        // Stopping short of t = 1 keeps joints single: the next segment's first sample supplies
        // the shared point.
        for (int j = 0; j < steps; ++j) {
            const double t = double(j) / steps;
            const double w = w0 + (w1 - w0) * t;
            if (w == 0.0)
                continue;
            const double m = 1.0 - t;
            const double b0 = m * m * m, b1 = 3.0 * t * m * m, b2 = 3.0 * t * t * m, b3 = t * t * t;
            points.push_back({P[0].x * b0 + P[1].x * b1 + P[2].x * b2 + P[3].x * b3,
                              P[0].y * b0 + P[1].y * b1 + P[2].y * b2 + P[3].y * b3, w});
        }
    }
    KVRasterize::RasterizePolyline(drawer, drawer.GetClipRect(), points, kRamp);
}

template Pixel<unsigned char> PenColour(const ParameterMap&, const PixelFormat&);
template Pixel<unsigned short> PenColour(const ParameterMap&, const PixelFormat&);
template class StylizeStrokeRenderer<unsigned char, unsigned char>;
template class StylizeStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
