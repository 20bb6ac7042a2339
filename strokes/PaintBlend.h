// The paint 'over' of the paint operation and the inline quad fill: the premultiplied dab value
// plus the destination less its share under the dab's alpha, d + add - floor(d * a / max), held
// at max so that a colour brighter than its alpha cannot wrap a channel.
#pragma once

#include <type_traits>

namespace pigmora {

template <typename T>
constexpr unsigned kPaintMax = std::is_same_v<T, unsigned char> ? 255u : 32768u;

template <unsigned Max>
inline unsigned PaintOver(unsigned add, unsigned d, unsigned a) {
    const unsigned r = add + d - d * a / Max;
    return r < Max ? r : Max;
}

}  // namespace pigmora
