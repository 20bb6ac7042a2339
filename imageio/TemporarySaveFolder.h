// Where a save writes the new file before it replaces the target: a private folder beside the
// target, ".<target's file name>.pigmora-XXXXXX" (owner-only), that holds the new file under
// the name "painting.<target's suffix in lower case>" and whatever the XMP toolkit writes
// beside it while it puts the packet in. The folder stays locked (flock) while this object
// lives; Commit renames the file over the target, and the folder goes with the object.
//
// A run killed while writing leaves its folder behind, but no lock: the kernel drops a lock
// with its process. RemoveLeftovers removes such folders and nothing else: only folders of
// this naming, owned by the user running, that no process holds locked (a save in progress, of
// this process or another), and only while they hold nothing but files of this naming.
// Where the file system has no locks, nothing is ever taken for a leftover. Any thread; one
// object on one thread.
#pragma once

#include <QString>

namespace pigmora {

class TemporarySaveFolder {
public:
    // Makes and locks the folder beside targetPath; on failure FilePath() is empty and Error()
    // says why (errno).
    explicit TemporarySaveFolder(const QString& targetPath);
    ~TemporarySaveFolder();
    TemporarySaveFolder(const TemporarySaveFolder&) = delete;
    TemporarySaveFolder& operator=(const TemporarySaveFolder&) = delete;

    // The new file's path inside the folder; empty when the folder could not be made.
    const QString& FilePath() const { return filePath_; }
    int Error() const { return error_; }
    // Renames the new file over the target: 0, or the errno of the failed rename.
    int Commit();

    // Removes the leftovers of killed saves in folder (see above). Never fails; a folder that
    // cannot be read or a leftover that cannot be removed is left alone.
    static void RemoveLeftovers(const QString& folder);
    // Whether a file name has the naming of these folders.
    static bool IsFolderName(const QString& name);

private:
    QString targetPath_;
    QString folderPath_;
    QString filePath_;
    int fd_ = -1;  // the folder, open and locked
    int error_ = 0;
};

}  // namespace pigmora
