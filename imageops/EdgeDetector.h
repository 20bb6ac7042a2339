// Canny-style edge detection for the edge strokes: non-maximum suppression across the
// gradient with neighbours interpolated along its direction, a high threshold from a
// percentile of a 1024-bin magnitude histogram (or a fixed fraction), a low threshold of 0.7
// times the high one, and hysteresis that keeps weak pixels 8-connected to strong ones.
//
// The edge image is written over its whole rect R: kept pixels hold trunc(255 * magnitude),
// all others 0, including R's one-pixel border. Every input must cover R. Magnitudes are
// expected in 0..1; values outside give the nearest histogram bin. The hysteresis is
// ApplyEdgeHysteresis over the inner rect, so a connected region as large as the image needs
// no call-stack depth.
//
// A detector belongs to one thread; it keeps its thresholds until the next detection or its
// destruction. Aborts leave through AbortTester::ThrowIfAborted with the edge image partly
// written. Progress: suppression over 0..0.5 of the sink, hysteresis over 0.5..1, after every
// row of a small image and per band of a large one.
#pragma once

#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"

namespace pigmora {

class EdgeDetector {
public:
    EdgeDetector();
    ~EdgeDetector();
    EdgeDetector(const EdgeDetector&) = delete;
    EdgeDetector& operator=(const EdgeDetector&) = delete;

    // The gradient as images (as ComputeColorGradient leaves them). fraction is the share of
    // the pixels below the high threshold when percentile is set, else the threshold itself
    // as a fraction of 255.
    void Detect(SingleChannelImage<unsigned char>& edges,
                const SingleChannelImage<float>& magnitude,
                const SingleChannelImage<float>& gradientX,
                const SingleChannelImage<float>& gradientY, float fraction, bool percentile,
                AbortTester& abort, ProgressUpdateSink& sink);

    // The gradient direction from central differences of a 16-bit intensity image; ties and
    // plateaus pass the suppression (a pixel survives when not below either neighbour).
    void DetectFromIntensity(SingleChannelImage<unsigned char>& edges,
                             const SingleChannelImage<float>& magnitude,
                             const SingleChannelImage<unsigned short>& intensity, float fraction,
                             bool percentile, AbortTester& abort, ProgressUpdateSink& sink);

    unsigned char LowThreshold() const { return lowThreshold_; }
    unsigned char HighThreshold() const { return highThreshold_; }

private:
    template <bool FromIntensity, typename Gradient>
    void Run(SingleChannelImage<unsigned char>& edges, const SingleChannelImage<float>& magnitude,
             Gradient gradient, float fraction, bool percentile, AbortTester& abort,
             ProgressUpdateSink& sink);

    unsigned char lowThreshold_ = 0;
    unsigned char highThreshold_ = 0;
};

}  // namespace pigmora
