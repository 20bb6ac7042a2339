#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "image/AssertionReporter.h"
#include "tests/app/TestApplication.h"

namespace pigmora::test {

void TestApplication::KVAssertFailed(QString file, unsigned int line, QString function,
                                     void* result) {
    AssertionReporter::Instance().Report(file.toLocal8Bit().constData(), int(line),
                                         function.toLocal8Bit().constData(),
                                         static_cast<int*>(result));
}

}  // namespace pigmora::test

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Preferences, user data and runtime files of the tests never touch the real home.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toLocal8Bit());
    qputenv("PIGMORA_USER_APPDATA", (home.path() + "/user").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("PIGMORA_COMMON_APPDATA"))
        qputenv("PIGMORA_COMMON_APPDATA", PIGMORA_FACTORY_DATA_DIR);
    QDir().mkpath(home.path() + "/runtime");
    QFile::setPermissions(home.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    pigmora::test::TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
