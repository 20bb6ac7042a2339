// The navigator: the red box follows the view, and dragging it or clicking beside it reports
// the new centre in image coordinates, kept inside the image. The in-preview controls are
// found among the preview scene's items by their type.
#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTest>

#include "support/FakeHostAdapter.h"
#include "ui/mask/InPreviewParameterControl.h"
#include "ui/preview/ThumbnailWidget.h"

namespace pigmora {
namespace {

class ThumbnailWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        navigator.resize(150, 150);
        navigator.setCurrentRectangle(QRectF(0, 0, 100, 100));
    }
    // The 300 x 200 image is drawn 150 x 100, 25 pixels from the top.
    test::FakeHostAdapter host{{.width = 300, .height = 200}};
    ThumbnailWidget navigator{&host};
};

TEST_F(ThumbnailWidgetTest, ShowsTheImageFittedWithTheWholeImageAsBox) {
    EXPECT_EQ(navigator.DisplayedImage().size(), QSize(150, 100));
    EXPECT_EQ(navigator.ImageArea(), QRectF(0, 25, 150, 100));
    navigator.NewImage();
    EXPECT_EQ(navigator.CurrentRectangle(), QRectF(0, 0, 300, 200));
}

TEST_F(ThumbnailWidgetTest, DraggingTheBoxMovesItsCentreByTheDrag) {
    QSignalSpy recentred(&navigator, &ThumbnailWidget::viewRecentered);
    // Grabbed off its centre: the grip is kept.
    QTest::mousePress(&navigator, Qt::LeftButton, {}, QPoint(20, 40));
    QTest::mouseMove(&navigator, QPoint(70, 60));
    QTest::mouseRelease(&navigator, Qt::LeftButton, {}, QPoint(70, 60));
    ASSERT_EQ(recentred.count(), 1);
    EXPECT_DOUBLE_EQ(recentred[0][0].toDouble(), 150.0);
    EXPECT_DOUBLE_EQ(recentred[0][1].toDouble(), 90.0);
    EXPECT_EQ(navigator.CurrentRectangle(), QRectF(100, 40, 100, 100));
}

TEST_F(ThumbnailWidgetTest, AClickBesideTheBoxCentresItThereWithinTheImage) {
    QSignalSpy recentred(&navigator, &ThumbnailWidget::viewRecentered);
    QTest::mouseClick(&navigator, Qt::LeftButton, {}, QPoint(125, 100));
    ASSERT_EQ(recentred.count(), 1);
    EXPECT_DOUBLE_EQ(recentred[0][0].toDouble(), 250.0);
    EXPECT_DOUBLE_EQ(recentred[0][1].toDouble(), 150.0);
    // Below the drawn image: the centre stops at the image's edge.
    QTest::mouseClick(&navigator, Qt::LeftButton, {}, QPoint(140, 148));
    ASSERT_EQ(recentred.count(), 2);
    EXPECT_DOUBLE_EQ(recentred[1][1].toDouble(), 200.0);
}

TEST(InPreviewParameterControl, IsFoundAmongTheSceneItemsByItsType) {
    QGraphicsScene scene;
    scene.addRect(0, 0, 10, 10);
    auto* control = new InPreviewParameterControl;
    scene.addItem(control);
    int found = 0;
    for (QGraphicsItem* item : scene.items()) {
        if (qgraphicsitem_cast<InPreviewParameterControl*>(item)) {
            EXPECT_EQ(item, control);
            ++found;
        }
    }
    EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace pigmora
