/*
 * Copies row by row, then blurs the destination in place, so the source is only read.
 */
#include "imageops/CopyAndGaussianBlur.h"

#include <algorithm>

#include "image/RenderException.h"
#include "imageops/GaussianBlur.h"

namespace pigmora {

void CopyAndGaussianBlur(double sigma, const SingleChannelImage<float>& source,
                         SingleChannelImage<float>& destination, AbortTester& abort,
                         ProgressUpdateSink* sink) {
    const Rect overlap = destination.GetRect().Intersected(source.GetRect());
    if (!overlap.IsEmpty()) {
        for (int y = overlap.y0; y < overlap.y1; ++y) {
            const float* s = source.ValuePointer(overlap.x0, y);
            std::copy(s, s + overlap.Width(), destination.ValuePointer(overlap.x0, y));
        }
    }
    if (sigma == 0)
        return;
    // The blur reports its outcome as a result value; ThrowOnResult turns a failure into an
    // exception, so callers have nothing to check.
    ThrowOnResult(GaussianBlurSingleChannel(destination, sigma, abort, true, sink, 0, 1));
}

}  // namespace pigmora
