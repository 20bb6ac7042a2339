// Gaussian blur of a whole image, in place, in double precision.
//
// sigma (pixels) below 0.01 does nothing; from 0.01 below 0.5 a normalised 5x5 kernel is
// convolved directly (reading a mirrored copy, so every sum sees the values from before the
// pass); from 0.5 up the third-order recursive Gaussian of Young and van Vliet runs forward
// and backward along every row, then along every column, at a per-pixel cost that does not
// depend on sigma.
//
// Channels: unsigned char 0..255, unsigned short 0..32768, float unclamped. The whole rect of
// the image is processed and nothing outside it is written. The recursive path leaves images
// narrower or shorter than 4 pixels unchanged. GaussianBlurImage blurs every channel including
// alpha on the recursive path; the direct path leaves alpha and pixels of alpha 0 unchanged.
//
// Results: 0 when done or nothing to do; 1 when the direct path saw an abort (columns done
// stay blurred). The recursive path leaves on an abort through AbortTester::ThrowIfAborted.
// Allocation failure throws std::bad_alloc. Progress goes to sink (may be null) from
// progressStart to progressEnd. Re-entrant: each call owns its buffers.
#pragma once

#include "image/Image.h"
#include "image/KVResult.h"
#include "image/Progress.h"

namespace pigmora {

// The record of the direct path: radius 2, size 5, count 25, inverse = 1 / (2 sigma^2).
struct GaussianKernel {
    double sigma = 0.0;
    int radius = 2;
    int size = 5;
    int count = 25;
    double inverse = 0.0;

    static GaussianKernel ForSigma(double sigma);
};

// T = unsigned char, unsigned short, float.
template <typename T>
KVResult GaussianBlurSingleChannel(SingleChannelImage<T>& image, double sigma, AbortTester& abort,
                                   bool extendEdges, ProgressUpdateSink* sink = nullptr,
                                   double progressStart = 0.0, double progressEnd = 1.0);

// T = unsigned char, unsigned short.
template <typename T>
KVResult GaussianBlurImage(Image<T>& image, double sigma, AbortTester& abort, bool extendEdges,
                           ProgressUpdateSink* sink = nullptr, double progressStart = 0.0,
                           double progressEnd = 1.0);

// The loops that filter the lines of the recursive path: two doubles at a time (every x86-64
// machine) or four (AVX2). Both give the same bytes; the overloads above take the widest the
// machine has, these the given one (the two-double loops where the machine lacks it).
enum class GaussianBlurKernel { Sse2, Avx2 };
bool GaussianBlurKernelSupported(GaussianBlurKernel kernel);

template <typename T>
KVResult GaussianBlurSingleChannel(SingleChannelImage<T>& image, double sigma, AbortTester& abort,
                                   bool extendEdges, GaussianBlurKernel kernel,
                                   ProgressUpdateSink* sink = nullptr, double progressStart = 0.0,
                                   double progressEnd = 1.0);

template <typename T>
KVResult GaussianBlurImage(Image<T>& image, double sigma, AbortTester& abort, bool extendEdges,
                           GaussianBlurKernel kernel, ProgressUpdateSink* sink = nullptr,
                           double progressStart = 0.0, double progressEnd = 1.0);

// The direct 5x5 path, called by the two above for 0.01 <= sigma < 0.5.
template <typename T>
KVResult GaussianBlurSingleChannelDirect(const GaussianKernel& kernel, SingleChannelImage<T>& image,
                                         AbortTester& abort, bool extendEdges,
                                         ProgressUpdateSink* sink, double progressStart,
                                         double progressEnd);

template <typename T>
KVResult GaussianBlurImageDirect(const GaussianKernel& kernel, Image<T>& image, AbortTester& abort,
                                 bool extendEdges, ProgressUpdateSink* sink, double progressStart,
                                 double progressEnd);

}  // namespace pigmora
