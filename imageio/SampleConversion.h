// The conversions of 16-bit samples across the file boundary: 0..65535 in files, 0..32768 in
// memory. Values above 32768 (never produced by the product) are clamped, so a stray value
// cannot wrap round to black.
#pragma once

#include <cstdint>

namespace pigmora {

// floor((v * 32768 + 32768) / 65535), written with shifts so that whole rows vectorise; the
// two agree for every 16-bit v.
inline std::uint16_t FileToMemory16(std::uint32_t v) {
    const std::uint32_t x = (v << 15) + 32768u;
    return static_cast<std::uint16_t>((x + (x >> 16) + 1u) >> 16);
}

// (v * 65535 + 16384) >> 15.
inline std::uint16_t MemoryToFile16(std::uint32_t v) {
    const std::uint32_t out = ((v << 16) - v + 16384u) >> 15;
    return static_cast<std::uint16_t>(out > 65535u ? 65535u : out);
}

// (v * 255 + 16384) >> 15.
inline std::uint8_t MemoryToFile8(std::uint32_t v) {
    const std::uint32_t out = ((v << 8) - v + 16384u) >> 15;
    return static_cast<std::uint8_t>(out > 255u ? 255u : out);
}

}  // namespace pigmora
