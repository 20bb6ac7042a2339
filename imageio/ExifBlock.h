// The orientation entry of an EXIF block as JPEG files carry it: an APP1 payload that starts
// with "Exif\0\0" followed by a TIFF structure whose first IFD may hold tag 0x0112. Both
// functions check every offset against the block, so any bytes are safe to pass.
#pragma once

#include <optional>
#include <vector>

namespace pigmora {

struct ExifBlock {
    static bool IsExif(const std::vector<unsigned char>& payload);
    // The value of tag 0x0112 in the first IFD, if the block has one.
    static std::optional<int> Orientation(const std::vector<unsigned char>& payload);
    // Rewrites tag 0x0112 in place; returns false when the block has no such entry.
    static bool SetOrientation(std::vector<unsigned char>& payload, int orientation);
};

}  // namespace pigmora
