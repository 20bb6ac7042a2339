/*
 * Each public function calls Threshold, which copies the source into a working plane at the
 * destination's depth, blurs it there, compares each source pixel with its blurred value and
 * smooths the two-tone result. The source is only read, so its unblurred values remain available
 * for the comparison. AdaptiveThreshold reuses the destination for blur, threshold and smoothing,
 * while AdaptiveThresholdInContext thresholds into a separate plane and smooths from there into
 * the destination.
 */
#include "imageops/AdaptiveThreshold.h"

#include <algorithm>

#include "image/RenderException.h"
#include "imageops/GaussianBlur.h"
#include "imageops/SmoothAlongEdges.h"

namespace pigmora {
namespace {

template <typename T>
constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;

// Adding half of 32768 before the shift rounds to the nearest 8-bit level: 16384 gives 4194304 >>
// 15 = 128, and 32768 gives 255.
template <typename T>
T FromSource(unsigned short s) {
    if constexpr (sizeof(T) == 1) {
        return T((unsigned(s) * 255 + 16384) >> 15);
    } else {
        return s;
    }
}

// The source converted to the destination's scale and blurred over `over` (the destination's
// rect, or all of the source), then thresholded over the destination and smoothed: in place,
// or, with localSmoothing, from the thresholded image as it was, so that each pixel depends on
// its own surroundings alone.
template <typename T>
void Threshold(SingleChannelImage<T>& destination, const SingleChannelImage<unsigned short>& source,
               const Rect& over, double sigma, double threshold, T ink, AbortTester& abort,
               ProgressUpdateSink& sink, bool localSmoothing = false) {
    const Rect& r = destination.GetRect();
    // Once this holds, either choice of `over` lies inside the source, so the row pointers below
    // stay within its pixels.
    if (!r.IsInside(source.GetRect()))
        throw RenderException();
    ProgressRange blurProgress(&sink, 0.0, 0.5);
    ProgressRange thresholdProgress(&sink, 0.5, 0.8);
    ProgressRange smoothProgress(&sink, 0.8, 1.0);

    // Blurred in place in the destination when the neighbourhood is the destination's own.
    SingleChannelImage<T> wide;
    if (!(over == r))
        wide = SingleChannelImage<T>(over);
    SingleChannelImage<T>& blurred = over == r ? destination : wide;
    for (int y = over.y0; y < over.y1; ++y) {
        abort.ThrowIfAborted();
        const unsigned short* s = source.ValuePointer(over.x0, y);
        T* d = blurred.ValuePointer(over.x0, y);
        for (int x = over.x0; x < over.x1; ++x)
            *d++ = FromSource<T>(*s++);
    }

    ThrowOnResult(GaussianBlurSingleChannel(blurred, sigma, abort, true, &blurProgress, 0, 1));

    // An ink above the channel maximum would make its complement wrap around.
    const T inkValue = T(std::min<int>(ink, kMax<T>));
    // A 16-bit ink of 40000 is clamped to 32768 and paper is 0; unclamped, the difference would
    // wrap to 58304.
    const T paperValue = T(kMax<T> - inkValue);
    const double total = double(r.Area());
    SingleChannelImage<T> thresholded;
    if (localSmoothing)
        thresholded = SingleChannelImage<T>(r);
    // Target and blurred can be the same plane: each blurred value is read before the result
    // overwrites it, and no later pixel needs it.
    SingleChannelImage<T>& target = localSmoothing ? thresholded : destination;
    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        const unsigned short* s = source.ValuePointer(r.x0, y);
        const T* b = blurred.ValuePointer(r.x0, y);
        T* d = target.ValuePointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, ++s, ++d, ++b) {
            // The source is divided by 32768 for either T, the blur by T's own maximum. At 16
            // bits, s = 16384 and b = 17408 give 0.5 + 1 - 0.53125 = 0.96875, so a threshold of
            // 0.98 inks the pixel; a flat area gives about 1 and becomes paper.
            const double level = double(*s) / 32768 + 1 - double(*b) / kMax<T>;
            *d = threshold > level ? inkValue : paperValue;
        }
        // Widened to 64 bits before multiplying, so a large area cannot overflow int.
        thresholdProgress.Update(double(std::int64_t(y - r.y0 + 1) * r.Width()) / total);
    }

    // This branch fills the destination, which still holds the blur if `over` equalled its rect.
    if (localSmoothing)
        SmoothAlongEdges(thresholded, destination, r, 0.001, abort, &smoothProgress);
    else
        SmoothAlongEdges(destination, 0.001, abort, &smoothProgress);
}

}  // namespace

void AdaptiveThreshold(SingleChannelImage<unsigned short>& destination,
                       const SingleChannelImage<unsigned short>& source, double sigma,
                       double threshold, unsigned short ink, AbortTester& abort,
                       ProgressUpdateSink& sink) {
    Threshold(destination, source, destination.GetRect(), sigma, threshold, ink, abort, sink);
}

void AdaptiveThreshold(SingleChannelImage<unsigned char>& destination,
                       const SingleChannelImage<unsigned short>& source, double sigma,
                       double threshold, unsigned char ink, AbortTester& abort,
                       ProgressUpdateSink& sink) {
    Threshold(destination, source, destination.GetRect(), sigma, threshold, ink, abort, sink);
}

void AdaptiveThresholdInContext(SingleChannelImage<unsigned short>& destination,
                                const SingleChannelImage<unsigned short>& source, double sigma,
                                double threshold, unsigned short ink, AbortTester& abort,
                                ProgressUpdateSink& sink) {
    Threshold(destination, source, source.GetRect(), sigma, threshold, ink, abort, sink, true);
}

void AdaptiveThresholdInContext(SingleChannelImage<unsigned char>& destination,
                                const SingleChannelImage<unsigned short>& source, double sigma,
                                double threshold, unsigned char ink, AbortTester& abort,
                                ProgressUpdateSink& sink) {
    Threshold(destination, source, source.GetRect(), sigma, threshold, ink, abort, sink, true);
}

}  // namespace pigmora
