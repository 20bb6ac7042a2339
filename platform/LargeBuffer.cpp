/*
 * Allocates by size: plain malloc below 2 MiB, blocks aligned to 2 MiB with huge-page advice from
 * there on. Both kinds are released with free.
 */
#include "platform/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace pigmora {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

}  // namespace

void AdviseHugePages(void* data, std::size_t bytes) {
    // The start rounds up and the end down: 6 MiB from address 3 MiB leaves 4 to 8 MiB.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (data && end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

LargeBuffer::LargeBuffer(std::size_t bytes) {
    if (bytes == 0)
        return;
    // Whole huge pages, so that the advice covers all of it.
    const std::size_t rounded =
        bytes < kHugePage ? bytes : (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // aligned_alloc needs a size that is a multiple of the alignment: 3 MiB was rounded to 4,
    // which Size() then reports.
    void* p = rounded < kHugePage ? std::malloc(rounded) : std::aligned_alloc(kHugePage, rounded);
    if (!p)
        throw std::bad_alloc();
    AdviseHugePages(p, rounded);
    data_.reset(static_cast<unsigned char*>(p));
    size_ = rounded;
}

void LargeBuffer::Free::operator()(unsigned char* p) const {
    std::free(p);
}

}  // namespace pigmora
