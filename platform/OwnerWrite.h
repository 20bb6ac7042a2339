// Writing a whole file the way a program running as root should write into folders that
// belong to someone else (a user's store or preset under their home): as the owner of the
// nearest existing folder above the path, in a child process with that owner's ids, so a link
// planted on the way leads the write nowhere the owner could not write anyway, and what is
// made stays theirs. The file is replaced through a temporary file (never written through a
// link), so a failed write leaves the old contents whole. New folders and the file get no
// group or other write right.
#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace pigmora {

bool WriteFileAsOwner(const QString& path, const QByteArray& bytes);
// Runs work as the owner of the nearest existing folder above path (in a child when that is not
// the process's own user), with new files and folders getting no group or other write right;
// its result.
bool RunAsOwnerOf(const QString& path, const std::function<bool()>& work);
// Runs work in a forked child that has taken the given groups, gid and uid (and is not root
// unless uid is 0); the child's exit status is work's result, 0 to 255. -1 when the child
// could not be made or ended otherwise; 255 when it could not take the ids.
int RunInChildAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                 const std::function<int()>& work);

}  // namespace pigmora
