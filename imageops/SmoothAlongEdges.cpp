#include "imageops/SmoothAlongEdges.h"

#include <cmath>

#include "image/ParallelFor.h"

namespace pigmora {
namespace {

// The channel maximum times sqrt 2, as single-precision constants.
template <typename T>
constexpr float kStrengthDivisor = sizeof(T) == 1 ? 360.62445f : 46340.95f;

template <typename T>
double Sample(const SingleChannelImage<T>& image, double sx, double sy) {
    const double fi = std::floor(sx);
    const double fj = std::floor(sy);
    const double fx = sx - fi;
    const double fy = sy - fj;
    const int i = int(fi);
    const int j = int(fj);
    const Rect& r = image.GetRect();
    double a, b, c, d;
    if (i >= r.x0 && j >= r.y0 && i + 1 < r.x1 && j + 1 < r.y1) {
        const T* p = image.ValuePointer(i, j);
        a = p[0];
        b = p[image.rowStep];
        c = p[1];
        d = p[image.rowStep + 1];
    } else {
        a = image.ValueAt(i, j);
        b = image.ValueAt(i, j + 1);
        c = image.ValueAt(i + 1, j);
        d = image.ValueAt(i + 1, j + 1);
    }
    if (a == b && a == c && a == d)
        return a;
    return std::trunc((a * (1 - fy) + b * fy) * (1 - fx) + (c * (1 - fy) + d * fy) * fx);
}

// Smooths the pixel at p, (x, y) of `image`, into `out` unless its strength is below
// threshold (false, out untouched). inner: its four neighbours lie inside the rect; else the
// direction (gx, gy) is the one given.
template <typename T>
bool SmoothPixel(const SingleChannelImage<T>& image, const T* p, int x, int y, bool inner,
                 double threshold, double& gx, double& gy, T& out) {
    float m = 0.0f;
    if (inner) {
        const std::ptrdiff_t row = image.rowStep;
        gx = double(p[1]) - double(p[-1]);
        gy = double(p[row]) - double(p[-row]);
        if (gx == 0.0 && gy == 0.0) {
            // Strength 0 and the direction (1, 0): both samples fall whole on the pixels above
            // and below, which are equal.
            if (!(0.0 >= threshold))
                return false;
            gx = 1;
            gy = 0;
            const double s = double(p[-row]);
            out = T(std::trunc((s + double(*p) + s) / 3));
            return true;
        }
        const float fx = float(gx);
        const float fy = float(gy);
        m = std::sqrt(fx * fx + fy * fy) / kStrengthDivisor<T>;
        m = m < 0.0f ? 0.0f : (m > 1.0f ? 1.0f : m);
    }
    if (!(m >= threshold))
        return false;
    const double g = std::sqrt(gx * gx + gy * gy);
    if (g >= 1e-10) {
        gx = gx / g;
        gy = gy / g;
    } else {
        gx = 1;
        gy = 0;
    }
    const double s1 = Sample(image, x + gy, y - gx);
    const double s2 = Sample(image, x - gy, y + gx);
    out = T(std::trunc((s1 + double(*p) + s2) / 3));
    return true;
}

}  // namespace

template <typename T>
void SmoothAlongEdges(SingleChannelImage<T>& image, double threshold, AbortTester& abort,
                      ProgressUpdateSink* sink) {
    const Rect& r = image.GetRect();
    if (r.IsEmpty())
        return;
    const double total = double(r.Area());
    double gx = 0, gy = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        const bool innerRow = y > r.y0 && y < r.y1 - 1;
        T* p = image.ValuePointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, ++p)
            SmoothPixel(image, p, x, y, innerRow && x > r.x0 && x < r.x1 - 1, threshold, gx, gy,
                        *p);
        if (sink)
            sink->Update(double(std::int64_t(y - r.y0 + 1) * r.Width()) / total);
    }
}

template <typename T>
void SmoothAlongEdges(const SingleChannelImage<T>& from, SingleChannelImage<T>& to,
                      const Rect& rect, double threshold, AbortTester& abort,
                      ProgressUpdateSink* sink) {
    const Rect& r = from.GetRect();
    const Rect w = rect.Intersected(r).Intersected(to.GetRect());
    if (w.IsEmpty())
        return;
    // Reading one image and writing another, every row stands alone: bands of rows go to the
    // threads other cells of the stage have released. (The in-place form above reads pixels it
    // has already smoothed, so its order is part of its result and it stays one pass.)
    ProgressRange none;
    ProgressUpdateSink& rows = sink ? *sink : none;
    ForRowsParallelWhenLarge(w, rows, [&](int y0, int y1, ProgressUpdateSink* rowSink) {
        for (int y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            const bool innerRow = y > r.y0 && y < r.y1 - 1;
            const T* p = from.ValuePointer(w.x0, y);
            T* out = to.ValuePointer(w.x0, y);
            for (int x = w.x0; x < w.x1; ++x, ++p, ++out) {
                double gx = 0, gy = 0;
                if (!SmoothPixel(from, p, x, y, innerRow && x > r.x0 && x < r.x1 - 1, threshold, gx,
                                 gy, *out))
                    *out = *p;
            }
            if (rowSink)
                rowSink->Update(double(y + 1 - w.y0) / double(w.Height()));
        }
    });
}

template void SmoothAlongEdges<unsigned char>(const SingleChannelImage<unsigned char>&,
                                              SingleChannelImage<unsigned char>&, const Rect&,
                                              double, AbortTester&, ProgressUpdateSink*);
template void SmoothAlongEdges<unsigned short>(const SingleChannelImage<unsigned short>&,
                                               SingleChannelImage<unsigned short>&, const Rect&,
                                               double, AbortTester&, ProgressUpdateSink*);
template void SmoothAlongEdges<unsigned char>(SingleChannelImage<unsigned char>&, double,
                                              AbortTester&, ProgressUpdateSink*);
template void SmoothAlongEdges<unsigned short>(SingleChannelImage<unsigned short>&, double,
                                               AbortTester&, ProgressUpdateSink*);

}  // namespace pigmora
