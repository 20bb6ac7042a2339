// Entry point of the user-interface tests: the product's application object (names, search
// paths, style sheet) and media, with the preferences and the user's data in temporary
// folders, so that no test reads or writes the real home. The machine-wide data is the build's
// (textures, factory settings) unless the environment names another.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/BaseGraphicsApplication.h"
#include "styles/Media.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toLocal8Bit());
    QDir().mkpath(home.path() + "/runtime");
    QFile::setPermissions(home.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PIGMORA_USER_APPDATA", (home.path() + "/user").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("PIGMORA_COMMON_APPDATA"))
        qputenv("PIGMORA_COMMON_APPDATA", PIGMORA_FACTORY_DATA_DIR);
    pigmora::RegisterMedia();
    pigmora::BaseGraphicsApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
