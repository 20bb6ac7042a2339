// The paint brush operation: composites one paint dab into a paint layer and a height map.
// T = unsigned char (0..255) or unsigned short (0..32768) is the paint layer's channel type;
// the height map is always 16-bit (height, then coverage as its alpha).
//
// The dab image is a 16-bit paint dab (grey, two colour channels and alpha last,
// premultiplied: intensity, height, coverage, each 0..32768). Apply samples it bilinearly at
// the 16.16 texture point (clamped into the dab), and where the coverage k is not 0:
//   dab colour   = floor(i * colour / 32768) per colour channel, dab alpha A = floor(k * a / 32768)
//   paint layer  D = dab + D - floor(D * A / M)   for its colour channels and its alpha
//   height map   H = (h, k) + H - floor(H * k / 32768)   for height and coverage
// with the premultiplied stroke colour of SetColor and M = 255 or 32768, in integers (exact
// division by 255), each result held at M. Both targets stay premultiplied. A pixel under
// zero coverage is left untouched.
//
// The operation keeps pointers to the two target images (not owned; they outlive it and cover
// the pixels the rasteriser hands it) and scratch pixels it overwrites per call: one task
// drives it at a time, and Apply allocates nothing.
#pragma once

#include "image/Image.h"
#include "image/Pixel.h"
#include "strokes/ColorOperation.h"
#include "strokes/PaintBlend.h"

namespace pigmora {

template <typename T>
class PaintOperation final : public ColorOperation<T> {
public:
    PaintOperation(Image<T>& paintLayer, Image<unsigned short>& heightMap);
    // The target views may point into images that are gone by the time a copy would be made.
    PaintOperation(const PaintOperation&) = delete;
    PaintOperation& operator=(const PaintOperation&) = delete;

    void Apply(IntPoint texturePoint, IntPoint pixel) override;

    Image<T>* paintLayer;
    Image<unsigned short>* heightMap;
    Pixel<unsigned short> heightDab;
    Pixel<unsigned short> heightView;

private:
    // Component positions of the two targets, fixed by their formats at construction.
    PaintLayerLayout<T> layout_;
    HeightMapLayout heightLayout_;
};

extern template class PaintOperation<unsigned char>;
extern template class PaintOperation<unsigned short>;

}  // namespace pigmora
