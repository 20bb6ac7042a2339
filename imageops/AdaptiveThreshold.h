// Two-tone line art from a grey image: a pixel becomes ink where the source is darker than
// its Gaussian-blurred neighbourhood by more than a margin, and the complement of the ink
// elsewhere; the result is then smoothed along its edges.
//
// source: 16-bit grey 0..32768, read only, covering the destination's rect (else
// RenderException before anything is written). destination: 16-bit (0..32768) or 8-bit
// (0..255), overwritten over its whole rect. A pixel is ink when threshold > d with
// d = s / 32768 + 1 - b / max (s source, b blurred), so a threshold just below 1 inks pixels
// more than (1 - threshold) * 32768 levels darker than their surroundings. ink is clamped to
// the channel maximum. Progress: copy and blur 0..0.5, threshold 0.5..0.8, smoothing 0.8..1 of
// sink (required). Aborts leave as RenderAbortException, allocation failure as
// std::bad_alloc; the destination may then be partly written. Re-entrant.
#pragma once

#include "image/Image.h"
#include "image/Progress.h"

namespace pigmora {

void AdaptiveThreshold(SingleChannelImage<unsigned short>& destination,
                       const SingleChannelImage<unsigned short>& source, double sigma,
                       double threshold, unsigned short ink, AbortTester& abort,
                       ProgressUpdateSink& sink);

void AdaptiveThreshold(SingleChannelImage<unsigned char>& destination,
                       const SingleChannelImage<unsigned short>& source, double sigma,
                       double threshold, unsigned char ink, AbortTester& abort,
                       ProgressUpdateSink& sink);

// The same with the neighbourhood blurred over the whole source, which may reach beyond the
// destination: near the destination's border each pixel is compared with its real
// surroundings, not with an extended edge. The smoothing reads the thresholded pixels as they
// were before it (SmoothAlongEdges from one image into another), so a pixel depends on the
// thresholded pixels within two of it alone. Pieces of a larger image thresholded each over
// a source grown by the blur's reach (4 sigma) agree with the whole along their joints.
void AdaptiveThresholdInContext(SingleChannelImage<unsigned short>& destination,
                                const SingleChannelImage<unsigned short>& source, double sigma,
                                double threshold, unsigned short ink, AbortTester& abort,
                                ProgressUpdateSink& sink);

void AdaptiveThresholdInContext(SingleChannelImage<unsigned char>& destination,
                                const SingleChannelImage<unsigned short>& source, double sigma,
                                double threshold, unsigned char ink, AbortTester& abort,
                                ProgressUpdateSink& sink);

}  // namespace pigmora
