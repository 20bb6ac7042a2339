/*
 * Small helpers for the encoders: the text of a failed step, the list of things left out, and a
 * loop that writes a whole buffer to a descriptor.
 */
#include "imageio/ImageEncoder.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "imageio/ImageIOException.h"

namespace pigmora {

QString WriteDetail(const EncodeSettings& settings, const char* text, int code) {
    QString detail = ImageIOText(text).arg(code);
    if (settings.outputPath.isEmpty())
        return detail;
    // Only a positive code is an errno with a cause to look up; for -1 the path alone is appended.
    if (code > 0)
        return detail + QLatin1Char(' ') + ImageIOException::Cause(settings.outputPath, code);
    return detail + QStringLiteral(" '%1'").arg(settings.outputPath);
}

void LeaveOut(const EncodeSettings& settings, const QString& what) {
    if (settings.leftOut)
        settings.leftOut->append(what);
}

int WriteAllBytes(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Zero bytes written sets no errno and retrying might never end, so it is reported as EIO.
        if (n == 0)
            return EIO;
        p += n;
        size -= std::size_t(n);
    }
    return 0;
}

}  // namespace pigmora
