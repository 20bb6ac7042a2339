/*
 * Turns gradient magnitudes into thin edges in three steps: suppression of pixels that are not a
 * peak across the edge, choice of the two thresholds, and hysteresis. Both public functions only
 * wrap their gradient source in a lambda and call Run, whose FromIntensity flag also selects how
 * ties are treated. Suppression writes the surviving magnitudes as bytes into the edge image and
 * counts all inner magnitudes in a histogram. The thresholds depend on the complete histogram, and
 * hysteresis then edits the same edge image in place.
 */
#include "imageops/EdgeDetector.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "image/ParallelFor.h"
#include "imageops/EdgeHysteresis.h"

namespace pigmora {
namespace {

constexpr int kBins = 1024;

float Lerp(float a, float b, float t) {
    return a + t * (b - a);
}

// The smaller of two non-negative values over the larger, 0 when the larger is 0.
float Ratio(float small, float large) {
    if (large == 0.0f)
        return 0.0f;
    const float t = small / large;
    // Written as a negation so that NaN also ends up as 0.
    if (!(t > 0.0f))
        return 0.0f;
    return t > 1.0f ? 1.0f : t;
}

// Magnitudes outside 0..1 would name a bin outside the histogram; NaN counts as 0.
int HistogramBin(float m) {
    const float b = m * 1023.0f;
    if (!(b > 0.0f))
        return 0;
    // Checked before the conversion, as casting an out-of-range float to int is undefined. Inside
    // the range the value truncates: 0.5 gives 511.5 and so bin 511.
    if (b >= 1023.0f)
        return kBins - 1;
    return int(b);
}

}  // namespace

EdgeDetector::EdgeDetector() = default;

EdgeDetector::~EdgeDetector() = default;

void EdgeDetector::Detect(SingleChannelImage<unsigned char>& edges,
                          const SingleChannelImage<float>& magnitude,
                          const SingleChannelImage<float>& gradientX,
                          const SingleChannelImage<float>& gradientY, float fraction,
                          bool percentile, AbortTester& abort, ProgressUpdateSink& sink) {
    auto gradient = [&](int x, int y) {
        return std::array<float, 2>{*gradientX.ValuePointer(x, y), *gradientY.ValuePointer(x, y)};
    };
    Run<false>(edges, magnitude, gradient, fraction, percentile, abort, sink);
}

void EdgeDetector::DetectFromIntensity(SingleChannelImage<unsigned char>& edges,
                                       const SingleChannelImage<float>& magnitude,
                                       const SingleChannelImage<unsigned short>& intensity,
                                       float fraction, bool percentile, AbortTester& abort,
                                       ProgressUpdateSink& sink) {
    auto gradient = [&](int x, int y) {
        // The differences are not halved, since Run uses only their signs and their ratio. They
        // read one pixel to each side, which stays inside the image because Run visits inner
        // pixels only.
        const int gx =
            int(*intensity.ValuePointer(x + 1, y)) - int(*intensity.ValuePointer(x - 1, y));
        const int gy =
            int(*intensity.ValuePointer(x, y + 1)) - int(*intensity.ValuePointer(x, y - 1));
        return std::array<float, 2>{float(gx), float(gy)};
    };
    Run<true>(edges, magnitude, gradient, fraction, percentile, abort, sink);
}

template <bool FromIntensity, typename Gradient>
void EdgeDetector::Run(SingleChannelImage<unsigned char>& edges,
                       const SingleChannelImage<float>& magnitude, Gradient gradient,
                       float fraction, bool percentile, AbortTester& abort,
                       ProgressUpdateSink& sink) {
    const Rect r = edges.GetRect();
    edges.Fill(0);
    abort.ThrowIfAborted();
    ProgressRange suppressionProgress(&sink, 0.0, 0.5);
    ProgressRange hysteresisProgress(&sink, 0.5, 1.0);
    std::array<std::int64_t, kBins> histogram{};

    // Suppression reads all eight neighbours, so the outermost pixels are left at the 0 from the
    // fill.
    const Rect in = r.Inflated(-1);
    if (in.IsEmpty())
        return;
    const double area = double(in.Area());
    const std::ptrdiff_t row = magnitude.rowStep;
    // Each row writes only its own pixels; the histogram gathers the rows' counts, which add up
    // to the same numbers in any order.
    std::array<std::atomic<std::int64_t>, kBins> shared{};
    const auto suppress = [&](int y0, int y1, ProgressUpdateSink* rowSink) {
        // A local histogram spares an atomic operation per pixel; the shared one is touched once
        // per filled bin at the end of the block.
        std::array<std::int64_t, kBins> histogram{};
        for (int y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            const float* m = magnitude.ValuePointer(in.x0, y);
            unsigned char* e = edges.ValuePointer(in.x0, y);
            for (int x = in.x0; x < in.x1; ++x, ++m, ++e) {
                const float M = *m;
                const std::array<float, 2> g = gradient(x, y);
                const float gx = g[0], gy = g[1];
                const float ax = std::fabs(gx), ay = std::fabs(gy);
                // With y growing downwards, equal signs put the gradient on the diagonal through
                // (+1, +1) and (-1, -1), other signs on the opposite one. A zero component makes
                // the ratio 0, so the diagonal neighbour then has no weight.
                const bool sameSign = (gx > 0.0f && gy > 0.0f) || (gx < 0.0f && gy < 0.0f);
                float f, b;
                if (!sameSign) {
                    // For a nonzero tie the ratio is 1 and both branches look at the same diagonal
                    // pair. The choice matters for a zero gradient, which is compared with its
                    // vertical neighbours in the intensity variant and its horizontal ones
                    // otherwise.
                    if (FromIntensity ? ay >= ax : ay > ax) {
                        const float t = Ratio(ax, ay);
                        f = Lerp(m[-row], m[-row + 1], t);
                        b = Lerp(m[row], m[row - 1], t);
                    } else {
                        const float t = Ratio(ay, ax);
                        f = Lerp(m[1], m[-row + 1], t);
                        b = Lerp(m[-1], m[row - 1], t);
                    }
                } else if (ay >= ax) {
                    const float t = Ratio(ax, ay);
                    f = Lerp(m[row], m[row + 1], t);
                    b = Lerp(m[-row], m[-row - 1], t);
                } else {
                    // For gx = 4 and gy = 1 the ratio is 0.25, so f is three quarters of the right
                    // neighbour plus one quarter of the lower right one.
                    const float t = Ratio(ay, ax);
                    f = Lerp(m[1], m[row + 1], t);
                    b = Lerp(m[-1], m[-row - 1], t);
                }
                // Counted before the test, so the percentile refers to all inner pixels and not
                // just to the survivors.
                ++histogram[HistogramBin(M)];
                // The strict test removes both pixels of a ridge two pixels wide with equal
                // magnitudes; the other one keeps both.
                const bool survives = FromIntensity ? (M >= f && M >= b) : (M > f && M > b);
                if (survives) {
                    const float c = M < 0.0f ? 0.0f : (M > 1.0f ? 1.0f : M);
                    *e = static_cast<unsigned char>(c * 255.0f);
                } else {
                    *e = 0;
                }
            }
            if (rowSink)
                rowSink->Update(double(y + 1 - in.y0) * in.Width() / area);
        }
        for (int i = 0; i < kBins; ++i)
            if (histogram[std::size_t(i)] != 0)
                shared[std::size_t(i)].fetch_add(histogram[std::size_t(i)]);
    };
    ForRowsParallelWhenLarge(in, suppressionProgress, suppress);
    for (int i = 0; i < kBins; ++i)
        histogram[std::size_t(i)] = shared[std::size_t(i)].load();

    if (percentile) {
        // Bins are added until their count exceeds the target. For 10000 pixels and fraction 0.75
        // the target is 7500; if bins 0..511 are the first to exceed it, i is 512 and the
        // threshold trunc(127.5) = 127. If the count never exceeds the target, the threshold is
        // 255.
        const float target = std::ceil(float(in.Area()) * fraction);
        std::int64_t cumulative = histogram[0];
        int i = 1;
        while (i < kBins && !(double(cumulative) > double(target)))
            cumulative += histogram[i++];
        if (!(double(cumulative) > double(target)))
            i = kBins;
        highThreshold_ = static_cast<unsigned char>(std::min(i / 1024.0, 1.0) * 255.0);
    } else {
        const float c = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
        highThreshold_ = static_cast<unsigned char>(c * 255.0f);
    }
    // Derived from the truncated byte, so it cannot exceed the high threshold: 127 gives 88.
    lowThreshold_ = static_cast<unsigned char>(float(highThreshold_) * 0.7f);

    abort.ThrowIfAborted();
    // Suppressed pixels hold 0 and so never lie above the low threshold; they cannot link two
    // edges.
    ApplyEdgeHysteresis(edges, in, lowThreshold_, highThreshold_, abort, hysteresisProgress);
}

}  // namespace pigmora
