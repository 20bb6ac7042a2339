// The passes that finish a tile by combining layers through masks. T = unsigned char (max 255)
// or unsigned short (max 32768); a mask value m stands for m / max, and a point outside the
// mask's rect has mask value 0 (the mask's outside value is not used). Images are addressed by
// their raw component positions; alpha is found through the alpha-last flag.
//
// Regions: BlendThroughMask, CompositePremultipliedOver, MultiplyByScaledMask and MultiplyByMask
// work on the given rect clipped to the images they write and read (masks excepted), so nothing
// outside an image is touched; NonZeroBoundingRect (without a rect) and ClearAlphaOutsideToneRange
// visit their whole image. Float results are truncated toward zero and kept inside the channel
// type.
//
// The passes with abort and progress call AbortTester::ThrowIfAborted before every row and
// report pixels visited / pixels of the rect after every row; both pointers may be null. No
// state, no locks: one tile task runs them on its own images.
#pragma once

#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"

namespace pigmora {

// Each channel below the source's (and destination's) channel count: d = trunc(d + (s - d) * m).
template <typename T>
void BlendThroughMask(const Rect& rect, Image<T>& destination, const Image<T>& source,
                      const SingleChannelImage<T>& mask);

// Premultiplied 'over': each destination channel d = s + d - floor(d * a / max), a the source's
// alpha (a source without alpha counts as opaque), stored into the channel type.
template <typename T>
void CompositePremultipliedOver(const Rect& rect, const Image<T>& source, Image<T>& destination);

// The smallest rect holding every non-zero mask element; (0, 0, 0, 0) when there is none. With
// `within`, only the elements inside it are visited and counted.
template <typename T>
Rect NonZeroBoundingRect(const SingleChannelImage<T>& mask);
template <typename T>
Rect NonZeroBoundingRect(const SingleChannelImage<T>& mask, const Rect& within);

// Every channel of the 16-bit image (the height map) v = trunc(v * factor * mask / max).
template <typename T>
void MultiplyByScaledMask(Image<unsigned short>& image, const SingleChannelImage<T>& mask,
                          const Rect& rect, float factor, AbortTester* abort,
                          ProgressUpdateSink* progress);

// Every channel v = trunc(v * mask / max) over rect ∩ image.
template <typename T>
void MultiplyByMask(Image<T>& image, const SingleChannelImage<T>& mask, const Rect& rect,
                    AbortTester* abort, ProgressUpdateSink* progress);

// Alpha 0 wherever the tone (0..32768, mirrored at its borders when smaller than the image)
// lies outside [lo, hi], both taken into 0..1 and onto the 0..32768 scale; colour is kept.
// Does nothing for an image without alpha or an empty tone image.
template <typename T>
void ClearAlphaOutsideToneRange(Image<T>& image, const SingleChannelImage<unsigned short>& tone,
                                float lo, float hi, AbortTester* abort,
                                ProgressUpdateSink* progress);

}  // namespace pigmora
