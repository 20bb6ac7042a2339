/*
 * Fetches the host's selection mask once for the whole filter rectangle and keeps a copy in the
 * document's channel depth in globals.maskBuffer. ReadMaskUpFront asks the host for the mask,
 * views the returned memory, may trim it to its non-zero area, and converts it. No mask is a
 * success that leaves the buffer empty; failures return a non-zero code.
 */
#include <new>

#include "image/KVResult.h"
#include "plugin/FilterGlobals.h"

namespace pigmora {

Rect MaskBoundingRect(const KVImageBuffer& mask) {
    const Rect& r = mask.rect;
    // Starts inside out, so the first non-zero pixel sets all four edges through min and max. The
    // + 1 below makes the right and bottom edges exclusive.
    Rect b(r.x1, r.y1, r.x0, r.y0);
    bool any = false;
    for (int y = r.y0; y < r.y1; ++y) {
        const unsigned char* row = mask.PixelAddress(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x)
            if (row[std::size_t(x - r.x0) * std::size_t(mask.pixelBytes)] != 0) {
                any = true;
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x + 1);
                b.y1 = std::max(b.y1, y + 1);
            }
    }
    return any ? b : Rect();
}

namespace {
// Converts one 8-bit selection value into the document's channel type.
template <typename T>
void CopyFrom8Bit(const KVImageBuffer& from, KVImageBuffer& to) {
    const Rect r = from.rect.Intersected(to.rect);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const unsigned v = *from.PixelAddress(x, y);
            T* d = reinterpret_cast<T*>(to.PixelAddress(x, y));
            if constexpr (sizeof(T) == 1)
                *d = T(v);
            else if constexpr (sizeof(T) == 2)
                *d = T((v * 32768u + 128u) / 255u);
            else
                *d = T(float(v) / 255.0f);
        }
}
}  // namespace

int ReadMaskUpFront(FilterGlobals& globals) {
    FilterRecord& r = *State().record;
    RequestNothing();
    globals.maskFromTransparency = false;
    globals.maskBuffer.reset();
    if (!r.haveMask)
        return 0;
    const Rect rect = HostFilterRect();
    RequestNothing();
    SetHostMaskRect(rect);
    if (const std::int16_t code = AdvanceState()) {
        RequestNothing();
        return KVResult::FromStatus(code);
    }
    if (!r.maskData) {
        RequestNothing();
        return -1;
    }
    // Points into the host's memory, so the copy below must finish before the host is called
    // again.
    const KVImageBuffer view(static_cast<unsigned char*>(r.maskData), r.maskRowBytes, 1, 1, rect);
    RequestNothing();
    const int depth = HostBytesPerChannel();
    if (depth != 1 && depth != 2 && depth != 4)
        return -1;
    // Only a mask covering the whole image is trimmed; an all-zero one then becomes an empty
    // rectangle. A smaller filter rectangle is kept as it is.
    const Rect target = rect == HostImageRect() ? MaskBoundingRect(view) : rect;
    try {
        auto mask = std::make_unique<KVImageBuffer>(target, depth, 1);
        if (depth == 1)
            CopyFrom8Bit<unsigned char>(view, *mask);
        else if (depth == 2)
            CopyFrom8Bit<std::uint16_t>(view, *mask);
        else
            CopyFrom8Bit<float>(view, *mask);
        globals.maskBuffer = std::move(mask);
    } catch (const std::bad_alloc&) {
        return -108;
    }
    return 0;
}

}  // namespace pigmora
