// A copy of a float single-channel image, blurred.
//
// The overlap of the two rects is copied from source into destination (raw values); then,
// unless sigma is exactly 0, the destination's whole rect is blurred with
// GaussianBlurSingleChannel (extended edges), also where the copy did not reach. Aborts leave
// as RenderAbortException, allocation failure as std::bad_alloc; the destination may then be
// partly written. sink may be null. Re-entrant.
#pragma once

#include "image/Image.h"
#include "image/Progress.h"

namespace pigmora {

void CopyAndGaussianBlur(double sigma, const SingleChannelImage<float>& source,
                         SingleChannelImage<float>& destination, AbortTester& abort,
                         ProgressUpdateSink* sink);

}  // namespace pigmora
