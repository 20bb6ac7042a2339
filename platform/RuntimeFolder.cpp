#include "platform/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace pigmora {

namespace {
std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? std::string(tmp) : std::string("/tmp");
}

// A folder that is this user's alone: owned by it, a real folder (no link), mode 0700.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}
}  // namespace

void UsePrivateRuntimeFolderWhenUnset() {
    const char* current = std::getenv("XDG_RUNTIME_DIR");
    if (current && *current)
        return;
    std::string folder = TempFolder() + "/pigmora-runtime-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    if (!IsPrivateFolder(folder)) {
        std::string made = TempFolder() + "/pigmora-runtime-XXXXXX";
        if (!::mkdtemp(made.data()))
            return;  // Qt's own fallback and its warning remain
        folder = made;
    }
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

}  // namespace pigmora
