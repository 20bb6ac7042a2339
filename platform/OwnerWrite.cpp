#include "platform/OwnerWrite.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <optional>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace pigmora {

namespace {
// The owner of the nearest existing folder above path (a link counts as itself): whoever
// owns the folder can swap what lies in it, so the write is theirs whoever owns the file.
std::optional<std::pair<uid_t, gid_t>> NearestOwner(const QString& path) {
    for (QString p = QFileInfo(path).absolutePath();; p = QFileInfo(p).absolutePath()) {
        struct stat st {};
        if (lstat(QFile::encodeName(p).constData(), &st) == 0)
            return std::pair{st.st_uid, st.st_gid};
        if (p == "/" || p.isEmpty())
            return std::nullopt;
    }
}

bool WithPrivateUmask(const std::function<bool()>& work) {
    const mode_t old = umask(S_IWGRP | S_IWOTH);
    const bool ok = work();
    umask(old);
    return ok;
}
}  // namespace

int RunInChildAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                 const std::function<int()>& work) {
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // System calls only before work: the parent may have had other threads.
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0 ||
            (uid != 0 && geteuid() == 0) || getegid() != gid)
            _exit(255);
        _exit(work() & 0xff);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool RunAsOwnerOf(const QString& path, const std::function<bool()>& work) {
    if (path.isEmpty())
        return false;
    const auto owner = geteuid() == 0 ? NearestOwner(path) : std::nullopt;
    if (!owner || owner->first == 0)
        return WithPrivateUmask(work);
    return RunInChildAs(owner->first, owner->second, {owner->second},
                        [&] { return WithPrivateUmask(work) ? 0 : 1; }) == 0;
}

bool WriteFileAsOwner(const QString& path, const QByteArray& bytes) {
    return RunAsOwnerOf(path, [&] {
        // Never through a link: the file is replaced, whatever it pointed to stays untouched.
        const QFileInfo info(path);
        if (info.isSymLink() || !QDir().mkpath(info.absolutePath()))
            return false;
        // A temporary file renamed over the old one: the folder's owner replaces a file they
        // may not write (one root left there), and a failed write leaves the old one whole.
        QTemporaryFile file(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
        if (!file.open() || file.write(bytes) != bytes.size() || !file.flush() ||
            fsync(file.handle()) != 0)
            return false;
        struct stat old {};
        const mode_t mode =
            lstat(QFile::encodeName(path).constData(), &old) == 0 ? (old.st_mode & 0755) : 0644;
        if (fchmod(file.handle(), mode) != 0 ||
            rename(QFile::encodeName(file.fileName()).constData(),
                   QFile::encodeName(path).constData()) != 0)
            return false;
        file.setAutoRemove(false);
        return true;
    });
}

}  // namespace pigmora
