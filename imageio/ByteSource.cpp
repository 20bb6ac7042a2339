/*
 * Copies a requested byte range out of a memory block or a file descriptor, cutting it short where
 * the data ends.
 */
#include "imageio/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace pigmora {

ByteSource::~ByteSource() = default;

std::size_t MemoryByteSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
    // Must come first: size_ - offset below would wrap around for an offset past the end.
    if (offset >= size_)
        return 0;
    const std::size_t count = std::min<std::uint64_t>(n, size_ - offset);
    std::memcpy(buffer, data_ + offset, count);
    return count;
}

std::size_t FileByteSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
    std::size_t done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < n) {
        const ssize_t got = ::pread(fd_, out + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file and errors both stop here, so bytes already read still count.
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

}  // namespace pigmora
