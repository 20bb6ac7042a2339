// The whole-tile passes that work a texture into painted strokes and finish the pencil look.
//
// Channels: unsigned char 0..255 and unsigned short 0..32768 (the Sketch texture is 16-bit,
// 0..32768, for both). Every pass works in place, row by row, tests for an abort before the
// first pixel of every row (rows done stay changed) and reports pixels visited / pixels of
// its rect after every row to progress (may be null). The second images are only read and
// are sampled with mirrored or clamped coordinates as stated, so they may be any size; an
// empty second image, or one with fewer colour channels than the image, leaves the image
// unchanged. Amounts are normally 0..1; results are kept inside the channel range for any
// amount. Nothing is written outside the image (or the rect). Re-entrant.
#pragma once

#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"

namespace pigmora {

// Makes the premultiplied pencil layer straight and multiplies its alpha through a
// hard-light curve of the inverted texture (read at mirrored coordinates), blending between
// the plain and the doubled modulation by amount; then, when alphaSource has alpha, scales
// the alpha by alphaSource's alpha at the clamped coordinates. Colours keep their straight
// values; the straight-alpha flag is set at the end. An image without alpha is left as is.
template <typename T>
void ApplyTextureToSketch(Image<T>& image, const SingleChannelImage<unsigned short>& texture,
                          const Image<T>& alphaSource, AbortTester& abort,
                          ProgressUpdateSink* progress, double amount);

// Multiplies by 1 + g * (texture / max - 1), g = amount times GrainWeight(seed, x, y): only the
// alpha of a straight image, every channel of a premultiplied one. The texture is read at the
// image's own coordinates, its outside value where it does not cover them. Amount 0 does
// nothing. A pixel's factor depends only on where it lies, never on the rect around it, so
// tiles, bands and threads that share a pixel agree on it.
// The grain weight of pixel (x, y), in [0.5, 1): a fixed integer hash of the three numbers.
float GrainWeight(int seed, int x, int y);

template <typename T>
void ApplyTextureGrain(Image<T>& image, const SingleChannelImage<T>& texture, float amount,
                       int seed, AbortTester& abort, ProgressUpdateSink* progress);

// Makes the premultiplied layer straight and pulls each colour towards the blend image
// (read at clamped coordinates) through soft-light and screen curves; when the blend image
// has alpha, the alpha is scaled by it. The straight-alpha flag is set at the end.
template <typename T>
void ApplyTextureToColorPencil(Image<T>& image, const Image<T>& blendImage, AbortTester& abort,
                               ProgressUpdateSink* progress, double amount);

// Over rect ∩ the image: moves each colour towards the texture colour (read at mirrored
// coordinates) times the pixel's alpha, by amount shaped by a bias curve through (0, 0),
// (0.5, 1 - bias) and (1, 1). Alpha is not changed; an image without alpha counts as opaque.
template <typename T>
void MultiplyBlendTexture(Image<T>& image, const Image<T>& texture, const Rect& rect, float amount,
                          AbortTester& abort, ProgressUpdateSink* progress, double bias);

}  // namespace pigmora
