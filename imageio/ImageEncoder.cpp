#include "imageio/ImageEncoder.h"

#include <cerrno>

#include <unistd.h>

namespace pigmora {

int WriteAllBytes(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        p += n;
        size -= std::size_t(n);
    }
    return 0;
}

}  // namespace pigmora
