// The impasto brush operation: composites one sample of a brush dab into a colour target and a
// 16-bit height map, mixing the stroke colour with the canvas colour picked up where the stroke
// starts, so that thick strokes drag the paint beneath them. T = unsigned char (M = 255) or
// unsigned short (M = 32768) is the target's channel type; the dab and the height map are
// always 0..32768.
//
// The dab image is grey with two colour channels (value, height) and alpha last, premultiplied.
// Apply samples it bilinearly at the 16.16 texture point (clamped into the dab); where its
// alpha is not 0, with a = alpha / 32768 and c = clamp(value / alpha, 0, 1):
//   mix = blend (1 - c) + c
//   dab = canvas + trunc((colour - canvas) mix)   per colour channel and the alpha
//   dab colour = trunc(dab a), dab alpha A = trunc(a dab alpha)
//   target D = dab + D - floor(D A / M), height H = (h, alpha) + H - floor(H alpha / 32768)
// in double precision for the mix and integers for the 'over', each result held at M. Both
// targets stay premultiplied; a sample of alpha 0 leaves them untouched.
//
// SetColor (inherited) sets the stroke colour; SetCanvasColor sets the picked-up colour and
// with it blend = 1 - canvas alpha / M, so that on empty canvas the stroke colour is laid down
// whatever the texture value. Both are called once per stroke, before its pixels.
//
// The operation keeps pointers to its two targets (not owned; they outlive it and cover every
// pixel the rasteriser hands it) and scratch pixels it overwrites per call: one task drives it
// at a time, and Apply allocates nothing and writes only the pixel it is given.
#pragma once

#include "image/Image.h"
#include "image/Pixel.h"
#include "strokes/ColorOperation.h"
#include "strokes/PaintBlend.h"

namespace pigmora {

template <typename T>
class ImpastoOperation final : public ColorOperation<T> {
public:
    ImpastoOperation(Image<T>& target, Image<unsigned short>& heightTarget);
    // The target views may point into images that are gone by the time a copy would be made.
    ImpastoOperation(const ImpastoOperation&) = delete;
    ImpastoOperation& operator=(const ImpastoOperation&) = delete;

    void Apply(IntPoint texturePoint, IntPoint pixel) override;

    // Takes the canvas pixel under the stroke's start in any layout: stored with an alpha
    // component and premultiplied (a straight pixel as 8-bit (c a + 127) / 255, 16-bit
    // (c a + 16384) >> 15; a pixel without alpha counts as opaque). Sets blend with it.
    void SetCanvasColor(const Pixel<T>& canvas);

    Image<T>* target;
    Image<unsigned short>* heightTarget;
    Pixel<T> canvasColor;
    double blend = 1.0;
    Pixel<unsigned short> heightView;
    Pixel<unsigned short> heightDab;

private:
    // Component positions of the two targets, fixed by their formats at construction.
    PaintLayerLayout<T> layout_;
    HeightMapLayout heightLayout_;
};

extern template class ImpastoOperation<unsigned char>;
extern template class ImpastoOperation<unsigned short>;

}  // namespace pigmora
