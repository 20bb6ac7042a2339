// Opening outside files for reading without hanging: a FIFO's open waits for a writer for
// ever and a device such as /dev/zero never ends, so only a regular file is opened. The path
// is checked before the open, the open does not block (a FIFO put in place after the check
// cannot hold it) and the descriptor is checked again. Any thread.
#pragma once

#include <cstdint>

#include <QFile>
#include <QString>

namespace pigmora {

struct RegularFile {
    int fd = -1;              // open for reading, close-on-exec; -1 when refused
    std::uint64_t size = 0;   // bytes, when open
    int error = 0;            // errno of a failed stat or open
    bool notRegular = false;  // the path names a FIFO, a device, a folder or a socket
    unsigned fileType = 0;    // its stat type bits (S_IFMT) when notRegular

    RegularFile() = default;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();
    // The descriptor for another owner to close; this object forgets it.
    int Release();
};

void OpenRegularFile(const QString& path, RegularFile& file);
// The same into a QFile (read-only, with the given extra flags such as Text); false when the
// path is refused or cannot be opened.
bool OpenRegularFile(const QString& path, QFile& file,
                     QIODevice::OpenMode mode = QIODevice::ReadOnly);

// The reason a refused file was not opened, for messages: the system's text, or what the
// path names instead of a file ("a FIFO (named pipe), not a file", "a device, not a file" ...).
QString RegularFileProblem(const RegularFile& file);

}  // namespace pigmora
