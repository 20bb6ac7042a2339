// For the test programs that build the product's application object: preferences, user data
// and runtime files go into a temporary folder, never into the real home; the factory data
// comes from the build unless the environment names another folder. Call before the
// application object exists; the folder lives as long as the returned object.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace pigmora::test {

inline std::unique_ptr<QTemporaryDir> UseTemporaryUserFolders(const char* factoryDataDir) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", (home->path() + "/config").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home->path() + "/runtime").toLocal8Bit());
    qputenv("PIGMORA_USER_APPDATA", (home->path() + "/user").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("PIGMORA_COMMON_APPDATA"))
        qputenv("PIGMORA_COMMON_APPDATA", factoryDataDir);
    QDir().mkpath(home->path() + "/runtime");
    QFile::setPermissions(home->path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return home;
}

}  // namespace pigmora::test
