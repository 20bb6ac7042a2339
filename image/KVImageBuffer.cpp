/*
 * Manages pixel memory that a buffer either owns or merely views. Access goes through data in both
 * cases, while storage_ holds the memory only for an owner and frees it on destruction. The
 * constructors defined here and move assignment finish with DeriveSteps, since the steps are
 * cached from the byte sizes and go stale if those change alone.
 */
#include "image/KVImageBuffer.h"

#include <cstring>
#include <limits>

#include <unistd.h>

#include "image/RenderException.h"

namespace pigmora {

namespace {
// Queried once and kept. If the system reports no usable figures, the limit is the largest 64-bit
// value and refuses nothing.
std::uint64_t PhysicalMemoryLimit() {
    static const std::uint64_t limit = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long size = sysconf(_SC_PAGE_SIZE);
        return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size)
                                     : std::numeric_limits<std::uint64_t>::max();
    }();
    return limit;
}
}  // namespace

int KVImageBuffer::PaddedRowBytes(int width, int pixelBytes) {
    const std::int64_t bytes = std::int64_t(width) * pixelBytes;
    if (bytes <= 0)
        return 0;
    // Adding 3 and clearing the two low bits rounds up: 5 pixels of 3 bytes make 15, padded to 16.
    const std::int64_t padded = (bytes + 3) & ~std::int64_t(3);
    if (padded > std::numeric_limits<int>::max())
        throw BadAllocation();
    return int(padded);
}

KVImageBuffer::KVImageBuffer(const Rect& r, int bpc, int ch)
    : pixelBytes(bpc * ch), bytesPerChannel(bpc), channels(ch), rect(r), ownsData(true) {
    // An inverted rectangle counts as empty. Unclamped, a negative height would turn into an
    // enormous unsigned size below.
    const int width = r.Width() > 0 ? r.Width() : 0;
    const int height = r.Height() > 0 ? r.Height() : 0;
    rowBytes = PaddedRowBytes(width, pixelBytes);
    const std::uint64_t size = std::uint64_t(height) * std::uint64_t(rowBytes);
    // More than the machine's memory can never be had; asking would only stall in swap or
    // trip the allocator.
    if (size > PhysicalMemoryLimit())
        throw BadAllocation();
    if (size > 0) {
        try {
            storage_.reset(new unsigned char[size]);
        } catch (const std::bad_alloc&) {
            throw BadAllocation();
        }
        data = storage_.get();
    }
    DeriveSteps();
}

KVImageBuffer::KVImageBuffer(unsigned char* d, int rb, int bpc, int ch, const Rect& r)
    : data(d), rowBytes(rb), pixelBytes(bpc * ch), bytesPerChannel(bpc), channels(ch), rect(r) {
    DeriveSteps();
}

// ownsData stays false and storage_ empty, so the copy is valid only while the original memory
// lives.
KVImageBuffer::KVImageBuffer(const KVImageBuffer& o)
    : data(o.data),
      rowBytes(o.rowBytes),
      pixelBytes(o.pixelBytes),
      bytesPerChannel(o.bytesPerChannel),
      channels(o.channels),
      rect(o.rect) {
    DeriveSteps();
}

// Moving the storage leaves the pixels at the same address, so data stays valid. The source keeps
// its pointer and geometry and becomes a view.
KVImageBuffer::KVImageBuffer(KVImageBuffer&& o) noexcept
    : data(o.data),
      rowBytes(o.rowBytes),
      pixelBytes(o.pixelBytes),
      bytesPerChannel(o.bytesPerChannel),
      channels(o.channels),
      rect(o.rect),
      ownsData(o.ownsData),
      storage_(std::move(o.storage_)) {
    DeriveSteps();
    o.ownsData = false;
}

KVImageBuffer& KVImageBuffer::operator=(KVImageBuffer&& o) noexcept {
    // Without this test, self-assignment would clear ownsData on a buffer that still holds its
    // storage.
    if (this != &o) {
        storage_ = std::move(o.storage_);
        data = o.data;
        rowBytes = o.rowBytes;
        pixelBytes = o.pixelBytes;
        bytesPerChannel = o.bytesPerChannel;
        channels = o.channels;
        rect = o.rect;
        ownsData = o.ownsData;
        o.ownsData = false;
        DeriveSteps();
    }
    return *this;
}

KVImageBuffer::~KVImageBuffer() = default;

void KVImageBuffer::DeriveSteps() {
    // Steps count components, not bytes: three 16-bit channels with 20-byte rows give 3, 10 and
    // 13.
    pixelStep = bytesPerChannel > 0 ? pixelBytes / bytesPerChannel : 0;
    rowStep = bytesPerChannel > 0 ? rowBytes / bytesPerChannel : 0;
    diagonalStep = pixelStep + rowStep;
}

void KVImageBuffer::CopyRectFrom(const Rect& r, const KVImageBuffer& source) {
    const Rect o = r.Intersected(source.rect).Intersected(rect);
    if (o.IsEmpty())
        return;
    const std::size_t bytes = std::size_t(o.Width()) * pixelBytes;
    for (int y = o.y0; y < o.y1; ++y) {
        // memmove allows the two row spans to overlap when both buffers view the same memory.
        std::memmove(PixelAddress(o.x0, y), source.PixelAddress(o.x0, y), bytes);
    }
}

}  // namespace pigmora
