/*
 * Turns a path into a descriptor known to be a regular file, or into a record of why there is
 * none. The path version fills a RegularFile and sets fd and size only after stat, open and fstat
 * have all succeeded. The QFile version runs it and then moves the descriptor over, while
 * RegularFileProblem puts the recorded fields into words. Callers pass a fresh RegularFile, since
 * its fields are not reset on entry.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

namespace pigmora {

RegularFile::~RegularFile() {
    if (fd >= 0)
        ::close(fd);
}

int RegularFile::Release() {
    const int released = fd;
    fd = -1;
    return released;
}

void OpenRegularFile(const QString& path, RegularFile& file) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        file.error = errno;
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        file.notRegular = true;
        file.fileType = info.st_mode & S_IFMT;
        return;
    }
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        file.error = errno;
        return;
    }
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        if (known) {
            file.notRegular = true;
            file.fileType = info.st_mode & S_IFMT;
        } else {
            file.error = errno;
        }
        ::close(fd);
        return;
    }
    // Reads of a regular file never block; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.fd = fd;
    // Taken from the fstat of the open descriptor, so it belongs to the file that will be read
    // even if the path was replaced after the first stat.
    file.size = std::uint64_t(info.st_size);
}

bool OpenRegularFile(const QString& path, QFile& file, QIODevice::OpenMode mode) {
    RegularFile regular;
    OpenRegularFile(path, regular);
    if (regular.fd < 0 ||
        !file.open(regular.fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    // QFile closes the descriptor from here on; without the release, regular's destructor would
    // close it a second time. After a failed open it is still regular's to close.
    regular.Release();
    return true;
}

QString RegularFileProblem(const RegularFile& file) {
    if (file.notRegular) {
        // What stands there, since the system's own text ("Success") would say nothing.
        switch (file.fileType) {
            case S_IFIFO:
                return QCoreApplication::translate("RegularFile",
                                                   "a FIFO (named pipe), not a file");
            case S_IFCHR:
            case S_IFBLK:
                return QCoreApplication::translate("RegularFile", "a device, not a file");
            case S_IFDIR:
                return QCoreApplication::translate("RegularFile", "a folder, not a file");
            case S_IFSOCK:
                return QCoreApplication::translate("RegularFile", "a socket, not a file");
            default:
                return QCoreApplication::translate("RegularFile", "not a regular file");
        }
    }
    // With no errno recorded, EIO gives an error text where 0 would read as success.
    return QString::fromLocal8Bit(std::strerror(file.error != 0 ? file.error : EIO));
}

}  // namespace pigmora
