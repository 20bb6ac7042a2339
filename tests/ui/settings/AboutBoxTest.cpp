// The about box: its version line, its credits, and the clicks that close it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "ui/settings/AboutBox.h"

namespace pigmora {
namespace {

TEST(AboutBox, TheVersionLineIsBoldAndNamesAnUnknownVersion) {
    EXPECT_EQ(AboutBox::VersionText(""), "Product Version: <b>?.?.? x64 Release</b>");
    EXPECT_EQ(AboutBox::VersionText("3.0.1"), "Product Version: <b>3.0.1 x64 Release</b>");
    AboutBox box;
    // The label is looked up by its object name, so renaming it in the box breaks this test.
    auto* qt = box.findChild<QLabel*>("aboutQtVersion");
    ASSERT_NE(qt, nullptr);
    EXPECT_EQ(qt->text(), QString("Qt Version: <b>%1</b>").arg(QT_VERSION_STR));
}

TEST(AboutBox, WithoutAnInstalledCreditsFileTheBuiltInOnesShow) {
    // An installed file would be shown in place of the built-in text, so the test makes sense only
    // without one.
    ASSERT_FALSE(QFile::exists("AppData:AboutBox/Credits.txt"));
    QFile builtIn(":/credits.txt");
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly | QIODevice::Text));
    AboutBox box;
    auto* credits = box.findChild<QLabel*>("aboutCredits");
    ASSERT_NE(credits, nullptr);
    EXPECT_FALSE(credits->text().isEmpty());
    // The bytes are read as Latin-1, one character each; decoding them as UTF-8 would change any
    // character above 127.
    EXPECT_EQ(credits->text(), QString::fromLatin1(builtIn.readAll()));
    for (const char* picture : {":/product_logo.png", ":/company_logo.png"})
        EXPECT_FALSE(QPixmap(picture).isNull()) << picture;
}

TEST(AboutBox, ALeftClickOnAnyPartClosesItARightClickDoesNot) {
    // This box only supplies the number of labels. A left click closes a box, so each target below
    // gets a fresh one, and the index finds the same label in each since all boxes are built
    // alike.
    AboutBox probe;
    const QList<AboutBoxLabel*> labels = probe.findChildren<AboutBoxLabel*>();
    ASSERT_EQ(labels.size(), 6);
    // Each label by its place among the box's labels, then the box's own background (-1).
    for (int target = -1; target < labels.size(); ++target) {
        AboutBox box;
        box.show();
        QWidget* widget =
            target < 0 ? static_cast<QWidget*>(&box) : box.findChildren<AboutBoxLabel*>()[target];
        const QPoint at = target < 0 ? QPoint(1, 1) : widget->rect().center();
        // The right click must come first, while the box is still open.
        QTest::mouseClick(widget, Qt::RightButton, {}, at);
        EXPECT_TRUE(box.isVisible()) << target;
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        EXPECT_FALSE(box.isVisible()) << target;
        EXPECT_EQ(box.result(), QDialog::Accepted) << target;
    }
}

// A click needs both halves. Otherwise the release of a button that was pressed elsewhere would
// close the box.
TEST(AboutBox, AReleaseWithoutAPressClosesNothing) {
    AboutBox box;
    box.show();
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(box.isVisible());
}

}  // namespace
}  // namespace pigmora
