/*
 * Raises two glibc allocator limits for the whole process; where the macros are not defined, the
 * call does nothing.
 */
#include "platform/MemoryReuse.h"

#include <cstddef>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace pigmora {

void KeepFreedMemoryForReuse() {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    constexpr int kReuseLimit = 1 << 30;
    mallopt(M_MMAP_THRESHOLD, kReuseLimit);
    mallopt(M_TRIM_THRESHOLD, kReuseLimit);
#endif
}

}  // namespace pigmora
