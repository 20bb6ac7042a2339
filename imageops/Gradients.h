// Gradients of the photograph: the grey-level gradient magnitude, the colour gradient after
// Di Zenzo and the smoothed colour structure tensor, with its eigen-analysis per pixel.
//
// Neighbourhood: an output pixel (x, y) reads the source at P, (x, y) mirrored into the
// source's rect (Rect::ReflectPoint), and at P's four neighbours, each mirrored again;
// differences are right minus left and below minus above, without a factor 1/2. The outputs
// cover the source's rect (or a part of it); the operations iterate over the rect of their
// first output and write at (x, y) or at P, nothing else.
//
// Values: luminance 0..32768; colour elements (the first three, R, G, B) and alpha divided by
// 255 or 32768; strengths are stored in 0..1 (never NaN); directions are the dominant
// eigenvector (across edges, sign meaningless, not normalised).
//
// Both passes check the abort tester before every row; the first reports through 0..0.5 of
// the sink and the second through 0.5..1, after every row. The structure tensor's blurs report
// over the sink's whole range between its two passes. Aborts leave through
// RenderAbortException with the outputs partly written. No state, no threads, no allocation
// except the blur's buffers.
#pragma once

#include "image/Image.h"
#include "image/Progress.h"

namespace pigmora {

// Magnitude of the gradient of a luminance image into destination (clamped to 0..1),
// multiplied by the alpha of weighting where it has one (read at P mirrored into its rect).
// Returns the largest unclamped magnitude, or 0 when it is below 1e-7 (then without the
// second pass). With normalise, the second pass maps values above threshold to v / max
// (at most 1) and the others to 0. T = unsigned char, unsigned short (the weighting only).
template <typename T>
float ComputeGradientMagnitude(const SingleChannelImage<unsigned short>& source,
                               SingleChannelImage<float>& destination, const Image<T>& weighting,
                               AbortTester& abort, ProgressUpdateSink& sink, float threshold,
                               bool normalise);

// Strength (sqrt of the larger eigenvalue of the summed colour-gradient products, times the
// source's alpha) and direction per pixel, unsmoothed. Returns the largest stored strength, or
// 0 below 1e-7; with normalise, strengths above 0.01 become v / max and the others 0.
// T = unsigned char, unsigned short.
template <typename T>
float ComputeColorGradient(const Image<T>& source, SingleChannelImage<float>& strength,
                           SingleChannelImage<float>& directionX,
                           SingleChannelImage<float>& directionY, bool normalise,
                           AbortTester& abort, ProgressUpdateSink& sink);

// The same matrix, each component blurred with the float Gaussian of sigma (edges extended;
// sigma 0 skips the blurs) before the eigen-analysis; no normalisation. While it runs the
// three outputs hold the components Jxx (directionX), Jxy (strength) and Jyy (directionY).
// A blur result of 1 throws RenderAbortException, -108 std::bad_alloc, others
// RenderException. T = unsigned char, unsigned short.
template <typename T>
void ComputeStructureTensor(const Image<T>& source, SingleChannelImage<float>& strength,
                            SingleChannelImage<float>& directionX,
                            SingleChannelImage<float>& directionY, float sigma, AbortTester& abort,
                            ProgressUpdateSink& sink);

}  // namespace pigmora
