// The user on whose behalf the process runs: under sudo the one SUDO_UID and SUDO_GID name,
// else the process's real user. Its home comes from the password database (HOME when the
// process runs as that user and HOME is set), its XDG folders from XDG_CONFIG_HOME and
// XDG_DATA_HOME when set, else below the home.
#pragma once

#include <sys/types.h>
#include <QString>

namespace pigmora {

struct InvokingUser {
    uid_t uid = 0;
    gid_t gid = 0;
    QString home;
    QString configHome;
    QString dataHome;

    static InvokingUser Current();
};

}  // namespace pigmora
