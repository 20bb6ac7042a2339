// The preview view: zooming (steps, limits, fit, 1:1) reported as geometry changes with reason
// 2 and told to the scene, the hand and zoom tools, the cursor slot reached by name, and the
// enter and leave signals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "support/FakeHostAdapter.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"

namespace pigmora {
namespace {

class PreviewViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(400, 300);
        view.show();
        QApplication::processEvents();
        view.ZoomFit();
    }
    QSize Viewport() const { return view.viewport()->size(); }

    test::FakeHostAdapter host{{.width = 900, .height = 600}};
    Preview scene{&host, nullptr};
    PreviewView view{&host, &scene};
};

TEST_F(PreviewViewTest, EveryZoomIsAGeometryChangeOfReasonTwo) {
    const std::vector<std::pair<const char*, std::function<void()>>> actions{
        {"fit", [&] { view.ZoomFit(); }},
        {"1:1", [&] { view.ZoomOneToOne(); }},
        {"in", [&] { view.ZoomIn(); }},
        {"out", [&] { view.ZoomOut(); }},
        {"level", [&] { view.setZoomLevel(0.3); }},
        {"recentre", [&] { view.recenterView(100, 100); }},
    };
    qRegisterMetaType<RedrawReason>();
    for (const auto& [name, action] : actions) {
        QSignalSpy changed(&view, &PreviewView::geometryChanged);
        action();
        ASSERT_GE(changed.count(), 1) << name;
        for (const auto& arguments : changed)
            EXPECT_EQ(arguments[0].value<RedrawReason>(), kRedrawGeometryChanged) << name;
    }
}

TEST_F(PreviewViewTest, FitShowsTheWholeImageAndOneToOneItsPixels) {
    const double fit = std::min(Viewport().width() / 900.0, Viewport().height() / 600.0);
    EXPECT_NEAR(view.ZoomLevel(), fit, 1e-9);
    EXPECT_NEAR(view.transform().m11(), fit, 1e-9);
    QSignalSpy zooms(&scene, &Preview::CurrentZoomChanged);
    QSignalSpy rects(&scene, &Preview::CurrentRectangleChanged);
    view.ZoomOneToOne();
    EXPECT_DOUBLE_EQ(view.ZoomLevel(), 1.0);
    ASSERT_FALSE(zooms.isEmpty());
    EXPECT_DOUBLE_EQ(zooms.last()[0].toDouble(), 1.0);
    // The scene reports the visible part when it paints the new view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rects.isEmpty(); }, 5000));
    const QRectF visible = rects.last()[0].toRectF();
    EXPECT_NEAR(visible.width(), Viewport().width(), 1.0);
    EXPECT_NEAR(visible.height(), Viewport().height(), 1.0);
}

TEST_F(PreviewViewTest, ZoomStepsStayWithinTheLimits) {
    struct Case {
        double start;
        bool in;
        double expected;
    };
    const Case cases[] = {
        {1.0, true, 1.0}, {0.5, true, 2.0 / 3},  {0.5, false, 1.0 / 3}, {0.01, false, 0.01},
        {0.4, true, 0.5}, {0.4, false, 1.0 / 3}, {0.75, true, 1.0},
    };
    for (const Case& c : cases) {
        view.setZoomLevel(c.start);
        c.in ? view.ZoomIn() : view.ZoomOut();
        EXPECT_NEAR(view.ZoomLevel(), c.expected, 1e-9) << c.start << (c.in ? " in" : " out");
    }
    view.setZoomLevel(7.0);
    EXPECT_DOUBLE_EQ(view.ZoomLevel(), PreviewView::kMaximumZoom);
    view.setZoomLevel(0.0001);
    EXPECT_DOUBLE_EQ(view.ZoomLevel(), PreviewView::kMinimumZoom);
}

TEST_F(PreviewViewTest, HandDragScrollsAndTheZoomToolZooms) {
    view.ZoomOneToOne();
    view.recenterView(450, 300);
    QWidget* port = view.viewport();
    const int x0 = view.horizontalScrollBar()->value(), y0 = view.verticalScrollBar()->value();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(port, QPoint(150, 120));
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(150, 120));
    EXPECT_EQ(view.horizontalScrollBar()->value(), x0 + 50);
    EXPECT_EQ(view.verticalScrollBar()->value(), y0 + 30);

    view.useZoomTool();
    view.setZoomLevel(0.5);
    QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_NEAR(view.ZoomLevel(), 2.0 / 3, 1e-9);
    QTest::mouseClick(port, Qt::LeftButton, Qt::AltModifier, QPoint(200, 150));
    EXPECT_NEAR(view.ZoomLevel(), 0.5, 1e-9);

    // A held space bar drags with any tool.
    view.ZoomOneToOne();
    view.spacePressed();
    const int x2 = view.horizontalScrollBar()->value();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(port, QPoint(180, 150));
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(180, 150));
    EXPECT_EQ(view.horizontalScrollBar()->value(), x2 + 20);
    view.spaceReleased();
}

TEST_F(PreviewViewTest, TheCursorSlotIsReachedByName) {
    view.useHandDrag();
    EXPECT_TRUE(view.viewport()->testAttribute(Qt::WA_SetCursor));
    EXPECT_TRUE(QMetaObject::invokeMethod(&view, "_q_unsetViewportCursor"));
    EXPECT_FALSE(view.viewport()->testAttribute(Qt::WA_SetCursor));
}

TEST_F(PreviewViewTest, EnteringAndLeavingAreSignalledWithTheEvent) {
    qRegisterMetaType<QEvent*>();
    QSignalSpy entered(&view, &PreviewView::previewEntered);
    QSignalSpy left(&view, &PreviewView::previewLeft);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&view, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    ASSERT_EQ(entered.count(), 1);
    ASSERT_EQ(left.count(), 1);
    EXPECT_EQ(entered[0][0].value<QEvent*>(), &enter);
    EXPECT_EQ(left[0][0].value<QEvent*>(), &leave);
}

TEST_F(PreviewViewTest, ANewImageIsFitted) {
    view.ZoomOneToOne();
    view.NewImageLoaded();
    EXPECT_NEAR(view.ZoomLevel(), std::min(Viewport().width() / 900.0, Viewport().height() / 600.0),
                1e-9);
}

}  // namespace
}  // namespace pigmora
