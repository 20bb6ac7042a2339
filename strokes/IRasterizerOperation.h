// The per-pixel painter that the stroke rasterisers drive. A rasteriser walks the pixels a
// stroke covers, row by row and left to right within a row, and calls Apply once per pixel
// with the pixel's position in the brush dab image.
//
// Apply(texturePoint, pixel): texturePoint is in 16.16 fixed point in the dab image's pixel
// coordinates (texel * 65536, integer part in the high 16 bits); pixel is an integer position
// in the operation's target images, which the caller guarantees to lie inside them. Apply
// must not fail and writes only that one pixel of the operation's own targets.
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

protected:
    IRasterizerOperation() = default;
    IRasterizerOperation(const IRasterizerOperation&) = default;
    IRasterizerOperation& operator=(const IRasterizerOperation&) = default;
    ~IRasterizerOperation() = default;
};

}  // namespace pigmora
