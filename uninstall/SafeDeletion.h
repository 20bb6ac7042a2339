// Every deletion of the uninstaller goes through DeletionGate. The uninstaller runs as root,
// but much of what it is told to delete comes from the user's own store, which the user and
// any program of theirs can write. So:
//  - every path is made absolute and canonical first: its parent resolved, its last component
//    taken as it stands (a link is removed, never followed);
//  - as root, only what lies inside one of the roots the machine store records (a store that
//    is not root's alone is not read) is deleted;
//  - everything else is deleted by a child process with the invoking user's uid and gid (never
//    root), and only inside the user's own ".../Corvane/<product>" folders or when it is named
//    after the product in the preset folder, the applications folder or a host's plug-in
//    folder; when root itself is the invoking user (no sudo), its own store names what it
//    may delete under the same rules, deleted by this process;
//  - "/", home folders, the XDG base folders, the system's top folders and the ancestors of a
//    root are never deleted, trees are removed without following links or crossing file
//    systems, and a refused path is left alone.
// Every path that stays although it was to go (refused or failed, not merely absent) is
// listed in Left(), so that the user can be told.
// Results are the step result codes of ErrorCodes.h.
#pragma once

#include <sys/types.h>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <vector>

namespace pigmora::uninstall {

// Absolute, with "." and ".." resolved, its parent's links resolved and its last component
// kept as it stands; empty for an empty path.
std::filesystem::path CanonicalPath(const QString& path);

// What a path to delete is, which decides where the user's side may delete it.
enum class DeletionKind {
    ProgramFolder,  // a tree: the stand-alone program's folder
    ComponentFile,  // a file of a shared component
    Shortcut,       // a desktop entry, in the applications folder
    HostPlugin,     // a tree placed into a host's plug-in folder
    Preset,         // the external-editor preset, in the preset folder
};

struct DeletionPlaces {
    QString product;
    bool asRoot = false;  // the process has root's rights
    uid_t uid = 0;        // the invoking user, who deletes what lies outside the roots
    gid_t gid = 0;
    QString home;
    QString configHome;
    QString dataHome;
    QString presetFolder;
    QString applicationsFolder;
    QStringList roots;  // as recorded; unusable ones are dropped
};

class DeletionGate {
public:
    explicit DeletionGate(const DeletionPlaces& places);

    // Only as root and only inside a root (the common data files, the settings component).
    int DeleteTreeInRoots(const QString& path);
    // Inside a root as root, else on the user's side.
    int DeleteTree(const QString& path, DeletionKind kind);
    int DeleteFile(const QString& path, DeletionKind kind);
    // Always on the user's side.
    int DeleteUserFile(const QString& path, DeletionKind kind);
    // A file (or link) the install copied: only as root and inside a root.
    int DeleteFileInRoots(const QString& path);
    // A folder of the installation, only as root and only when it is empty (so the roots'
    // parents that the install made may go too, and nothing in them ever does); the top
    // folders that never go stay. A folder that stays is listed when named is true.
    int RemoveEmptyFolder(const QString& path, bool named);

    // The files of folder whose names match pattern (ignoring case; names starting with "."
    // skipped); only as root and inside a root. 0 when one went, else the last failure's code,
    // else kNotFound. counter, when given, counts the files that went.
    int DeleteFilesMatching(const QString& pattern, int* counter, const QString& folder);
    // In every subfolder, the setting and picture files; a subfolder that lost one is removed
    // when nothing else is left in it.
    int CleanSettingSubfolders(const QString& folder);

    // The paths that were to go and stay, in the order they were met, each once.
    const QStringList& Left() const { return left_; }

    bool IsForbidden(const std::filesystem::path& canonical) const;
    bool IsInsideRoots(const std::filesystem::path& canonical) const;
    bool UserMayDelete(const std::filesystem::path& canonical, DeletionKind kind) const;
    const std::vector<std::filesystem::path>& Roots() const { return roots_; }

private:
    enum class Side { RootOnly, RootOrUser, UserOnly };
    int Delete(const QString& path, DeletionKind kind, bool tree, Side side);
    int DeleteAndNote(const QString& path, DeletionKind kind, bool tree, Side side);
    int AsUser(const std::filesystem::path& path, bool tree) const;
    void Note(const std::filesystem::path& canonical, const QString& path);

    DeletionPlaces places_;
    std::vector<std::filesystem::path> forbidden_;
    std::vector<std::filesystem::path> userBases_;
    std::vector<std::filesystem::path> roots_;
    QStringList left_;
};

// Removes path (a file, a link or a tree) without following links and without leaving the
// file system the tree starts on; what cannot go stays. 0 when the path itself went.
int RemoveTreeNoFollow(const std::filesystem::path& path);
// Removes path when it is not a directory (a link is removed itself).
int RemoveFileNoFollow(const std::filesystem::path& path);

}  // namespace pigmora::uninstall
