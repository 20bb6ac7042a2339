#include "platform/InvokingUser.h"

#include <pwd.h>
#include <unistd.h>
#include <QDir>

namespace pigmora {

namespace {
// A decimal id from the environment; false when it is absent or not a plain number.
bool IdFromEnvironment(const char* name, unsigned long& id) {
    bool ok = false;
    const QString text = qEnvironmentVariable(name);
    id = text.toULong(&ok);
    return ok && !text.isEmpty();
}

QString XdgFolder(const char* name, const QString& home, const char* fallback) {
    const QString set = qEnvironmentVariable(name);
    // XDG folders given as relative paths count as unset, as every desktop reads them.
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return QDir::cleanPath(set);
    return home.isEmpty() ? QString() : QDir::cleanPath(home + "/" + fallback);
}
}  // namespace

InvokingUser InvokingUser::Current() {
    InvokingUser user;
    user.uid = getuid();
    user.gid = getgid();
    unsigned long id = 0;
    bool sudo = false;
    if (IdFromEnvironment("SUDO_UID", id)) {
        user.uid = static_cast<uid_t>(id);
        sudo = user.uid != getuid();
        user.gid = IdFromEnvironment("SUDO_GID", id) ? static_cast<gid_t>(id) : user.uid;
    }
    const QString envHome = qEnvironmentVariable("HOME");
    if (!sudo && !envHome.isEmpty()) {
        user.home = QDir::cleanPath(envHome);
    } else if (const passwd* pw = getpwuid(user.uid); pw && pw->pw_dir) {
        user.home = QDir::cleanPath(QString::fromLocal8Bit(pw->pw_dir));
    }
    user.configHome = XdgFolder("XDG_CONFIG_HOME", user.home, ".config");
    user.dataHome = XdgFolder("XDG_DATA_HOME", user.home, ".local/share");
    return user;
}

}  // namespace pigmora
