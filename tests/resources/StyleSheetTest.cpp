// The installed style sheet: Qt drops a sheet it cannot parse as a whole, with no more than a
// warning, so a typo would silently unstyle the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QSlider>
#include <QStringList>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pigmora {
namespace {

QStringList g_Warnings;

void Collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg) {
        g_Warnings << text;
    }
}

QString InstalledStyleSheet() {
    QFile file(QStringLiteral(PIGMORA_FACTORY_DATA_DIR "/Corvane/Pigmora 3/Styles.txt"));
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll())
                                                            : QString();
}

TEST(StyleSheet, ParsesAndReachesTheWidgetsItIsFor) {
    const QString sheet = InstalledStyleSheet();
    ASSERT_FALSE(sheet.isEmpty());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new QTabWidget;
    tabs->addTab(new QWidget, "Settings");
    layout->addWidget(tabs);
    auto* tool = new QToolButton;
    tool->setCheckable(true);
    layout->addWidget(tool);
    auto* group = new QGroupBox("Brush");
    (new QVBoxLayout(group))->addWidget(new QSlider(Qt::Horizontal));
    layout->addWidget(group);

    g_Warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Collect);
    window.setStyleSheet(sheet);
    window.ensurePolished();
    for (QWidget* w : window.findChildren<QWidget*>()) {
        w->ensurePolished();
    }
    window.grab();
    qInstallMessageHandler(previous);

    EXPECT_TRUE(g_Warnings.isEmpty()) << g_Warnings.join('\n').toStdString();
    // The rules do reach the widgets they are for.
    EXPECT_NE(tool->sizeHint(), QToolButton().sizeHint());
}

}  // namespace
}  // namespace pigmora
