// Grey images and luminance from colour photographs, per pixel.
//
// ConvertToGray mixes the first three colour elements (R, G, B) of an RGB image with weights
// normalised to sum 1 (1/3 each when they sum to 0; 0.119, 0.25, 0.631 when automatic) into a
// new grey image over the source's rect: grey in element 0, the source's alpha unchanged in
// element 1 when it has one. It checks the abort tester before every row and moves the
// receiver from 0.2 to 0.4 after every row. The result pointer is replaced before the first
// row, so an aborted call leaves it holding the partly filled image.
//
// ExtractLuminance writes the luminance of each source pixel into a 16-bit single-channel
// image (0..32768) whose rect lies inside the source's, by the source's colour space: RGB and
// CMYK weighted, HSB brightness, Lab lightness, Gray and 500 the first colour element, any
// other space 0. A premultiplied source is un-premultiplied for the call and premultiplied
// again afterwards (which may alter colours by rounding); an abort in between leaves it
// straight. No other thread may read the source meanwhile. A destination of kParallelArea
// pixels on is filled in bands of rows over the threads, testing for an abort before each row.
//
// Channels: unsigned char 0..255, unsigned short 0..32768. No state is kept between calls.
#pragma once

#include <memory>

#include "image/Image.h"
#include "image/Progress.h"

namespace pigmora {

template <typename T>
void ConvertToGray(const Image<T>& source, std::shared_ptr<Image<T>>& result, float red,
                   float green, float blue, bool automatic, AbortTester& abort,
                   ProgressUpdateSink& sink);

template <typename T>
void ExtractLuminance(Image<T>& source, SingleChannelImage<unsigned short>& destination,
                      AbortTester& abort);

}  // namespace pigmora
