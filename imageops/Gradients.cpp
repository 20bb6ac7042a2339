/*
 * Takes differences between the neighbours of a pixel and turns them into edge strengths, and for
 * colour images into edge directions too. AxisMap works out the mirrored positions once per axis,
 * and the pixel loops only look them up. The two colour operations share ColorTensor, which sums
 * gradient products over the channels, and Analyse, which turns those sums into a strength and a
 * direction. ComputeStructureTensor keeps the sums in its three output images and blurs them
 * there, so its phases must run in order: sums, blur, analysis.
 */
#include "imageops/Gradients.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "imageops/GaussianBlur.h"

namespace pigmora {
namespace {

// Rect::ReflectPoint acts on each axis separately (clamping an in-range coordinate changes
// nothing), so one table per axis gives the mirrored centre and neighbours of a whole row or
// column without a call per pixel.
struct AxisMap {
    // Entry i belongs to position lo + i and holds absolute coordinates inside r. before and after
    // are the neighbours of the mirrored centre, not mirrors of the positions next to lo + i, so a
    // difference outside r keeps the sign it has at the pixel it was mirrored to.
    std::vector<int> centre, before, after;

    // Positions lo..hi-1 mapped into the x range of r (or the y range when vertical).
    AxisMap(const Rect& r, int lo, int hi, bool vertical) {
        const int n = hi > lo ? hi - lo : 0;
        centre.resize(n);
        before.resize(n);
        after.resize(n);
        auto map = [&](int v) {
            return vertical ? r.ReflectPoint({r.x0, v}).y : r.ReflectPoint({v, r.y0}).x;
        };
        for (int i = 0; i < n; ++i) {
            const int p = map(lo + i);
            centre[i] = p;
            before[i] = map(p - 1);
            after[i] = map(p + 1);
        }
    }
};

// Maps the already mirrored positions of a into the range of r along one axis.
std::vector<int> Remap(const std::vector<int>& positions, const Rect& r, bool vertical) {
    std::vector<int> out(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const int v = positions[i];
        out[i] = vertical ? r.ReflectPoint({r.x0, v}).y : r.ReflectPoint({v, r.y0}).x;
    }
    return out;
}

template <typename T>
float UnitScale() {
    return std::is_same_v<T, unsigned char> ? 255.0f : 32768.0f;
}

// Jxx, Jxy, Jyy of the first three elements at P's four neighbours.
struct Tensor {
    float a, b, c;
};

// v / 255 in single precision for every 8-bit value, built once and then only read.
const float* UnitTable8() {
    // The language runs this initialiser once even when several row bands get here first at the
    // same time, so no lock is needed.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[v] = float(v) / 255.0f;
        return t;
    }();
    return table.data();
}

// Products are formed per channel and then summed, so opposite changes in two channels do not
// cancel: with red rising by 1 and green falling by 1 from left to right, gx is (1, -1, 0) and a
// is 2, where a summed gradient would be 0. Elements 0 to 2 of each pointer are read, so a pixel
// needs at least three.
template <typename T>
Tensor ColorTensor(const T* left, const T* right, const T* above, const T* below) {
    float gx[3], gy[3];
    if constexpr (std::is_same_v<T, unsigned char>) {
        const float* unit = UnitTable8();
        for (int k = 0; k < 3; ++k) {
            gx[k] = unit[right[k]] - unit[left[k]];
            gy[k] = unit[below[k]] - unit[above[k]];
        }
    } else {
        // Division by 32768 is exact as a multiplication by 2^-15.
        const float unit = 0.000030517578125f;
        for (int k = 0; k < 3; ++k) {
            gx[k] = float(right[k]) * unit - float(left[k]) * unit;
            gy[k] = float(below[k]) * unit - float(above[k]) * unit;
        }
    }
    return {gx[0] * gx[0] + gx[1] * gx[1] + gx[2] * gx[2],
            gx[0] * gy[0] + gx[1] * gy[1] + gx[2] * gy[2],
            gy[0] * gy[0] + gy[1] * gy[1] + gy[2] * gy[2]};
}

struct Eigen {
    float strength, ex, ey;
};

// Larger eigenvalue and its eigenvector of [[a, b], [b, c]]; strength = sqrt(eigenvalue)
// times the alpha factor, stored in 0..1 with NaN as 0. Directions may still be NaN.
Eigen Analyse(Tensor t, float alpha, bool hasAlpha, float alphaScale) {
    // n is minus the trace and d the determinant, so lambda is the larger root of the
    // characteristic equation. With a = b = c = 0.25: n = -0.5, d = 0, lambda = (0.5 + 0.5) * 0.5
    // = 0.5, the direction is (-0.25, -0.25) and the strength is about 0.707 before alpha.
    const float n = 0.0f - (t.a + t.c);
    const float d = t.c * t.a - t.b * t.b;
    // On paper the root's argument is (a - c)^2 + 4b^2 and cannot be negative, but rounding can
    // push it just below 0. The NaN that follows reaches ey and s; s is cleaned below, ey by the
    // callers through NanAs.
    float lambda = (std::sqrt(n * n - d * 4.0f) - n) * 0.5f;
    float ex = -t.b;
    float ey = t.a - lambda;
    // This takes a negative a + c, which sums of squares alone cannot give. The flip keeps the
    // square root real, and turning both components round leaves the direction on the same line.
    if (lambda < 0.0f) {
        lambda = -lambda;
        ex = -ex;
        ey = -ey;
    }
    float s = std::sqrt(lambda);
    if (hasAlpha)
        s = s * alpha / alphaScale;
    // The comparison with 0 comes first because it is false for NaN, which therefore ends as 0.
    s = s > 0.0f ? (s < 1.0f ? s : 1.0f) : 0.0f;
    return {s, ex, ey};
}

float NanAs(float v, float replacement) {
    return std::isnan(v) ? replacement : v;
}

// v / max for values above threshold (at most 1, 0 when negative), 0 for the others.
void Normalise(SingleChannelImage<float>& image, float max, float threshold, AbortTester& abort,
               ProgressUpdateSink& sink) {
    // Callers return before this when max is below 1e-7, so the division is never by 0. With max
    // 0.5 and threshold 0.01, a value of 0.25 becomes 0.5, while 0.005 and 0.01 itself become 0.
    const Rect& r = image.GetRect();
    const double area = double(r.Area());
    ForRowsParallelWhenLarge(r, sink, [&](int y0, int y1, ProgressUpdateSink* rowSink) {
        for (int y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            float* p = image.ValuePointer(r.x0, y);
            for (int x = r.x0; x < r.x1; ++x, ++p) {
                const float v = *p;
                if (v > threshold) {
                    const float q = v / max;
                    *p = q < 0.0f ? 0.0f : (q < 1.0f ? q : 1.0f);
                } else {
                    *p = 0.0f;
                }
            }
            if (rowSink)
                rowSink->Update(double(y + 1 - r.y0) * r.Width() / area);
        }
    });
}

}  // namespace

// The rows run serially, because the running maximum and the progress count are plain locals that
// bands on several threads would share.
template <typename T>
float ComputeGradientMagnitude(const SingleChannelImage<unsigned short>& source,
                               SingleChannelImage<float>& destination, const Image<T>& weighting,
                               AbortTester& abort, ProgressUpdateSink& sink, float threshold,
                               bool normalise) {
    const Rect& r = destination.GetRect();
    const Rect& sr = source.GetRect();
    ProgressRange first(&sink, 0.0, 0.5), second(&sink, 0.5, 1.0);
    // Must come before the tables and the progress fraction: an empty source has no pixel to
    // mirror to, and an empty destination would make area 0. The destination is left as it was.
    if (r.IsEmpty() || sr.IsEmpty())
        return 0.0f;
    const AxisMap xs(sr, r.x0, r.x1, false), ys(sr, r.y0, r.y1, true);
    // Without alpha, or with an empty weighting image, the magnitude stays unweighted and wx and
    // wy stay empty, so they must not be read.
    const bool weighted = weighting.format.hasAlpha && !weighting.IsEmpty();
    std::vector<int> wx, wy;
    if (weighted) {
        // The centres already mirrored into the source are mirrored again, so weighting may cover
        // a different rect than the source.
        wx = Remap(xs.centre, weighting.GetRect(), false);
        wy = Remap(ys.centre, weighting.GetRect(), true);
    }
    const int alphaIndex = weighting.format.AlphaIndex();
    const float unit = 0.000030517578125f;  // 2^-15
    const double area = double(r.Area());
    double done = 0.0;
    float max = 0.0f;
    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        const int j = y - r.y0;
        // These point at the source's first column, so the absolute columns from xs need sr.x0
        // taken off before they index a row.
        const unsigned short* above = source.ValuePointer(sr.x0, ys.before[j]);
        const unsigned short* row = source.ValuePointer(sr.x0, ys.centre[j]);
        const unsigned short* below = source.ValuePointer(sr.x0, ys.after[j]);
        float* d = destination.ValuePointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, ++d) {
            const int i = x - r.x0;
            const int px = xs.centre[i] - sr.x0;
            // A left neighbour of 8192 and a right one of 24576 give 0.75 - 0.25 = 0.5.
            const float dx =
                float(row[xs.after[i] - sr.x0]) * unit - float(row[xs.before[i] - sr.x0]) * unit;
            const float dy = float(below[px]) * unit - float(above[px]) * unit;
            float m = std::sqrt(dx * dx + dy * dy);
            if (weighted) {
                const float alpha = float(weighting.PixelPointer(wx[i], wy[j])[alphaIndex]);
                if constexpr (std::is_same_v<T, unsigned char>) {
                    m = m * alpha / 255.0f;
                } else {
                    m = (m * unit) * alpha;
                }
            }
            // Tested after the alpha weighting but before the clamp, so the result can pass 1: dx
            // = dy = 1 gives about 1.414 while 1 is stored.
            if (m > max)
                max = m;
            *d = m < 0.0f ? 0.0f : (m > 1.0f ? 1.0f : m);
        }
        done += r.Width();
        first.Update(done / area);
    }
    // The smallest luminance step is 1 / 32768, about 3e-5, so without alpha only a flat image
    // stops here.
    if (double(max) < 1e-7)
        return 0.0f;
    if (normalise)
        Normalise(destination, max, threshold, abort, second);
    return max;
}

template <typename T>
float ComputeColorGradient(const Image<T>& source, SingleChannelImage<float>& strength,
                           SingleChannelImage<float>& directionX,
                           SingleChannelImage<float>& directionY, bool normalise,
                           AbortTester& abort, ProgressUpdateSink& sink) {
    const Rect& r = strength.GetRect();
    const Rect& sr = source.GetRect();
    ProgressRange first(&sink, 0.0, 0.5), second(&sink, 0.5, 1.0);
    if (r.IsEmpty() || sr.IsEmpty())
        return 0.0f;
    const AxisMap xs(sr, r.x0, r.x1, false), ys(sr, r.y0, r.y1, true);
    const bool hasAlpha = source.format.hasAlpha;
    const int alphaIndex = source.format.AlphaIndex();
    const double area = double(r.Area());
    // One slot per row: a row belongs to one band, so no two threads write the same slot, and the
    // final maximum does not depend on how the rows were split.
    std::vector<float> rowMax(std::size_t(r.Height()), 0.0f);
    const auto rows = [&](int y0, int y1, ProgressUpdateSink* rowSink) {
        for (int y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            const int j = y - r.y0, py = ys.centre[j];
            float* s = strength.ValuePointer(r.x0, y);
            float max = 0.0f;
            for (int x = r.x0; x < r.x1; ++x, ++s) {
                const int i = x - r.x0, px = xs.centre[i];
                const Tensor t = ColorTensor(
                    source.PixelPointer(xs.before[i], py), source.PixelPointer(xs.after[i], py),
                    source.PixelPointer(px, ys.before[j]), source.PixelPointer(px, ys.after[j]));
                const float alpha =
                    hasAlpha ? float(source.PixelPointer(px, py)[alphaIndex]) : 0.0f;
                const Eigen e = Analyse(t, alpha, hasAlpha, UnitScale<T>());
                *s = e.strength;
                *directionX.ValuePointer(px, py) = NanAs(e.ex, 0.0f);
                *directionY.ValuePointer(px, py) = NanAs(e.ey, 0.0f);
                if (e.strength > max)
                    max = e.strength;
            }
            rowMax[std::size_t(j)] = max;
            if (rowSink)
                rowSink->Update(double(j + 1) * r.Width() / area);
        }
    };
    // The directions are written at the mirrored point: rows may share one only when the
    // strength rect passes the source's.
    if (r.IsInside(sr))
        ForRowsParallelWhenLarge(r, first, rows);
    else
        rows(r.y0, r.y1, &first);
    float max = 0.0f;
    for (float m : rowMax)
        max = std::max(max, m);
    if (double(max) < 1e-7)
        return 0.0f;
    if (normalise)
        Normalise(strength, max, 0.01f, abort, second);
    return max;
}

// Blurring the products, not the gradients, keeps both sides of a thin line: gradients 1 and -1
// average to 0, but their squares average to 1. The outputs double as working storage, so the
// caller must not read them until the call returns.
template <typename T>
void ComputeStructureTensor(const Image<T>& source, SingleChannelImage<float>& strength,
                            SingleChannelImage<float>& directionX,
                            SingleChannelImage<float>& directionY, float sigma, AbortTester& abort,
                            ProgressUpdateSink& sink) {
    const Rect& r = strength.GetRect();
    const Rect& sr = source.GetRect();
    ProgressRange first(&sink, 0.0, 0.5), second(&sink, 0.5, 1.0);
    if (r.IsEmpty() || sr.IsEmpty())
        return;
    const AxisMap xs(sr, r.x0, r.x1, false), ys(sr, r.y0, r.y1, true);
    const double area = double(r.Area());
    // The components are written at the mirrored point: rows may share one only when the
    // strength rect passes the source's.
    const bool parallel = r.IsInside(sr) && r.Area() >= kParallelArea;
    const auto tensorRows = [&](int y0, int y1, ProgressUpdateSink* rowSink) {
        for (int y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            const int j = y - r.y0, py = ys.centre[j];
            float* s = strength.ValuePointer(r.x0, y);
            for (int x = r.x0; x < r.x1; ++x, ++s) {
                const int i = x - r.x0, px = xs.centre[i];
                const Tensor t = ColorTensor(
                    source.PixelPointer(xs.before[i], py), source.PixelPointer(xs.after[i], py),
                    source.PixelPointer(px, ys.before[j]), source.PixelPointer(px, ys.after[j]));
                *directionX.ValuePointer(px, py) = t.a;
                *s = t.b;
                *directionY.ValuePointer(px, py) = t.c;
            }
            if (rowSink)
                rowSink->Update(double(j + 1) * r.Width() / area);
        }
    };
    if (parallel)
        ForRowsParallelWhenLarge(r, first, tensorRows);
    else
        tensorRows(r.y0, r.y1, &first);

    if (sigma != 0.0f) {
        SingleChannelImage<float>* components[3] = {&directionX, &strength, &directionY};
        if (parallel) {
            // The three images are distinct and each blur owns its buffers, so they can run
            // together. No sink is passed, so these blurs report no progress. ThrowOnResult keeps
            // the analysis from running on half-blurred data.
            ParallelFor(3, [&](int i) {
                ThrowOnResult(
                    GaussianBlurSingleChannel(*components[i], double(sigma), abort, true));
            });
        } else {
            for (SingleChannelImage<float>* component : components) {
                ThrowOnResult(GaussianBlurSingleChannel(*component, double(sigma), abort, true,
                                                        &sink, 0.0, 1.0));
            }
        }
    }

    const bool hasAlpha = source.format.hasAlpha;
    const int alphaIndex = source.format.AlphaIndex();
    // Works in place: Analyse gets the three components by value before they are overwritten with
    // strength and direction.
    const auto eigenRows = [&](int y0, int y1, ProgressUpdateSink* rowSink) {
        for (int y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            const int j = y - r.y0, py = ys.centre[j];
            float* s = strength.ValuePointer(r.x0, y);
            for (int x = r.x0; x < r.x1; ++x, ++s) {
                const int px = xs.centre[x - r.x0];
                float* dx = directionX.ValuePointer(px, py);
                float* dy = directionY.ValuePointer(px, py);
                const float alpha =
                    hasAlpha ? float(source.PixelPointer(px, py)[alphaIndex]) : 0.0f;
                // A NaN in Jxy gives strength 0 and the direction (1, 0); ComputeColorGradient
                // falls back to 0 for x instead.
                const Eigen e = Analyse({*dx, *s, *dy}, alpha, hasAlpha, UnitScale<T>());
                *s = e.strength;
                *dx = NanAs(e.ex, 1.0f);
                *dy = NanAs(e.ey, 0.0f);
            }
            if (rowSink)
                rowSink->Update(double(j + 1) * r.Width() / area);
        }
    };
    if (parallel)
        ForRowsParallelWhenLarge(r, second, eigenRows);
    else
        eigenRows(r.y0, r.y1, &second);
}

// The template bodies are in this source file, so other files can link only against the types
// listed here. In these two, T is the type of the weighting image; luminance stays 16-bit.
template float ComputeGradientMagnitude(const SingleChannelImage<unsigned short>&,
                                        SingleChannelImage<float>&, const Image<unsigned char>&,
                                        AbortTester&, ProgressUpdateSink&, float, bool);
template float ComputeGradientMagnitude(const SingleChannelImage<unsigned short>&,
                                        SingleChannelImage<float>&, const Image<unsigned short>&,
                                        AbortTester&, ProgressUpdateSink&, float, bool);
template float ComputeColorGradient(const Image<unsigned char>&, SingleChannelImage<float>&,
                                    SingleChannelImage<float>&, SingleChannelImage<float>&, bool,
                                    AbortTester&, ProgressUpdateSink&);
template float ComputeColorGradient(const Image<unsigned short>&, SingleChannelImage<float>&,
                                    SingleChannelImage<float>&, SingleChannelImage<float>&, bool,
                                    AbortTester&, ProgressUpdateSink&);
template void ComputeStructureTensor(const Image<unsigned char>&, SingleChannelImage<float>&,
                                     SingleChannelImage<float>&, SingleChannelImage<float>&, float,
                                     AbortTester&, ProgressUpdateSink&);
template void ComputeStructureTensor(const Image<unsigned short>&, SingleChannelImage<float>&,
                                     SingleChannelImage<float>&, SingleChannelImage<float>&, float,
                                     AbortTester&, ProgressUpdateSink&);

}  // namespace pigmora
