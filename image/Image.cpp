/*
 * Compiles the image templates once for the four channel types that Image.h declares extern,
 * sparing each includer that work.
 */
#include "image/ImageImpl.h"

namespace pigmora {

template class Image<unsigned char>;
template class Image<unsigned short>;
template class Image<float>;
template class Image<bool>;
template class SingleChannelImage<unsigned char>;
template class SingleChannelImage<unsigned short>;
template class SingleChannelImage<float>;
template class SingleChannelImage<bool>;

}  // namespace pigmora
