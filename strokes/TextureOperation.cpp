/*
 * Keeps the scratch pixel's format in step with the dab image.
 */
#include "strokes/TextureOperation.h"

#include <utility>

namespace pigmora {

template <typename T>
void TextureOperation<T>::SetDabImage(std::shared_ptr<Image<unsigned short>> image) {
    // The format is read before the move empties the pointer.
    sample = Pixel<unsigned short>(image ? image->format : PixelFormat());
    dabImage = std::move(image);
}

template class TextureOperation<unsigned char>;
template class TextureOperation<unsigned short>;

}  // namespace pigmora
