// The texture base of the brush operations: the brush dab image an operation samples and the
// scratch pixel the samples land in. The dab image is always 16-bit (0..32768) whatever the
// target's channel type T (unsigned char or unsigned short), and its rect starts at (0, 0).
//
// The factory that builds an operation sets the dab image with SetDabImage, which also gives
// `sample` the dab's format; after that the image is fixed. Apply (and the inline quad fills)
// overwrite `sample` with each pixel's texture sample, so an operation is used by one task at a
// time. Destroying an operation releases its dab image reference and nothing else.
#pragma once

#include <memory>

#include "image/Image.h"
#include "image/Pixel.h"
#include "strokes/IRasterizerOperation.h"

namespace pigmora {

template <typename T>
class TextureOperation : public IRasterizerOperation {
public:
    using ChannelType = T;

    std::shared_ptr<Image<unsigned short>> dabImage;
    Pixel<unsigned short> sample;

    // Keeps the image and copies its format into the sample; a null image clears both.
    void SetDabImage(std::shared_ptr<Image<unsigned short>> image);

protected:
    TextureOperation() = default;
    TextureOperation(const TextureOperation&) = default;
    TextureOperation& operator=(const TextureOperation&) = default;
    ~TextureOperation() = default;
};

extern template class TextureOperation<unsigned char>;
extern template class TextureOperation<unsigned short>;

}  // namespace pigmora
