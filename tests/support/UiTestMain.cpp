// Entry point of the user-interface tests: the product's application object (names, search
// paths, style sheet), with the preferences, the user's data and the machine-wide data in
// temporary folders, so that no test reads or writes the real home.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app/BaseGraphicsApplication.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("PIGMORA_USER_APPDATA", (home.path() + "/user").toLocal8Bit());
    qputenv("PIGMORA_COMMON_APPDATA", (home.path() + "/common").toLocal8Bit());
    QDir().mkpath(home.path() + "/common");
    pigmora::BaseGraphicsApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
