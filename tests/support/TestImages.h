// Small generated images for tests: ramps, checkerboards and seeded noise, at any depth.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "image/ImageImpl.h"
#include "image/RandomGenerator.h"

namespace pigmora::test {

// Every component of every pixel from f(x, y, c).
template <typename T, typename F>
std::shared_ptr<Image<T>> MakeImage(const PixelFormat& format, const Rect& rect, F f) {
    auto image = std::make_shared<Image<T>>(format, rect);
    for (int y = rect.y0; y < rect.y1; ++y) {
        T* p = image->PixelPointer(rect.x0, y);
        for (int x = rect.x0; x < rect.x1; ++x, p += image->pixelStep) {
            for (int c = 0; c < format.totalChannels; ++c) {
                // Integer samples wrap through int: a floating value outside the type's range
                // has no defined conversion.
                if constexpr (std::is_integral_v<T> &&
                              std::is_floating_point_v<decltype(f(x, y, c))>)
                    p[c] = T(int(f(x, y, c)));
                else
                    p[c] = T(f(x, y, c));
            }
        }
    }
    return image;
}

// Seeded noise over the full range of the channel type (0..255 or 0..32768).
template <typename T>
std::shared_ptr<Image<T>> MakeNoise(const PixelFormat& format, const Rect& rect, int seed) {
    RandomGenerator random(seed);
    const int top = sizeof(T) == 1 ? 256 : 32769;
    return MakeImage<T>(format, rect, [&](int, int, int) { return random.NextInt(top); });
}

// True when both images cover the same rect with the same components.
template <typename T>
bool SamePixels(const Image<T>& a, const Image<T>& b) {
    if (!(a.GetRect() == b.GetRect()) || a.format.totalChannels != b.format.totalChannels) {
        return false;
    }
    const Rect& r = a.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        const T* p = a.PixelPointer(r.x0, y);
        const T* q = b.PixelPointer(r.x0, y);
        for (int i = 0; i < r.Width() * a.format.totalChannels; ++i) {
            if (p[i] != q[i])
                return false;
        }
    }
    return true;
}

}  // namespace pigmora::test
