// StrokeRecord: one placed straight stroke, drawn as a textured quad. Coordinates are image
// pixels; (dx, dy) is the stroke vector from the anchor, its length the stroke length. The
// colour is 8-bit in both pipelines, with the colour image's PixelFormat; its components live
// inside the record (the pixel's component pointer points at the record's own storage and
// every copy re-points it), so lists of millions of records may grow and reallocate freely.
// A fixed-size value: 64 bytes, no heap storage.
#pragma once

#include "image/Pixel.h"

namespace pigmora {

struct StrokeRecord {
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;
    float dx = 0.0f;
    float dy = 0.0f;
    Pixel<unsigned char> color;
};

}  // namespace pigmora
