#include "imageops/GaussianBlur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "image/ParallelFor.h"
#include "image/RenderException.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PIGMORA_GAUSSIAN_AVX2 1
#endif

namespace pigmora {
namespace {

// A border past this (sigma above about 700000 pixels) would need more than 1 GiB of line
// buffers: it is refused as an allocation failure, and an infinite sigma cannot overflow the
// int arithmetic on the way there.
constexpr double kMaxBorder = double(1 << 22);

template <typename T>
std::vector<T> AllocateBuffer(std::size_t n) {
    try {
        return std::vector<T>(n);
    } catch (const std::bad_alloc&) {
        throw BadAllocation();
    } catch (const std::length_error&) {
        throw BadAllocation();
    }
}

template <typename T>
T FromDouble(double filtered) {
    if constexpr (std::is_floating_point_v<T>) {
        return T(filtered);
    } else {
        constexpr double kMax = sizeof(T) == 1 ? 255.0 : 32768.0;
        double v = filtered + 0.5;
        if (v < 0.0)
            v = 0.0;
        else if (v > kMax)
            v = kMax;
        return T(v);
    }
}

struct RecursiveCoefficients {
    double b0, b1, b2, b3, B;
    int border;
};

RecursiveCoefficients CoefficientsFor(double sigma, bool extendEdges) {
    const double q = sigma >= 2.5 ? 0.98711 * sigma - 0.9633
                                  : 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * sigma);
    RecursiveCoefficients c;
    c.b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    c.b1 = 2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q;
    c.b2 = -(1.4281 * q * q + 1.26661 * q * q * q);
    c.b3 = 0.422205 * q * q * q;
    c.B = 1 - (c.b1 + c.b2 + c.b3) / c.b0;
    const double t = extendEdges ? std::floor(6 * sigma + 0.5) : std::floor(3 * sigma + 0.5);
    if (!(t <= kMaxBorder))
        throw BadAllocation();
    c.border = extendEdges ? std::max(10, int(t)) : std::max(3, int(t));
    return c;
}

// Lines filtered side by side: the recursion is a chain of dependent divisions, so
// independent lines in the lanes of vectors keep the processor busy. Each line still gets
// exactly the operations of the filter on its own, in the same order.
constexpr int kLanes = 16;

// One line of `length` elements `step` apart, filtered forward through fwd and backward
// through bwd (each length + 2 borders long): the filter as written, for the lines a group of
// kLanes leaves over.
template <typename T>
void FilterLine(T* first, std::ptrdiff_t step, int length, const RecursiveCoefficients& c,
                bool extendEdges, double* fwd, double* bwd) {
    const int t = c.border;
    const int n = length + 2 * t;
    const double lead = extendEdges ? double(first[0]) : 0.0;
    const double trail = extendEdges ? double(first[std::ptrdiff_t(length - 1) * step]) : 0.0;
    for (int k = 0; k < t; ++k)
        fwd[k] = lead;
    const T* p = first;
    for (int i = 0; i < length; ++i, p += step)
        fwd[t + i] = double(*p);
    for (int k = t + length; k < n; ++k)
        fwd[k] = trail;

    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, b3 = c.b3, B = c.B;
    for (int k = t; k < n; ++k)
        fwd[k] = B * fwd[k] + (b1 * fwd[k - 1] + b2 * fwd[k - 2] + b3 * fwd[k - 3]) / b0;
    for (int k = n - 3; k < n; ++k)
        bwd[k] = fwd[k];
    for (int k = n - 4; k >= t; --k)
        bwd[k] = B * fwd[k] + (b1 * bwd[k + 1] + b2 * bwd[k + 2] + b3 * bwd[k + 3]) / b0;

    T* q = first;
    for (int i = 0; i < length; ++i, q += step)
        *q = FromDouble<T>(bwd[t + i]);
}

// Two doubles (SSE2, every x86-64) or four (AVX2) per vector. Lane by lane these are the plain
// double operations, and the build contracts no multiply-add, so both give the bits of
// FilterLine.
typedef double Double2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef int Int2 __attribute__((vector_size(8)));
typedef int Int4 __attribute__((vector_size(16)));

template <typename V>
struct IntsOf;
template <>
struct IntsOf<Double2> {
    typedef Int2 type;
};
template <>
struct IntsOf<Double4> {
    typedef Int4 type;
};

// FilterLine on kLanes lines `laneStep` apart, in the lanes of vectors of V: the three results
// before each step stay in registers instead of going through the buffer, the lines are read
// as the forward pass reaches them and written as the backward pass leaves them, and fwd (of
// kLanes times the length of FilterLine's) holds the forward results alone.
template <typename V, typename T>
[[gnu::always_inline]] inline void FilterLaneVectors(T* first, std::ptrdiff_t laneStep,
                                                     std::ptrdiff_t step, int length,
                                                     const RecursiveCoefficients& c,
                                                     bool extendEdges, double* fwd) {
    constexpr int L = int(sizeof(V) / sizeof(double));
    constexpr int J = kLanes / L;
    typedef typename IntsOf<V>::type I;
    const int t = c.border;
    const int n = length + 2 * t;
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, b3 = c.b3, B = c.B;
    // Whole numbers convert exactly, as vectors of 32-bit integers or one by one.
    const auto read = [laneStep](const T* p, V* x) {
#pragma GCC unroll 8
        for (int j = 0; j < J; ++j) {
            if constexpr (std::is_floating_point_v<T>) {
#pragma GCC unroll 4
                for (int i = 0; i < L; ++i)
                    x[j][i] = double(p[(j * L + i) * laneStep]);
            } else {
                I v;
#pragma GCC unroll 4
                for (int i = 0; i < L; ++i)
                    v[i] = int(p[(j * L + i) * laneStep]);
                x[j] = __builtin_convertvector(v, V);
            }
        }
    };
    V trail[J], p1[J], p2[J], p3[J];
    read(first, p1);
    read(first + std::ptrdiff_t(length - 1) * step, trail);
    const V zero = V{} * 0.0;
#pragma GCC unroll 8
    for (int j = 0; j < J; ++j) {
        if (!extendEdges) {
            p1[j] = zero;
            trail[j] = zero;
        }
        p2[j] = p1[j];
        p3[j] = p1[j];
    }
    // One step of either pass: r = B x + (b1 p1 + b2 p2 + b3 p3) / b0, then the history moves.
    const auto recurse = [&](const V* x, V* r) {
#pragma GCC unroll 8
        for (int j = 0; j < J; ++j) {
            r[j] = B * x[j] + (b1 * p1[j] + b2 * p2[j] + b3 * p3[j]) / b0;
            p3[j] = p2[j];
            p2[j] = p1[j];
            p1[j] = r[j];
        }
    };
    const auto keep = [](double* at, const V* r) {
#pragma GCC unroll 8
        for (int j = 0; j < J; ++j)
            std::memcpy(at + j * L, &r[j], sizeof(V));
    };
    const auto load = [](const double* at, V* r) {
#pragma GCC unroll 8
        for (int j = 0; j < J; ++j)
            std::memcpy(&r[j], at + j * L, sizeof(V));
    };
    const T* p = first;
    for (int k = t; k < t + length; ++k, p += step) {
        V x[J], r[J];
        read(p, x);
        recurse(x, r);
        keep(fwd + std::ptrdiff_t(k) * kLanes, r);
    }
    for (int k = t + length; k < n; ++k) {
        V r[J];
        recurse(trail, r);
        keep(fwd + std::ptrdiff_t(k) * kLanes, r);
    }

    load(fwd + std::ptrdiff_t(n - 3) * kLanes, p1);
    load(fwd + std::ptrdiff_t(n - 2) * kLanes, p2);
    load(fwd + std::ptrdiff_t(n - 1) * kLanes, p3);
    int k = n - 4;
    for (; k >= t + length; --k) {
        V f[J], r[J];
        load(fwd + std::ptrdiff_t(k) * kLanes, f);
        recurse(f, r);
    }
    T* q = first + std::ptrdiff_t(length - 1) * step;
    for (; k >= t; --k, q -= step) {
        V f[J], r[J];
        load(fwd + std::ptrdiff_t(k) * kLanes, f);
        recurse(f, r);
#pragma GCC unroll 8
        for (int j = 0; j < J; ++j) {
            if constexpr (std::is_floating_point_v<T>) {
#pragma GCC unroll 4
                for (int i = 0; i < L; ++i)
                    q[(j * L + i) * laneStep] = T(r[j][i]);
            } else {
                // FromDouble's rounding, clamping and truncation, lane by lane.
                constexpr double kMax = sizeof(T) == 1 ? 255.0 : 32768.0;
                V v = r[j] + 0.5;
                v = v < zero ? zero : v;
                v = v > kMax ? zero + kMax : v;
                const I whole = __builtin_convertvector(v, I);
#pragma GCC unroll 4
                for (int i = 0; i < L; ++i)
                    q[(j * L + i) * laneStep] = T(whole[i]);
            }
        }
    }
}

template <typename T>
void FilterLanesSse2(T* first, std::ptrdiff_t laneStep, std::ptrdiff_t step, int length,
                     const RecursiveCoefficients& c, bool extendEdges, double* fwd) {
    FilterLaneVectors<Double2>(first, laneStep, step, length, c, extendEdges, fwd);
}

#ifdef PIGMORA_GAUSSIAN_AVX2
template <typename T>
[[gnu::target("avx2")]] void FilterLanesAvx2(T* first, std::ptrdiff_t laneStep, std::ptrdiff_t step,
                                             int length, const RecursiveCoefficients& c,
                                             bool extendEdges, double* fwd) {
    FilterLaneVectors<Double4>(first, laneStep, step, length, c, extendEdges, fwd);
}
#endif

// The loop that filters kLanes lines at a time.
template <typename T>
using LaneFilter = void (*)(T*, std::ptrdiff_t, std::ptrdiff_t, int, const RecursiveCoefficients&,
                            bool, double*);

template <typename T>
LaneFilter<T> LaneFilterFor(GaussianBlurKernel kernel) {
#ifdef PIGMORA_GAUSSIAN_AVX2
    if (kernel == GaussianBlurKernel::Avx2 && GaussianBlurKernelSupported(kernel))
        return FilterLanesAvx2<T>;
#endif
    (void)kernel;
    return FilterLanesSse2<T>;
}

// `lines` lines from `origin`, reporting progress from start to end and testing for an abort
// before each line. An abort inside a group still finishes the lines before it, so the image
// is left as a line-by-line pass would leave it.
template <typename T>
void FilterPass(T* origin, std::ptrdiff_t laneStep, std::ptrdiff_t step, int lines, int length,
                const RecursiveCoefficients& c, bool extendEdges, LaneFilter<T> lanes, double* fwd,
                double* bwd, AbortTester& abort, ProgressUpdateSink* sink, double start,
                double end) {
    auto single = [&](int line) {
        FilterLine(origin + line * laneStep, step, length, c, extendEdges, fwd, bwd);
    };
    for (int g = 0; g < lines; g += kLanes) {
        const int count = std::min(kLanes, lines - g);
        for (int i = 0; i < count; ++i) {
            if (sink)
                sink->Update(start + (double(g + i) / lines) * (end - start));
            try {
                abort.ThrowIfAborted();
            } catch (...) {
                for (int j = 0; j < i; ++j)
                    single(g + j);
                throw;
            }
        }
        if (count == kLanes) {
            lanes(origin + g * laneStep, laneStep, step, length, c, extendEdges, fwd);
        } else {
            for (int j = 0; j < count; ++j)
                single(g + j);
        }
    }
}

// One channel plane: all rows, then all columns. Progress runs from start to end, split at
// the middle between the two passes.
template <typename T>
void RecursivePlane(T* origin, std::ptrdiff_t xStep, std::ptrdiff_t yStep, int width, int height,
                    const RecursiveCoefficients& c, bool extendEdges, LaneFilter<T> lanes,
                    double* fwd, double* bwd, AbortTester& abort, ProgressUpdateSink* sink,
                    double start, double end) {
    const double mid = (start + end) / 2;
    FilterPass(origin, yStep, xStep, height, width, c, extendEdges, lanes, fwd, bwd, abort, sink,
               start, mid);
    FilterPass(origin, xStep, yStep, width, height, c, extendEdges, lanes, fwd, bwd, abort, sink,
               mid, end);
}

// Left unset: every pass writes each element of a line before it reads it, and zeroing the
// buffers of each chunk of lines of a cell's many small blurs costs more than the filtering.
struct LineBuffers {
    std::unique_ptr<double[]> fwd;
    std::unique_ptr<double[]> bwd;

    LineBuffers(int width, int height, int border) {
        const std::size_t n = std::size_t(std::max(width, height)) + 2 * std::size_t(border);
        try {
            fwd.reset(new double[n * kLanes]);
            bwd.reset(new double[n]);
        } catch (const std::bad_alloc&) {
            throw BadAllocation();
        }
    }
};

// `planes` interleaved planes (plane k's first sample at origin + k), every line of each
// filtered on its own, side by side: first the rows of all planes, then the columns, each chunk
// with buffers of its own and in the groups of lines one plane's pass would make, so the bytes
// are those of RecursivePlane. No progress; the abort test comes before every line.
template <typename T>
void RecursivePlanesInParallel(T* origin, int planes, std::ptrdiff_t xStep, std::ptrdiff_t yStep,
                               int width, int height, const RecursiveCoefficients& c,
                               bool extendEdges, LaneFilter<T> lanes, AbortTester& abort) {
    const auto pass = [&](int lines, int length, std::ptrdiff_t laneStep, std::ptrdiff_t step) {
        const int groups = (lines + kLanes - 1) / kLanes;
        const int total = planes * groups;
        ParallelForRange(0, total, std::max(1, total / 32), nullptr, [&](int first, int last) {
            LineBuffers own(width, height, c.border);
            for (int k = first; k < last;) {
                const int plane = k / groups, g0 = k % groups;
                const int g1 = std::min(groups, g0 + (last - k));
                const int line0 = g0 * kLanes, line1 = std::min(lines, g1 * kLanes);
                FilterPass(origin + plane + std::ptrdiff_t(line0) * laneStep, laneStep, step,
                           line1 - line0, length, c, extendEdges, lanes, own.fwd.get(),
                           own.bwd.get(), abort, nullptr, 0.0, 1.0);
                k += g1 - g0;
            }
        });
    };
    pass(height, width, yStep, xStep);
    pass(width, height, xStep, yStep);
}

// Coordinate p mirrored into lo .. hi - 1 with period 2n - 1: lo - 1 reads lo, hi reads hi - 2.
int MirrorCoordinate(int p, int lo, int hi) {
    const int n = hi - lo;
    int m = lo + PositiveModulo(p - lo, 2 * n - 1);
    if (m >= hi)
        m = 2 * hi - m - 2;
    return m;
}

// The 25 normalised weights, row by row (dy outer, dx inner).
void KernelWeights(const GaussianKernel& kernel, double (&w)[25]) {
    double sum = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const double v = std::exp(-double(dx * dx + dy * dy) * kernel.inverse);
            w[(dy + 2) * 5 + dx + 2] = v;
            sum += v;
        }
    }
    for (double& v : w)
        v /= sum;
}

// A copy of every channel of the image over its rect grown by 2, mirrored or zero-padded;
// `channels` elements per pixel, rows of width + 4 pixels. Every row is its own, so a large
// image is copied in bands of rows on all threads.
template <typename T>
std::vector<T> ExpandedCopy(const Image<T>& image, int channels, bool extendEdges, bool parallel) {
    const Rect& r = image.GetRect();
    const int ew = r.Width() + 4;
    const int eh = r.Height() + 4;
    std::vector<T> e = AllocateBuffer<T>(std::size_t(ew) * std::size_t(eh) * channels);
    const auto rows = [&](int ey0, int ey1) {
        for (int ey = ey0; ey < ey1; ++ey) {
            const int y = r.y0 - 2 + ey;
            const bool rowInside = y >= r.y0 && y < r.y1;
            const int sy = extendEdges ? MirrorCoordinate(y, r.y0, r.y1) : y;
            T* out = e.data() + std::size_t(ey) * ew * channels;
            for (int ex = 0; ex < ew; ++ex, out += channels) {
                const int x = r.x0 - 2 + ex;
                if (!extendEdges && (!rowInside || x < r.x0 || x >= r.x1))
                    continue;  // stays zero
                const int sx = extendEdges ? MirrorCoordinate(x, r.x0, r.x1) : x;
                const T* in = image.PixelPointer(sx, sy);
                for (int c = 0; c < channels; ++c)
                    out[c] = in[c];
            }
        }
    };
    if (parallel)
        ParallelForRange(0, eh, 16, nullptr, rows);
    else
        rows(0, eh);
    return e;
}

template <typename T>
T Convolve(const double (&w)[25], const T* centre, std::ptrdiff_t pixel, std::ptrdiff_t row) {
    double sum = 0;
    const T* p = centre - 2 * row - 2 * pixel;
    for (int dy = 0; dy < 5; ++dy, p += row) {
        const T* q = p;
        for (int dx = 0; dx < 5; ++dx, q += pixel)
            sum += w[dy * 5 + dx] * double(*q);
    }
    return T(sum);  // truncation: positive weights summing to 1 cannot leave the range
}

// The direct 5x5 path over the image's pixels; `colour` lists the element positions that
// are convolved, `alpha` is the alpha position or -1.
template <typename T>
KVResult DirectBlur(const GaussianKernel& kernel, Image<T>& image, int channels, const int* colour,
                    int colourCount, int alpha, AbortTester& abort, bool extendEdges,
                    ProgressUpdateSink* sink, double start, double end) {
    const Rect& r = image.GetRect();
    if (r.IsEmpty())
        return KVResult::Success;
    // Every pixel reads only the copy: a large image is convolved in bands of rows on all
    // threads, its progress coming once, at the end, as the recursive path's does.
    const bool parallel = r.Area() >= kParallelArea;
    const std::vector<T> e = ExpandedCopy(image, channels, extendEdges, parallel);
    double w[25];
    KernelWeights(kernel, w);
    const int width = r.Width();
    const int height = r.Height();
    const std::ptrdiff_t erow = std::ptrdiff_t(width + 4) * channels;
    const auto blur = [&](int x, int y) {
        T* px = image.PixelPointer(r.x0 + x, r.y0 + y);
        if (alpha >= 0 && px[alpha] == T(0))
            return;
        const T* centre = e.data() + (y + 2) * erow + std::ptrdiff_t(x + 2) * channels;
        for (int i = 0; i < colourCount; ++i)
            px[colour[i]] = Convolve(w, centre + colour[i], channels, erow);
    };
    if (parallel) {
        std::atomic<bool> cancelled{false};
        ParallelForRange(0, height, 16, nullptr, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                if (abort.IsAborted()) {
                    cancelled = true;
                    return;
                }
                for (int x = 0; x < width; ++x)
                    blur(x, y);
            }
        });
        if (cancelled)
            return KVResult::Cancelled;
        if (sink)
            sink->Update(end);
        return KVResult::Success;
    }
    const double total = double(width) * double(height);
    for (int x = 0; x < width; ++x) {
        if (abort.IsAborted())
            return KVResult::Cancelled;
        for (int y = 0; y < height; ++y)
            blur(x, y);
        if (sink)
            sink->Update(start + (double(x + 1) * height / total) * (end - start));
    }
    return KVResult::Success;
}

}  // namespace

GaussianKernel GaussianKernel::ForSigma(double sigma) {
    GaussianKernel k;
    k.sigma = sigma;
    k.radius = 2;
    k.size = 5;
    k.count = 25;
    k.inverse = 1 / (2 * sigma * sigma);
    return k;
}

template <typename T>
KVResult GaussianBlurSingleChannelDirect(const GaussianKernel& kernel, SingleChannelImage<T>& image,
                                         AbortTester& abort, bool extendEdges,
                                         ProgressUpdateSink* sink, double progressStart,
                                         double progressEnd) {
    const int colour[1] = {0};
    return DirectBlur<T>(kernel, image, 1, colour, 1, -1, abort, extendEdges, sink, progressStart,
                         progressEnd);
}

template <typename T>
KVResult GaussianBlurImageDirect(const GaussianKernel& kernel, Image<T>& image, AbortTester& abort,
                                 bool extendEdges, ProgressUpdateSink* sink, double progressStart,
                                 double progressEnd) {
    const PixelFormat& f = image.format;
    int colour[8];
    const int colourCount = std::min(f.colorChannels, 8);
    for (int i = 0; i < colourCount; ++i)
        colour[i] = f.ColorIndex(i);
    const int alpha = f.hasAlpha ? f.AlphaIndex() : -1;
    return DirectBlur<T>(kernel, image, f.totalChannels, colour, colourCount, alpha, abort,
                         extendEdges, sink, progressStart, progressEnd);
}

bool GaussianBlurKernelSupported(GaussianBlurKernel kernel) {
#ifdef PIGMORA_GAUSSIAN_AVX2
    if (kernel == GaussianBlurKernel::Avx2)
        return __builtin_cpu_supports("avx2");
#endif
    return kernel == GaussianBlurKernel::Sse2;
}

template <typename T>
KVResult GaussianBlurSingleChannel(SingleChannelImage<T>& image, double sigma, AbortTester& abort,
                                   bool extendEdges, ProgressUpdateSink* sink, double progressStart,
                                   double progressEnd) {
    return GaussianBlurSingleChannel(image, sigma, abort, extendEdges, GaussianBlurKernel::Avx2,
                                     sink, progressStart, progressEnd);
}

template <typename T>
KVResult GaussianBlurSingleChannel(SingleChannelImage<T>& image, double sigma, AbortTester& abort,
                                   bool extendEdges, GaussianBlurKernel kernel,
                                   ProgressUpdateSink* sink, double progressStart,
                                   double progressEnd) {
    if (!(sigma >= 0.01))  // also NaN
        return KVResult::Success;
    if (sigma < 0.5)
        return GaussianBlurSingleChannelDirect(GaussianKernel::ForSigma(sigma), image, abort,
                                               extendEdges, sink, progressStart, progressEnd);
    const int width = image.Width();
    const int height = image.Height();
    if (width < 4 || height < 4)
        return KVResult::Success;
    const RecursiveCoefficients c = CoefficientsFor(sigma, extendEdges);
    const LaneFilter<T> lanes = LaneFilterFor<T>(kernel);
    if (std::int64_t(width) * height >= kParallelArea) {
        RecursivePlanesInParallel(image.Data(), 1, image.pixelStep, image.rowStep, width, height, c,
                                  extendEdges, lanes, abort);
        if (sink)
            sink->Update(progressEnd);
        return KVResult::Success;
    }
    LineBuffers buffers(width, height, c.border);
    RecursivePlane(image.Data(), image.pixelStep, image.rowStep, width, height, c, extendEdges,
                   lanes, buffers.fwd.get(), buffers.bwd.get(), abort, sink, progressStart,
                   progressEnd);
    return KVResult::Success;
}

template <typename T>
KVResult GaussianBlurImage(Image<T>& image, double sigma, AbortTester& abort, bool extendEdges,
                           ProgressUpdateSink* sink, double progressStart, double progressEnd) {
    return GaussianBlurImage(image, sigma, abort, extendEdges, GaussianBlurKernel::Avx2, sink,
                             progressStart, progressEnd);
}

template <typename T>
KVResult GaussianBlurImage(Image<T>& image, double sigma, AbortTester& abort, bool extendEdges,
                           GaussianBlurKernel kernel, ProgressUpdateSink* sink,
                           double progressStart, double progressEnd) {
    if (!(sigma >= 0.01))
        return KVResult::Success;
    if (sigma < 0.5)
        return GaussianBlurImageDirect(GaussianKernel::ForSigma(sigma), image, abort, extendEdges,
                                       sink, progressStart, progressEnd);
    const int width = image.Width();
    const int height = image.Height();
    if (width < 4 || height < 4)
        return KVResult::Success;
    const RecursiveCoefficients c = CoefficientsFor(sigma, extendEdges);
    const int n = image.format.totalChannels;
    const LaneFilter<T> lanes = LaneFilterFor<T>(kernel);
    // Small images keep the plane-by-plane order that their progress and abort points follow;
    // large ones are filtered on all threads, their progress coming once, at the end.
    if (std::int64_t(width) * height >= kParallelArea) {
        RecursivePlanesInParallel(image.Data(), n, image.pixelStep, image.rowStep, width, height, c,
                                  extendEdges, lanes, abort);
        if (sink)
            sink->Update(progressEnd);
        return KVResult::Success;
    }
    LineBuffers buffers(width, height, c.border);
    const double span = progressEnd - progressStart;
    for (int ch = 0; ch < n; ++ch) {
        RecursivePlane(image.Data() + ch, image.pixelStep, image.rowStep, width, height, c,
                       extendEdges, lanes, buffers.fwd.get(), buffers.bwd.get(), abort, sink,
                       progressStart + (double(ch) / n) * span,
                       progressStart + (double(ch + 1) / n) * span);
    }
    return KVResult::Success;
}

template KVResult GaussianBlurSingleChannel<unsigned char>(SingleChannelImage<unsigned char>&,
                                                           double, AbortTester&, bool,
                                                           GaussianBlurKernel, ProgressUpdateSink*,
                                                           double, double);
template KVResult GaussianBlurSingleChannel<unsigned char>(SingleChannelImage<unsigned char>&,
                                                           double, AbortTester&, bool,
                                                           ProgressUpdateSink*, double, double);
template KVResult GaussianBlurSingleChannelDirect<unsigned char>(const GaussianKernel&,
                                                                 SingleChannelImage<unsigned char>&,
                                                                 AbortTester&, bool,
                                                                 ProgressUpdateSink*, double,
                                                                 double);
template KVResult GaussianBlurSingleChannel<unsigned short>(SingleChannelImage<unsigned short>&,
                                                            double, AbortTester&, bool,
                                                            GaussianBlurKernel, ProgressUpdateSink*,
                                                            double, double);
template KVResult GaussianBlurSingleChannel<unsigned short>(SingleChannelImage<unsigned short>&,
                                                            double, AbortTester&, bool,
                                                            ProgressUpdateSink*, double, double);
template KVResult GaussianBlurSingleChannelDirect<unsigned short>(
    const GaussianKernel&, SingleChannelImage<unsigned short>&, AbortTester&, bool,
    ProgressUpdateSink*, double, double);
template KVResult GaussianBlurSingleChannel<float>(SingleChannelImage<float>&, double, AbortTester&,
                                                   bool, GaussianBlurKernel, ProgressUpdateSink*,
                                                   double, double);
template KVResult GaussianBlurSingleChannel<float>(SingleChannelImage<float>&, double, AbortTester&,
                                                   bool, ProgressUpdateSink*, double, double);
template KVResult GaussianBlurSingleChannelDirect<float>(const GaussianKernel&,
                                                         SingleChannelImage<float>&, AbortTester&,
                                                         bool, ProgressUpdateSink*, double, double);

template KVResult GaussianBlurImage<unsigned char>(Image<unsigned char>&, double, AbortTester&,
                                                   bool, GaussianBlurKernel, ProgressUpdateSink*,
                                                   double, double);
template KVResult GaussianBlurImage<unsigned char>(Image<unsigned char>&, double, AbortTester&,
                                                   bool, ProgressUpdateSink*, double, double);
template KVResult GaussianBlurImage<unsigned short>(Image<unsigned short>&, double, AbortTester&,
                                                    bool, GaussianBlurKernel, ProgressUpdateSink*,
                                                    double, double);
template KVResult GaussianBlurImage<unsigned short>(Image<unsigned short>&, double, AbortTester&,
                                                    bool, ProgressUpdateSink*, double, double);
template KVResult GaussianBlurImageDirect<unsigned char>(const GaussianKernel&,
                                                         Image<unsigned char>&, AbortTester&, bool,
                                                         ProgressUpdateSink*, double, double);
template KVResult GaussianBlurImageDirect<unsigned short>(const GaussianKernel&,
                                                          Image<unsigned short>&, AbortTester&,
                                                          bool, ProgressUpdateSink*, double,
                                                          double);

}  // namespace pigmora
