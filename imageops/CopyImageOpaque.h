// Copies a source image over the destination's whole rect, mirroring destination positions
// that lie outside the source back into it (Rect::ReflectPoint), so a destination larger than
// the source gets reflected borders. Colour elements are copied position for position; the
// alpha is copied when both carry it and set to full (255 or 32768) when only the destination
// does. Both images share one channel layout. An empty source leaves the destination as it
// was. Writes only the destination; no abort test, no progress.
#pragma once

#include "image/Image.h"

namespace pigmora {

// T = unsigned char, unsigned short.
template <typename T>
void CopyImageOpaque(const Image<T>& source, Image<T>& destination);

}  // namespace pigmora
