// Photos for the benchmarks, as 8-bit or 16-bit RGB images (16-bit channels 0..32768).
#pragma once

#include <memory>
#include <string>

#include "image/Image.h"

namespace pigmora::bench {

std::shared_ptr<Image<unsigned char>> LoadPhoto8(const std::string& path);
std::shared_ptr<Image<unsigned short>> LoadPhoto16(const std::string& path);

// The photo at the depth of T.
template <typename T>
std::shared_ptr<Image<T>> Load(const std::string& path) {
    if constexpr (sizeof(T) == 1) {
        return LoadPhoto8(path);
    } else {
        return LoadPhoto16(path);
    }
}

}  // namespace pigmora::bench
