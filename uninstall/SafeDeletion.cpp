/*
 * Decides whether a path may be deleted and with whose rights, then deletes it by name relative to
 * an open folder. The DeletionGate constructor builds the forbidden paths, the user's base folders
 * and the usable roots, and the later checks only read them. Most public calls go through
 * DeleteAndNote to Delete, which makes the path canonical, refuses forbidden ones and picks root's
 * side or the user's side. Both sides end in RemoveTreeNoFollow or RemoveFileNoFollow, on the
 * user's side in a child process when a root process serves another user. RemoveEmptyFolder and
 * the pattern deletions make their own checks.
 */
#include "uninstall/SafeDeletion.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <QDir>
#include <algorithm>
#include <array>
#include <string>

#include "platform/OwnerWrite.h"
#include "uninstall/ErrorCodes.h"

namespace fs = std::filesystem;

namespace pigmora::uninstall {

// ENOTEMPTY and EEXIST share a code because rmdir may report a folder with contents as either. An
// errno not listed, such as EBUSY, becomes access denied. The two not-found codes matter to
// DeleteAndNote, which does not list such paths as left.
int ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return kSuccess;
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
            return kPathNotFound;
        case ENOTEMPTY:
        case EEXIST:
            return kDirectoryNotEmpty;
        default:
            return kAccessDenied;
    }
}

namespace {
fs::path ToPath(const QString& text) {
    return fs::path(text.toStdString());
}

// Links are resolved in the part of the path that exists and the rest is kept as written. The last
// component is followed too, so a caller that means the link itself must pass only the parent. On
// an error the path comes back unchanged.
fs::path Resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    return ec ? path : out;
}

// True when child lies strictly below parent (both canonical).
bool IsBelow(const fs::path& child, const fs::path& parent) {
    // The comparison goes part by part, so /opt/ab is not below /opt/a. For /opt/a/b and /opt/a
    // the walk ends with c at "b", which gives true; for equal paths c is at the end, which gives
    // false.
    auto c = child.begin();
    for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
        if (p->empty())
            continue;  // the empty last part of a path ending in a separator
        if (c == child.end() || *c != *p)
            return false;
    }
    return c != child.end() && !c->empty();
}

bool IsSameOrBelow(const fs::path& child, const fs::path& parent) {
    return child == parent || IsBelow(child, parent);
}

// Owns a descriptor and closes it at the end of the scope. A negative one is accepted, so a failed
// open can be wrapped first and tested through get() afterwards. Copying is off because two owners
// would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The names in the folder open at fd, without "." and "..".
std::vector<std::string> EntryNames(int fd) {
    // The names are all collected before the caller deletes anything, so removals cannot disturb
    // the reading. An empty list can also mean the folder could not be read; for a tree, the
    // removal of the still full folder then fails and reports it.
    std::vector<std::string> names;
    // closedir closes the descriptor fdopendir was given, so it gets a copy and the caller's stays
    // open. The copy shares the read position, so a second call on the same fd would start where
    // the first one ended.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return names;
    DIR* dir = fdopendir(copy);
    if (!dir) {
        close(copy);
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// Removes everything in the folder open at fd that lies on device; true when all went.
bool EmptyFolder(int fd, dev_t device) {
    // A failure is remembered but does not end the loop, so as much as possible goes even when one
    // entry has to stay.
    bool all = true;
    for (const std::string& name : EntryNames(fd)) {
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            all = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != device) {
                all = false;  // a mount point: another file system's files stay
                continue;
            }
            // If the name has become a link since fstatat, O_NOFOLLOW makes the open fail instead
            // of leading out of the tree.
            const Fd sub(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // The order matters: a folder can be removed only once it is empty, so the contents go
            // first and the folder last.
            if (sub.get() < 0 || !EmptyFolder(sub.get(), device) ||
                unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                all = false;
        } else if (unlinkat(fd, name.c_str(), 0) != 0) {
            all = false;
        }
    }
    return all;
}

// For product P the names P and P.desktop match and P2.desktop does not. An empty product matches
// nothing; without that test every name starting with "." would.
bool NamedAfter(const fs::path& path, const std::string& product) {
    const std::string name = path.filename().string();
    return !product.empty() && (name == product || name.starts_with(product + "."));
}

// Where /bin is a link to /usr/bin, both paths enter the list, so neither the link nor its target
// can be named for deletion. Relative paths are skipped, as they would depend on the current
// directory.
void AddBothForms(std::vector<fs::path>& list, const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return;
    const fs::path canonical = CanonicalPath(path);
    list.push_back(canonical);
    list.push_back(Resolved(canonical));
}

QString XdgOr(const char* name, const QString& fallback) {
    const QString set = qEnvironmentVariable(name);
    return set.isEmpty() ? fallback : set;
}

// The result codes a child can report through its 8-bit exit status.
constexpr std::array kChildCodes = {kSuccess,           kFileNotFound, kPathNotFound, kAccessDenied,
                                    kDirectoryNotEmpty, kBadPathName,  kNotFound};

// The status is the code's index in kChildCodes, which AsUser turns back into the code. A code not
// in the table becomes 3, the index of kAccessDenied, so that entry has to keep its position.
int ChildStatusOf(int code) {
    const auto it = std::find(kChildCodes.begin(), kChildCodes.end(), code);
    return it == kChildCodes.end() ? 3 : static_cast<int>(it - kChildCodes.begin());
}
}  // namespace

fs::path CanonicalPath(const QString& text) {
    if (text.isEmpty())
        return {};
    std::error_code ec;
    // ".." is worked out on the text before any link is resolved: /a/b/../c/ becomes /a/c/ even
    // when b is a link.
    fs::path path = fs::absolute(ToPath(QDir::fromNativeSeparators(text)), ec).lexically_normal();
    if (ec)
        return {};
    // A trailing separator leaves the path without a file name. Dropping it turns /a/c/ into /a/c,
    // so the last component below is c and not empty.
    if (!path.has_filename() && path != path.root_path())
        path = path.parent_path();
    if (path == path.root_path())
        return path;
    // Only the parent is resolved. If c in /a/c is a link, the result still names the link, and
    // that is what a deletion removes.
    return Resolved(path.parent_path()) / path.filename();
}

int RemoveFileNoFollow(const fs::path& path) {
    // The parent stays open across the check and the removal, so both act in the same folder even
    // if its path is renamed in between.
    const Fd parent(open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0)
        return ErrorFromErrno(errno);
    struct stat st {};
    if (fstatat(parent.get(), path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ErrorFromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return kAccessDenied;
    return unlinkat(parent.get(), path.filename().c_str(), 0) == 0 ? kSuccess
                                                                   : ErrorFromErrno(errno);
}

int RemoveTreeNoFollow(const fs::path& path) {
    const Fd parent(open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0)
        return ErrorFromErrno(errno);
    const fs::path leaf = path.filename();
    const char* name = leaf.c_str();
    struct stat st {};
    if (fstatat(parent.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ErrorFromErrno(errno);
    // A link to a folder is not a directory here, so the link goes and its target stays.
    if (!S_ISDIR(st.st_mode))
        return unlinkat(parent.get(), name, 0) == 0 ? kSuccess : ErrorFromErrno(errno);
    {
        const Fd tree(openat(parent.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (tree.get() < 0)
            return ErrorFromErrno(errno);
        // The result is not needed: if anything stayed, the removal below fails and its errno
        // becomes the code, normally kDirectoryNotEmpty.
        EmptyFolder(tree.get(), st.st_dev);
    }
    return unlinkat(parent.get(), name, AT_REMOVEDIR) == 0 ? kSuccess : ErrorFromErrno(errno);
}

// The forbidden list must be complete before the recorded roots are looked at, since each root is
// tested against it.
DeletionGate::DeletionGate(const DeletionPlaces& places) : places_(places) {
    forbidden_.push_back("/");
    for (const char* top : {"/usr", "/usr/local", "/opt", "/etc", "/var", "/bin", "/lib"})
        AddBothForms(forbidden_, top);
    setpwent();
    // Every account's home folder is forbidden, not only the invoking user's. The entry's text is
    // copied at once because the next getpwent may overwrite it.
    while (const passwd* pw = getpwent()) {
        if (pw->pw_dir && *pw->pw_dir)
            AddBothForms(forbidden_, QString::fromLocal8Bit(pw->pw_dir));
    }
    endpwent();
    const QString home = places.home;
    AddBothForms(forbidden_, home);
    AddBothForms(forbidden_, qEnvironmentVariable("HOME"));
    AddBothForms(forbidden_, places.configHome);
    AddBothForms(forbidden_, places.dataHome);
    // The default cache and state folders are built from the home folder, so without one they are
    // not added.
    if (!home.isEmpty()) {
        AddBothForms(forbidden_, XdgOr("XDG_CACHE_HOME", home + "/.cache"));
        AddBothForms(forbidden_, XdgOr("XDG_STATE_HOME", home + "/.local/state"));
    }
    AddBothForms(forbidden_, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    for (const QString& dir :
         XdgOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share").split(':', Qt::SkipEmptyParts))
        AddBothForms(forbidden_, dir);
    for (const QString& dir : XdgOr("XDG_CONFIG_DIRS", "/etc/xdg").split(':', Qt::SkipEmptyParts))
        AddBothForms(forbidden_, dir);

    // The bases are resolved to the end because the paths compared with them have resolved
    // parents. If /home/ann is a link to /data/ann, a file in it arrives as /data/ann/x and would
    // not lie below /home/ann.
    for (const QString& base : {places.home, places.configHome, places.dataHome})
        if (!base.isEmpty() && QDir::isAbsolutePath(base))
            userBases_.push_back(Resolved(CanonicalPath(base)));

    // A root that is, or holds, a folder that must never go is no root.
    for (const QString& recorded : places.roots) {
        if (recorded.isEmpty() || !QDir::isAbsolutePath(recorded))
            continue;
        const fs::path root = CanonicalPath(recorded);
        // A recorded /usr is dropped because it is itself forbidden and also holds /usr/local. A
        // root such as /usr/local/lib/Corvane/P holds none of the fixed folders and passes them.
        const bool holdsForbidden =
            std::any_of(forbidden_.begin(), forbidden_.end(),
                        [&](const fs::path& f) { return IsSameOrBelow(f, root); });
        if (!holdsForbidden)
            roots_.push_back(root);
    }
    // Nor is one that holds another root.
    std::erase_if(roots_, [&](const fs::path& r) {
        return std::any_of(roots_.begin(), roots_.end(),
                           [&](const fs::path& o) { return IsBelow(o, r); });
    });
}

bool DeletionGate::IsForbidden(const fs::path& canonical) const {
    if (canonical.empty() || canonical == canonical.root_path())
        return true;
    // The resolved form is compared as well, so a link that points to a forbidden folder is
    // refused although only the link would go.
    const fs::path resolved = Resolved(canonical);
    for (const fs::path& f : forbidden_)
        if (canonical == f || resolved == f)
            return true;
    // With the root /opt/x/P, the folder /opt/x is refused because deleting it would take the root
    // along. The root itself is not below itself and passes.
    for (const fs::path& root : roots_)
        if (IsBelow(root, canonical))
            return true;
    return false;
}

bool DeletionGate::IsInsideRoots(const fs::path& canonical) const {
    return std::any_of(roots_.begin(), roots_.end(),
                       [&](const fs::path& root) { return IsSameOrBelow(canonical, root); });
}

bool DeletionGate::UserMayDelete(const fs::path& canonical, DeletionKind kind) const {
    const std::string product = places_.product.toStdString();
    if (product.empty())
        return false;
    // Inside one of the user's own ".../Corvane/<product>" folders.
    for (const fs::path& base : userBases_) {
        if (!IsBelow(canonical, base))
            continue;
        // Climbs from the path towards the base. For base /home/ann and path
        // /home/ann/Corvane/P/x, it looks at x, then at P, whose parent is Corvane, and accepts.
        // The product folder itself is accepted as well, the Corvane folder above it is not.
        for (fs::path p = canonical; IsBelow(p, base); p = p.parent_path()) {
            if (p.filename() == product && p.parent_path().filename() == "Corvane")
                return true;
        }
    }
    if (!NamedAfter(canonical, product))
        return false;
    // From here the name already fits the product. The preset and the shortcut must also lie
    // directly in their folder, not deeper, and an unset folder accepts nothing.
    switch (kind) {
        case DeletionKind::Preset:
            return !places_.presetFolder.isEmpty() &&
                   canonical.parent_path() == Resolved(CanonicalPath(places_.presetFolder));
        case DeletionKind::Shortcut:
            return !places_.applicationsFolder.isEmpty() &&
                   canonical.parent_path() == Resolved(CanonicalPath(places_.applicationsFolder));
        case DeletionKind::HostPlugin:
            // A host's plug-in folder is wherever the user put the host; the name tells ours.
            return true;
        // These kinds have no place of their own on the user's side; they pass only inside the
        // product folders accepted above.
        case DeletionKind::ProgramFolder:
        case DeletionKind::ComponentFile:
            break;
    }
    return false;
}

int DeletionGate::Delete(const QString& path, DeletionKind kind, bool tree, Side side) {
    const fs::path canonical = CanonicalPath(path);
    // The length is in bytes: /ab has 3 and is turned away, /abc has 4 and goes on. An empty path
    // also ends here.
    if (canonical.native().size() < 4)
        return kBadPathName;
    // This comes before the choice of side, so neither a root nor the user's rules can allow a
    // forbidden path.
    if (IsForbidden(canonical))
        return kAccessDenied;
    if (side != Side::UserOnly && places_.asRoot && IsInsideRoots(canonical))
        return tree ? RemoveTreeNoFollow(canonical) : RemoveFileNoFollow(canonical);
    // A path outside the roots gets here, as does one inside them when the process is not root or
    // the call is UserOnly. RootOnly calls end here without trying the user's rights.
    if (side == Side::RootOnly || !UserMayDelete(canonical, kind))
        return kAccessDenied;
    return AsUser(canonical, tree);
}

int DeletionGate::AsUser(const fs::path& path, bool tree) const {
    // Without root's rights the process can delete only what its own user may, so no child is
    // needed.
    if (!places_.asRoot)
        return tree ? RemoveTreeNoFollow(path) : RemoveFileNoFollow(path);
    // Root run without sudo: the invoking user is root, whose own store named the path and
    // whose rules it passed.
    if (places_.uid == 0)
        return tree ? RemoveTreeNoFollow(path) : RemoveFileNoFollow(path);
    // The groups are looked up before the fork: the child only makes system calls.
    std::vector<gid_t> groups(64);
    if (const passwd* pw = getpwuid(places_.uid)) {
        int count = static_cast<int>(groups.size());
        // getgrouplist returns a negative value when the array is too small and sets count to the
        // number needed. For 70 groups the first call fails with 64 places, the array grows to 70
        // and the second call fills it.
        if (getgrouplist(pw->pw_name, places_.gid, groups.data(), &count) < 0) {
            groups.resize(count);
            getgrouplist(pw->pw_name, places_.gid, groups.data(), &count);
        }
        groups.resize(count);
    } else {
        // A uid without an account entry gets its primary group only.
        groups.assign(1, places_.gid);
    }
    const int status = RunInChildAs(places_.uid, places_.gid, groups, [&] {
        return ChildStatusOf(tree ? RemoveTreeNoFollow(path) : RemoveFileNoFollow(path));
    });
    // A status outside the table, negative ones included, stands for no code and is reported as
    // access denied.
    if (status < 0 || status >= static_cast<int>(kChildCodes.size()))
        return kAccessDenied;
    return kChildCodes[status];
}

int DeletionGate::DeleteAndNote(const QString& path, DeletionKind kind, bool tree, Side side) {
    const int result = Delete(path, kind, tree, side);
    // A path that went or was not there is no leftover. Other results are passed to Note, which
    // checks the disk once more.
    if (result == kSuccess || result == kFileNotFound || result == kPathNotFound ||
        result == kNotFound)
        return result;
    Note(CanonicalPath(path), path);
    return result;
}

void DeletionGate::Note(const fs::path& canonical, const QString& path) {
    struct stat st {};
    const QString shown = canonical.empty() ? path : QString::fromStdString(canonical.string());
    // lstat also finds a link whose target is gone. The canonical form is what gets compared, so
    // two spellings of one path are listed once.
    if (!canonical.empty() && lstat(canonical.c_str(), &st) == 0 && !left_.contains(shown))
        left_.append(shown);
}

int DeletionGate::DeleteFileInRoots(const QString& path) {
    return DeleteAndNote(path, DeletionKind::ComponentFile, false, Side::RootOnly);
}

int DeletionGate::RemoveEmptyFolder(const QString& path, bool named) {
    const fs::path canonical = CanonicalPath(path);
    if (canonical.native().size() < 4)
        return kBadPathName;
    struct stat st {};
    if (lstat(canonical.c_str(), &st) != 0)
        return ErrorFromErrno(errno);
    const fs::path resolved = Resolved(canonical);
    // IsForbidden is not used here because it also refuses the folders above a root, which this
    // call may remove once they are empty.
    const bool forbidden =
        std::any_of(forbidden_.begin(), forbidden_.end(),
                    [&](const fs::path& f) { return canonical == f || resolved == f; });
    int result = kAccessDenied;
    if (places_.asRoot && !forbidden && S_ISDIR(st.st_mode))
        result = rmdir(canonical.c_str()) == 0 ? kSuccess : ErrorFromErrno(errno);
    if (result != kSuccess && named)
        Note(canonical, path);
    return result;
}

int DeletionGate::DeleteTreeInRoots(const QString& path) {
    return DeleteAndNote(path, DeletionKind::ProgramFolder, true, Side::RootOnly);
}

int DeletionGate::DeleteTree(const QString& path, DeletionKind kind) {
    return DeleteAndNote(path, kind, true, Side::RootOrUser);
}

int DeletionGate::DeleteFile(const QString& path, DeletionKind kind) {
    return DeleteAndNote(path, kind, false, Side::RootOrUser);
}

int DeletionGate::DeleteUserFile(const QString& path, DeletionKind kind) {
    return DeleteAndNote(path, kind, false, Side::UserOnly);
}

int DeletionGate::DeleteFilesMatching(const QString& pattern, int* counter, const QString& folder) {
    const fs::path canonical = CanonicalPath(folder);
    if (canonical.native().size() < 5)
        return kInvalidParameter;
    if (!places_.asRoot || IsForbidden(canonical) || !IsInsideRoots(canonical))
        return kAccessDenied;
    // CanonicalPath leaves the last component unresolved, so it may be a link. O_NOFOLLOW then
    // makes the open fail, and the files in the link's target stay.
    const Fd fd(open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return ErrorFromErrno(errno);
    const std::string glob = pattern.toStdString();
    int result = kNotFound;
    bool anyWent = false;
    for (const std::string& name : EntryNames(fd.get())) {
        if (name.starts_with('.') || fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) != 0)
            continue;
        struct stat st {};
        if (fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (unlinkat(fd.get(), name.c_str(), 0) == 0) {
            anyWent = true;
            result = kSuccess;
            if (counter)
                ++*counter;
        } else if (!anyWent) {
            // A failure counts only while nothing has gone. If a.png fails, b.png goes and c.png
            // fails, the result is kSuccess and the counter rises by 1.
            result = ErrorFromErrno(errno);
        }
    }
    return result;
}

int DeletionGate::CleanSettingSubfolders(const QString& folder) {
    const fs::path canonical = CanonicalPath(folder);
    // The cleaning is optional to the caller: a folder that is refused or cannot be opened also
    // gives kSuccess.
    if (canonical.empty() || !places_.asRoot || !IsInsideRoots(canonical))
        return kSuccess;
    const Fd fd(open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return kSuccess;
    for (const std::string& name : EntryNames(fd.get())) {
        struct stat st {};
        if (name.starts_with('.') ||
            fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const QString sub = QString::fromStdString((canonical / name).string());
        // One counter runs over all four patterns, so a single file removed by any of them is
        // enough to try removing the subfolder. A subfolder that was already empty loses nothing
        // and stays.
        int counter = 0;
        for (const char* pattern : {"*.f1s", "*.png", "*.jpg", "*.jpeg"})
            DeleteFilesMatching(pattern, &counter, sub);
        if (counter > 0)
            unlinkat(fd.get(), name.c_str(), AT_REMOVEDIR);  // stays while it holds anything
    }
    return kSuccess;
}

}  // namespace pigmora::uninstall
