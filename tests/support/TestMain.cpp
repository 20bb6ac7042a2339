// Test entry point: a QApplication exists for every test, so code that needs an event loop,
// QtConcurrent or widgets behaves as it does in the program.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/RuntimeFolder.h"

int main(int argc, char** argv) {
    pigmora::UsePrivateRuntimeFolderWhenUnset();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
