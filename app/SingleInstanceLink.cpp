/*
 * Lets a later start pass its file paths to the instance already running, through shared memory
 * guarded by two file locks. HandOverOrBecomeRunning tries the owner lock: whoever gets it creates
 * the segment and keeps the descriptor open, while others append their paths to the list in the
 * segment. The owner then empties the list with TakeHandedOverFiles and gives up its role in
 * Release. Each access to the list runs between LockList and UnlockList, except that Release goes
 * on even if the lock cannot be had.
 */
#include "app/SingleInstanceLink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <cerrno>
#include <cstring>

namespace pigmora {

namespace bip = boost::interprocess;

namespace {

constexpr int kLockTimeoutMs = 2000;

// Owner-only, and closed on exec so that a process started from here never inherits a lock.
int OpenLockFile(const QString& path) {
    // The file's content is never used, only the lock on it, so an existing file is opened as it
    // is.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

std::string SegmentName(const QString& key) {
    return key.toStdString();
}

}  // namespace

// The mapping is declared last and so is undone before the memory object it came from.
struct SingleInstanceLink::Segment {
    bip::shared_memory_object memory;
    bip::mapped_region region;
    char* Data() { return static_cast<char*>(region.get_address()); }
};

QString SingleInstanceLink::RuntimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    return folder;
}

SingleInstanceLink::SingleInstanceLink(const QString& key) : key_(key) {
    const QString folder = RuntimeFolder();
    // A key may hold characters a file name cannot; the lock files only need to be unique.
    QString safe = key;
    safe.replace('/', '_');
    ownerPath_ = folder + "/" + safe + ".owner";
    listLockPath_ = folder + "/" + safe + ".lock";
}

SingleInstanceLink::~SingleInstanceLink() {
    // Must come before the close below, since Release takes the list lock through that descriptor.
    Release();
    if (listLockFd_ >= 0)
        ::close(listLockFd_);
}

QString SingleInstanceLink::KeyFor(const QString& applicationName) {
    return KeyFor(applicationName, RuntimeFolder());
}

QString SingleInstanceLink::KeyFor(const QString& applicationName, const QString& runtimeFolder) {
    // Hashing turns a folder path of any length into 16 hex digits, free of slashes, that fit into
    // a segment name.
    const QByteArray session =
        QCryptographicHash::hash(QFile::encodeName(runtimeFolder), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return applicationName +
           QStringLiteral("rt-4x534-%1-%2").arg(::geteuid()).arg(QString::fromLatin1(session));
}

QByteArray SingleInstanceLink::Serialize(const QStringList& list) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A fixed stream version keeps the layout the same for two processes built with different Qt
    // versions.
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(list.size());
    for (const QString& s : list)
        out << s;
    return bytes;
}

QStringList SingleInstanceLink::Deserialize(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_0);
    // Stays 0 if the bytes are too short to hold a count, which yields an empty list.
    quint32 count = 0;
    in >> count;
    QStringList list;
    // The count is not trusted: a damaged segment must not make us reserve gigabytes.
    for (quint32 i = 0; i < count && !in.atEnd(); ++i) {
        QString s;
        in >> s;
        // A string cut short by the end of the bytes is dropped; those read before it are kept.
        if (in.status() != QDataStream::Ok)
            break;
        list.append(s);
    }
    return list;
}

// Polls every 5 ms instead of blocking, so a stuck holder delays the caller by about two seconds
// at most. A signal or a busy lock is retried, any other error gives up at once. The descriptor
// stays open for the next call.
bool SingleInstanceLink::LockList() {
    if (listLockFd_ < 0)
        listLockFd_ = OpenLockFile(listLockPath_);
    if (listLockFd_ < 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    while (::flock(listLockFd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || clock.elapsed() > kLockTimeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

void SingleInstanceLink::UnlockList() {
    if (listLockFd_ >= 0)
        ::flock(listLockFd_, LOCK_UN);
}

bool SingleInstanceLink::IsRunningInstance() const {
    return ownerFd_ >= 0 && segment_ != nullptr;
}

// The list lock is held from the ownership test to the end, so a second start cannot find the
// owner lock taken while the segment is still being made.
SingleInstanceLink::HandOverResult SingleInstanceLink::HandOverOrBecomeRunning(
    const QStringList& files) {
    HandOverResult result;
    // The result still says Alone, its default.
    if (!LockList())
        return result;
    const std::string name = SegmentName(key_);
    const int owner = OpenLockFile(ownerPath_);
    if (owner >= 0 && ::flock(owner, LOCK_EX | LOCK_NB) == 0) {
        // Nobody owns the link: whatever segment is left was an ended instance's.
        ownerFd_ = owner;
        try {
            // create_only below throws if the name exists, so a leftover has to go first.
            bip::shared_memory_object::remove(name.c_str());
            bip::permissions perms;
            perms.set_permissions(0600);
            auto segment = std::make_unique<Segment>();
            segment->memory =
                bip::shared_memory_object(bip::create_only, name.c_str(), bip::read_write, perms);
            segment->memory.truncate(kSegmentSize);
            segment->region = bip::mapped_region(segment->memory, bip::read_write);
            // Four zero bytes are a count of 0, hence an empty list.
            std::memset(segment->Data(), 0, 4);
            // Assigned last: an exception in any step above leaves segment_ null, and
            // IsRunningInstance stays false.
            segment_ = std::move(segment);
            result.outcome = Outcome::Running;
        } catch (const bip::interprocess_exception&) {
            ::close(ownerFd_);
            // Closing the descriptor has dropped the owner lock, so a later start can try for it;
            // the outcome remains Alone.
            ownerFd_ = -1;
        }
        UnlockList();
        return result;
    }
    if (owner >= 0)
        ::close(owner);
    try {
        bip::shared_memory_object memory(bip::open_only, name.c_str(), bip::read_write);
        bip::mapped_region region(memory, bip::read_write);
        if (region.get_size() < std::size_t(kSegmentSize)) {
            UnlockList();
            return result;
        }
        char* data = static_cast<char*>(region.get_address());
        // fromRawData does not copy, but the strings read from it are copies, so the segment may
        // be overwritten below.
        QStringList combined = Deserialize(QByteArray::fromRawData(data, kSegmentSize));
        // Each string adds its 32-bit length and its UTF-16 code units to the list.
        qint64 size = Serialize(combined).size();
        int handed = 0;
        for (const QString& f : files) {
            // A path of 8 characters takes 4 + 16 = 20 bytes; added to an empty list of 4 bytes it
            // makes 24.
            const qint64 added = 4 + 2 * qint64(f.size());
            if (size + added > kSegmentSize) {
                result.notHandedOver.append(f);
                // Goes on rather than stopping, as a shorter path further on may still fit.
                continue;
            }
            combined.append(f);
            size += added;
            ++handed;
        }
        if (handed > 0) {
            const QByteArray bytes = Serialize(combined);
            // Older bytes may remain behind the new list; the count at the front keeps them from
            // being read.
            std::memcpy(data, bytes.constData(), std::size_t(bytes.size()));
        }
        // Holds even if no path fitted; the caller learns of that from notHandedOver.
        result.outcome = Outcome::HandedOver;
    } catch (const bip::interprocess_exception&) {
        result.outcome = Outcome::Alone;
    }
    UnlockList();
    return result;
}

bool SingleInstanceLink::TakeHandedOverFiles(QStringList& files) {
    // Cleared first, so the caller never sees old paths when this returns false.
    files.clear();
    if (!IsRunningInstance() || !LockList())
        return false;
    char* data = segment_->Data();
    files = Deserialize(QByteArray::fromRawData(data, kSegmentSize));
    // Zeroing the count empties the list. It happens under the same lock as the read, so no path
    // can be appended in between and lost.
    std::memset(data, 0, 4);
    UnlockList();
    return true;
}

QStringList SingleInstanceLink::Release() {
    QStringList pending;
    if (!IsRunningInstance()) {
        if (ownerFd_ >= 0) {
            ::close(ownerFd_);
            ownerFd_ = -1;
        }
        return pending;
    }
    const bool locked = LockList();
    pending = Deserialize(QByteArray::fromRawData(segment_->Data(), kSegmentSize));
    segment_.reset();
    // The name is removed while the owner lock is still held. After closing it, a new start could
    // already have made its own segment, and this call would delete that one.
    bip::shared_memory_object::remove(SegmentName(key_).c_str());
    ::close(ownerFd_);
    ownerFd_ = -1;
    if (locked)
        UnlockList();
    return pending;
}

}  // namespace pigmora
