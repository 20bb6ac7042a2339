// The per-pixel painter that the stroke rasterisers drive. A rasteriser walks the pixels a
// stroke covers, row by row and left to right within a row, and calls Apply once per pixel
// with the pixel's position in the brush dab image.
//
// Apply(texturePoint, pixel): texturePoint is in 16.16 fixed point in the dab image's pixel
// coordinates (texel * 65536, integer part in the high 16 bits); pixel is an integer position
// in the operation's target images, which the caller guarantees to lie inside them. Apply
// must not fail and writes only that one pixel of the operation's own targets.
//
// ApplySpan(texturePoint, step, pixel, count): the count pixels of one row from pixel to the
// right, the texture point advancing by step per column (wrapping as 32-bit additions): the
// same writes as count calls of Apply, which is what the default does. An operation overrides
// it to work out once what a run of pixels shares; the rasterisers hand over whole spans.
//
// Operations are created as their concrete (final) class and owned through a shared_ptr made
// for that class, so the interface has no virtual destructor: its destructor is protected, and
// deleting through an interface pointer does not compile. An operation keeps per-stroke and
// per-pixel scratch state, so one operation is driven by one task at a time.
#pragma once

#include "image/Rect.h"

namespace pigmora {

class IRasterizerOperation {
public:
    virtual void Apply(IntPoint texturePoint, IntPoint pixel) = 0;
    virtual void ApplySpan(IntPoint texturePoint, IntPoint step, IntPoint pixel, int count) {
        for (int k = 0; k < count; ++k) {
            Apply(texturePoint, IntPoint{pixel.x + k, pixel.y});
            texturePoint.x = int(unsigned(texturePoint.x) + unsigned(step.x));
            texturePoint.y = int(unsigned(texturePoint.y) + unsigned(step.y));
        }
    }

protected:
    IRasterizerOperation() = default;
    IRasterizerOperation(const IRasterizerOperation&) = default;
    IRasterizerOperation& operator=(const IRasterizerOperation&) = default;
    ~IRasterizerOperation() = default;
};

}  // namespace pigmora
