// The vignette: an elliptical mask, defined on the whole image and distorted by two noise
// fields, that fades a tile's alpha and flattens its relief height map outside the ellipse.
//
// Mask values run from 0 (fully outside) to the channel maximum (255, or 32768 for 16-bit
// masks: fully inside). A mask element depends only on its absolute image coordinates and
// the whole-image geometry, so a mask rendered over a tile equals the same region of a mask
// rendered over the whole image, and tiles join seamlessly.
//
// The apply operations scale only the pixels of image ∩ mask rect, row by row, testing the
// abort tester at the start of every row and reporting the fraction of that rect done after
// every row (progress may be null); an abort leaves the rows done so far scaled.
// Each render task owns its mask, fields and images: nothing here is shared or locked.
#pragma once

#include <memory>

#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "imageops/NoiseField.h"

namespace pigmora {

// T = unsigned char (maximum 255), unsigned short (maximum 32768).
template <typename T>
class VignetteMask {
public:
    std::shared_ptr<SingleChannelImage<T>> mask;
    Rect rect;

    // A new mask over r, filled with 0, replacing the previous one; throws std::bad_alloc.
    void Allocate(const Rect& r);
    // Every element of the stored rect, in single precision. Pixel (x, y) is displaced by
    // the two fields' clamped values there, centred on centre, rotated, scaled so that the
    // ellipse is r = 1, and faded by a smoothstep from r = 1 - feather to 1 + feather.
    // Feathers below 1e-7 are raised to 1e-7. Nothing happens before Allocate.
    void Render(const NoiseField<double>& noiseX, const NoiseField<double>& noiseY, IntPoint centre,
                float scaleX, float scaleY, float sine, float cosine, float feather, float opacity);
    void Release() {
        mask.reset();
        rect = Rect();
    }
};

// Alpha becomes alpha * (1 + (m - 1) * amount), truncated, with m the mask as a fraction
// 0..1; the factor is kept within 0..1, so amounts above 1 act as 1. Images without alpha
// are left unchanged. T = unsigned char, unsigned short.
template <typename T>
void ApplyVignetteToAlpha(Image<T>& image, const SingleChannelImage<T>& mask, float amount,
                          AbortTester& abort, ProgressUpdateSink* progress);

// The same factor on every element of every pixel of a 16-bit height map; the mask is 8- or
// 16-bit.
template <typename T>
void ApplyVignetteToHeightMap(Image<unsigned short>& heightMap, const SingleChannelImage<T>& mask,
                              float amount, AbortTester& abort, ProgressUpdateSink* progress);

extern template class VignetteMask<unsigned char>;
extern template class VignetteMask<unsigned short>;

}  // namespace pigmora
