#include "imageio/TemporarySaveFolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace pigmora {

namespace {

constexpr char kMarker[] = ".pigmora-";
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;
constexpr std::size_t kRandomLength = 6;  // what mkdtemp puts in place of "XXXXXX"
constexpr char kInnerPrefix[] = "painting";
// A folder that a cleaner of another process took just after it was made is given up for a
// new one; that many times in a row means something else is wrong.
constexpr int kAttempts = 16;

bool IsFolderNameBytes(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length < 2 + kMarkerLength + kRandomLength || name[0] != '.')
        return false;
    const char* marker = name + length - kRandomLength - kMarkerLength;
    if (std::strncmp(marker, kMarker, kMarkerLength) != 0)
        return false;
    for (const char* c = marker + kMarkerLength; *c; ++c) {
        const bool alphanumeric =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!alphanumeric)
            return false;
    }
    return true;
}

// The new file, and the XMP toolkit's copies of it ("painting.jpg._00_").
bool IsInnerName(const char* name) {
    return std::strncmp(name, kInnerPrefix, sizeof kInnerPrefix - 1) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::vector<std::string> EntryNames(int folderFd) {
    std::vector<std::string> names;
    const int copy = ::dup(folderFd);
    if (copy < 0)
        return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// Removes the files of an open save folder. Where anything in it is not certainly one of ours
// (another name, a link, a folder, another owner), nothing is removed and false comes back.
bool RemoveOwnFiles(int folderFd) {
    const std::vector<std::string> names = EntryNames(folderFd);
    for (const std::string& name : names) {
        struct stat info {};
        if (!IsInnerName(name.c_str()) ||
            ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            return false;
    }
    bool all = true;
    for (const std::string& name : names)
        all = ::unlinkat(folderFd, name.c_str(), 0) == 0 && all;
    return all;
}

// The folder's name for a target file name: kept within a file name's limit, whatever the
// length of the target's.
QByteArray FolderTemplate(const QFileInfo& target) {
    constexpr qsizetype kRoom = NAME_MAX - 1 - qsizetype(kMarkerLength) - qsizetype(kRandomLength);
    QString name = target.fileName();
    while (QFile::encodeName(name).size() > kRoom)
        name.chop(1);
    return QFile::encodeName(target.absolutePath()) + "/." + QFile::encodeName(name) + kMarker +
           QByteArray(qsizetype(kRandomLength), 'X');
}

}  // namespace

bool TemporarySaveFolder::IsFolderName(const QString& name) {
    return IsFolderNameBytes(QFile::encodeName(name).constData());
}

TemporarySaveFolder::TemporarySaveFolder(const QString& targetPath) : targetPath_(targetPath) {
    const QFileInfo target(targetPath);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QByteArray path = FolderTemplate(target);
        if (!::mkdtemp(path.data())) {
            error_ = errno;
            return;
        }
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            if (error_ == ENOENT)
                continue;  // a cleaner took it before it was locked
            ::rmdir(path.constData());
            return;
        }
        // Held by a cleaner that found it between mkdtemp and here: it removes it. Where the
        // file system has no locks, cleaners cannot take any folder either.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) != 0 || ::lstat(path.constData(), &named) != 0 ||
            !SameFile(held, named)) {
            ::close(fd);
            continue;
        }
        // Whatever the umask, the folder is the owner's alone, and a cleaner knows it by that.
        ::fchmod(fd, 0700);
        fd_ = fd;
        folderPath_ = QFile::decodeName(path);
        const QString suffix = target.suffix().toLower();  // as the XMP toolkit knows it
        filePath_ = folderPath_ + QLatin1Char('/') + QLatin1String(kInnerPrefix) +
                    (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        error_ = 0;
        return;
    }
    error_ = error_ != 0 ? error_ : EAGAIN;
}

TemporarySaveFolder::~TemporarySaveFolder() {
    if (fd_ < 0)
        return;
    // Removed while still locked, so that no cleaner takes part in it.
    RemoveOwnFiles(fd_);
    ::rmdir(QFile::encodeName(folderPath_).constData());
    ::close(fd_);
}

int TemporarySaveFolder::Commit() {
    if (filePath_.isEmpty())
        return error_ != 0 ? error_ : EINVAL;
    if (::rename(QFile::encodeName(filePath_).constData(),
                 QFile::encodeName(targetPath_).constData()) != 0)
        return errno;
    return 0;
}

void TemporarySaveFolder::RemoveLeftovers(const QString& folder) {
    const int folderFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    for (const std::string& name : EntryNames(folderFd)) {
        if (!IsFolderNameBytes(name.c_str()))
            continue;
        const int fd =
            ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {
        }, named{};
        // Ours: the user's own private folder, held by no process (a save in progress keeps
        // its lock), and still the one of that name once locked.
        const bool leftover = ::fstat(fd, &held) == 0 && S_ISDIR(held.st_mode) &&
                              held.st_uid == ::geteuid() && (held.st_mode & 07777) == 0700 &&
                              ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                              ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                              SameFile(held, named);
        if (leftover && RemoveOwnFiles(fd))
            ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
        ::close(fd);
    }
    ::close(folderFd);
}

}  // namespace pigmora
