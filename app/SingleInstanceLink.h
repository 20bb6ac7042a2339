// The link between the running stand-alone instance and later starts. The running instance
// owns a named shared-memory segment of 1 MiB that holds, from its first byte, a QDataStream
// string list (big-endian, a 32-bit count, then each string as a 32-bit byte length and its
// UTF-16 code units) of image paths handed over to it; a later start appends its paths and
// ends, and the running instance takes them out on each poll, leaving an empty list.
//
// Ownership is a lock on a file in the user's runtime folder, which the system drops when the
// owner ends in any way, so a segment left behind by a crashed instance is recognised as
// orphaned, removed and made anew by the next start. A second lock file serialises every read
// and write of the list, also across the owner's start-up. Both files and the segment are
// created owner-only (0600). Paths that do not fit into the segment are not handed over and
// are given back to the caller to report. GUI thread of each process.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace pigmora {

class SingleInstanceLink {
public:
    static constexpr int kSegmentSize = 1048576;

    enum class Outcome {
        Running,     // no instance ran: this one is now the running instance
        HandedOver,  // the paths went to the running instance; this one is to end
        Alone,       // the link cannot be used: this instance runs on its own, unlinked
    };
    struct HandOverResult {
        Outcome outcome = Outcome::Alone;
        QStringList notHandedOver;  // paths that did not fit (HandedOver only)
    };

    // key names the segment; the lock files are named after it.
    explicit SingleInstanceLink(const QString& key);
    // Releases the segment when this is the running instance.
    ~SingleInstanceLink();
    SingleInstanceLink(const SingleInstanceLink&) = delete;
    SingleInstanceLink& operator=(const SingleInstanceLink&) = delete;

    HandOverResult HandOverOrBecomeRunning(const QStringList& files);
    // The running instance's poll: the paths handed over since the last poll, leaving an
    // empty list behind; false (nothing taken) when the list cannot be locked this time.
    bool TakeHandedOverFiles(QStringList& files);
    // Stops being the running instance: later starts become running instances of their own.
    // Returns the paths handed over since the last poll, which would otherwise be lost.
    QStringList Release();
    bool IsRunningInstance() const;

    // The segment's key of the application in this user's session: its name followed by
    // "rt-4x534", then the user id and a digest of the session's runtime folder, so that
    // each session of each user has a running instance of its own (the segments' names are
    // one name space for the whole machine, the lock files are the session's).
    static QString KeyFor(const QString& applicationName);
    static QString KeyFor(const QString& applicationName, const QString& runtimeFolder);
    // The folder of the lock files: the user's runtime folder (XDG_RUNTIME_DIR), else the
    // temporary folder.
    static QString RuntimeFolder();
    static QByteArray Serialize(const QStringList& list);
    // The count, then strings until the count is reached or the bytes end.
    static QStringList Deserialize(const QByteArray& bytes);

private:
    struct Segment;
    bool LockList();
    void UnlockList();

    QString key_;
    QString ownerPath_;
    QString listLockPath_;
    int ownerFd_ = -1;
    int listLockFd_ = -1;
    std::unique_ptr<Segment> segment_;
};

}  // namespace pigmora
