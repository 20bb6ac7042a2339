/*
 * Finds the orientation entry of an EXIF payload and reads or overwrites its 16-bit value in
 * place. Both operations go through OrientationValueOffset, which checks the headers, sets up the
 * TiffView with the block's byte order and walks the first IFD. Offsets count from the TIFF
 * header, not from the start of the payload.
 */
#include "imageio/ExifBlock.h"

#include <cstdint>
#include <cstring>

namespace pigmora {

namespace {

constexpr std::size_t kHeader = 6;  // "Exif\0\0"
constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;

struct TiffView {
    unsigned char* data;
    std::size_t size;
    bool bigEndian;

    // Compares against the space left instead of adding, so a huge offset cannot wrap around. The
    // accessors below check nothing themselves.
    bool Has(std::size_t offset, std::size_t bytes) const {
        return offset <= size && bytes <= size - offset;
    }
    unsigned U16(std::size_t o) const {
        return bigEndian ? (data[o] << 8) | data[o + 1] : data[o] | (data[o + 1] << 8);
    }
    std::uint32_t U32(std::size_t o) const {
        return bigEndian ? (std::uint32_t(data[o]) << 24) | (std::uint32_t(data[o + 1]) << 16) |
                               (std::uint32_t(data[o + 2]) << 8) | data[o + 3]
                         : (std::uint32_t(data[o + 3]) << 24) | (std::uint32_t(data[o + 2]) << 16) |
                               (std::uint32_t(data[o + 1]) << 8) | data[o];
    }
    // Value 6 is stored as 00 06 in big-endian order and as 06 00 in little-endian; bits above the
    // low 16 are dropped.
    void Put16(std::size_t o, unsigned v) {
        data[o + (bigEndian ? 0 : 1)] = static_cast<unsigned char>(v >> 8);
        data[o + (bigEndian ? 1 : 0)] = static_cast<unsigned char>(v);
    }
};

// Offset (within the TIFF structure) of the value field of the orientation entry, or 0.
std::size_t OrientationValueOffset(const std::vector<unsigned char>& payload, TiffView& view) {
    // The 8 bytes after the prefix hold the byte order, the number 42 and the IFD offset, so the
    // reads up to U32(4) need no further check.
    if (!ExifBlock::IsExif(payload) || payload.size() < kHeader + 8)
        return 0;
    // The const is cast away so that one view serves both callers; only SetOrientation writes, and
    // its payload is not const.
    view.data = const_cast<unsigned char*>(payload.data()) + kHeader;
    view.size = payload.size() - kHeader;
    if (view.data[0] == 'I' && view.data[1] == 'I')
        view.bigEndian = false;
    else if (view.data[0] == 'M' && view.data[1] == 'M')
        view.bigEndian = true;
    else
        return 0;
    if (view.U16(2) != 42)
        return 0;
    const std::size_t ifd = view.U32(4);
    if (!view.Has(ifd, 2))
        return 0;
    const unsigned count = view.U16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        // Entries of 12 bytes follow the 2-byte count: with the IFD at 8, entry 0 is at 10 and
        // entry 1 at 22.
        const std::size_t entry = ifd + 2 + std::size_t(i) * 12;
        if (!view.Has(entry, 12))
            return 0;
        if (view.U16(entry) == kOrientationTag) {
            if (view.U16(entry + 2) != kShortType || view.U32(entry + 4) < 1)
                return 0;
            // A SHORT lies in the first two bytes of the value field in either byte order. The
            // result is at least 10, which leaves 0 free to mean not found.
            return entry + 8;
        }
    }
    return 0;
}

}  // namespace

bool ExifBlock::IsExif(const std::vector<unsigned char>& payload) {
    return payload.size() >= kHeader && std::memcmp(payload.data(), "Exif\0\0", kHeader) == 0;
}

std::optional<int> ExifBlock::Orientation(const std::vector<unsigned char>& payload) {
    TiffView view{};
    const std::size_t at = OrientationValueOffset(payload, view);
    if (at == 0)
        return std::nullopt;
    return int(view.U16(at));
}

bool ExifBlock::SetOrientation(std::vector<unsigned char>& payload, int orientation) {
    TiffView view{};
    const std::size_t at = OrientationValueOffset(payload, view);
    if (at == 0)
        return false;
    view.Put16(at, unsigned(orientation));
    return true;
}

}  // namespace pigmora
