// The control tests run with a QApplication that carries the product's organisation and
// application names (the controls keep their state in QSettings), with every preference in a
// temporary folder, and with a general filter over the fake host adapter (foreground 170,
// background 85, a colour picker that cancels unless told otherwise).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "tests/ui/controls/ControlTestSupport.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PigmoraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("ControlTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
