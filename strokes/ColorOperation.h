// The colour base of the brush operations: the stroke colour, the colour to composite at the
// current pixel (`source`) and a view of the target pixel. T = unsigned char (0..255) or
// unsigned short (0..32768), the target image's channel type.
//
// SetColor runs once per stroke, before its pixels are applied: the stored colour always has
// an alpha component and is premultiplied (a straight colour is premultiplied here, once per
// stroke, not per pixel: 8-bit (v * a + 127) / 255, 16-bit (v * a + 16384) >> 15; a colour
// without alpha becomes opaque). `source` is then a copy of the colour; a medium's Apply
// overwrites it per pixel. PerStrokeHook lets a medium vary the colour per stroke; the base
// does nothing. The target view's format is the target image's with the straight-alpha flag
// cleared; Apply points it at the target pixel. One task drives an operation at a time.
#pragma once

#include "image/Pixel.h"
#include "image/PixelFormat.h"
#include "image/RandomGenerator.h"
#include "strokes/TextureOperation.h"

namespace pigmora {

template <typename T>
class ColorOperation : public TextureOperation<T> {
public:
    Pixel<T> color;
    Pixel<T> source;
    Pixel<T> targetView;

    virtual void SetColor(const Pixel<T>& c);
    virtual void PerStrokeHook(float amount, RandomGenerator& generator);

    // The target image's format as the target view takes it: premultiplied.
    static PixelFormat TargetViewFormat(const PixelFormat& target);

protected:
    ColorOperation() = default;
    explicit ColorOperation(const PixelFormat& targetFormat)
        : targetView(TargetViewFormat(targetFormat)) {}
    ColorOperation(const ColorOperation&) = default;
    ColorOperation& operator=(const ColorOperation&) = default;
    ~ColorOperation() = default;
};

extern template class ColorOperation<unsigned char>;
extern template class ColorOperation<unsigned short>;

}  // namespace pigmora
