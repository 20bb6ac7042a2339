// The preview view, driven by real mouse, wheel and key events on its viewport: zoom steps,
// fit and the scene's limits, geometry changes counted per operation, the wheel's anchor, the
// zoom rectangle, tools with their cursors, the before view and fit mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/BaseGraphicsApplication.h"
#include "filter/GeneralFilter.h"
#include "render/Pigmora.h"
#include "support/FakeHostAdapter.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"

namespace pigmora {
namespace {

// A view of one fake image, shown and fitted.
struct ViewRig {
    // The view starts fitted at 400 x 300 unless a test gives another size, and a test that needs
    // a fixed zoom sets it afterwards. The clock lambda holds this rig's address, so a rig must
    // not be copied or moved.
    explicit ViewRig(const test::FakeImageOptions& options, QSize size = {400, 300})
        : host(options) {
        // QSignalSpy can only record the argument of geometryChanged if its type is known to the
        // meta-object system.
        qRegisterMetaType<RedrawReason>();
        view.SetClock([this] { return now; });
        view.resize(size);
        view.show();
        // Pending show and resize events are delivered first, so that the fit below works with the
        // final viewport size.
        QApplication::processEvents();
        view.ZoomFit();
    }
    double Zoom() const { return view.ZoomLevel(); }
    QWidget* Port() { return view.viewport(); }
    QPointF SceneAt(QPoint p) const { return view.mapToScene(p); }
    // The image's bounds in viewport pixels.
    QRect ImageOnScreen() const { return view.mapFromScene(view.sceneRect()).boundingRect(); }

    // Sends one wheel turn at a viewport point and returns whether the event was still accepted
    // afterwards. A delta of 120 is one notch of an ordinary wheel.
    bool Wheel(QPoint at, int delta) {
        QWheelEvent wheel(QPointF(at), QPointF(Port()->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // The event starts out accepted, so a false result means that a handler ignored it.
        wheel.accept();
        QApplication::sendEvent(Port(), &wheel);
        return wheel.isAccepted();
    }
    // Keys go to the view itself, unlike the wheel and mouse events, which go to its viewport. The
    // repeat flag marks the event as keyboard auto-repeat.
    void Key(Qt::Key key, bool press, bool repeat = false) {
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier,
                        QString(), repeat);
        QApplication::sendEvent(&view, &event);
    }
    // A shown window's new size arrives through the event loop.
    void Resize(int w, int h) {
        view.resize(w, h);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.size() == QSize(w, h); }, 2000));
        QApplication::processEvents();
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(Port(), Qt::LeftButton, {}, from);
        QTest::mouseMove(Port(), to);
        QTest::mouseRelease(Port(), Qt::LeftButton, {}, to);
    }

    // Milliseconds, advanced by hand. Members are destroyed in reverse order, so the view goes
    // before the scene, the host and the clock value that it uses.
    qint64 now = 1000;
    test::FakeHostAdapter host;
    Preview scene{&host, nullptr};
    PreviewView view{&host, &scene};
};

// Larger than the default view at 1:1, so it scrolls both ways; at zoom 0.25 it is 225 x 150 and
// lies wholly inside.
const test::FakeImageOptions kPhoto{.width = 900, .height = 600};

TEST(PreviewView, ZoomStepsGoToTheNeighbouringStepAndStopAtTheLimits) {
    ViewRig rig(kPhoto);
    struct Case {
        double start;
        bool in;
        double expected;
        int reports;
    };
    // A start between two steps goes to the nearest one in the direction asked: 0.4 lies between
    // 0.3333 and 0.5. At 1.0 and 0.01 the zoom stays and no change is reported.
    for (const Case& c :
         {Case{0.4, true, 0.5, 1}, Case{0.4, false, 0.3333, 1}, Case{0.5, true, 0.6667, 1},
          Case{0.75, true, 1.0, 1}, Case{1.0, true, 1.0, 0}, Case{0.01, false, 0.01, 0}}) {
        // The start zoom is set before the spy exists, so its own report is not counted.
        rig.view.setZoomLevel(c.start);
        QSignalSpy changed(&rig.view, &PreviewView::geometryChanged);
        c.in ? rig.view.ZoomIn() : rig.view.ZoomOut();
        EXPECT_DOUBLE_EQ(rig.Zoom(), c.expected) << c.start << (c.in ? " in" : " out");
        EXPECT_EQ(changed.count(), c.reports) << c.start << (c.in ? " in" : " out");
        // Both axes must carry the same factor, or the image would be distorted while ZoomLevel()
        // still looked right.
        EXPECT_DOUBLE_EQ(rig.view.transform().m11(), rig.Zoom());
        EXPECT_DOUBLE_EQ(rig.view.transform().m22(), rig.Zoom());
    }
    // A zoom set directly is clamped to the range 0.01 to 1.0, but need not be one of the steps.
    rig.view.setZoomLevel(7.0);
    EXPECT_DOUBLE_EQ(rig.Zoom(), 1.0);
    rig.view.setZoomLevel(0.0001);
    EXPECT_DOUBLE_EQ(rig.Zoom(), 0.01);
}

// The fit keeps 20 pixels free across, and 25 plus the caption's height down. For the photo the
// width allows 380 / 900 = 0.4222, so the height decides once the caption is taller than about
// 21.7 pixels.
TEST(PreviewView, FitLeavesRoomForTheCaptionAndNeverEnlarges) {
    ViewRig photo(kPhoto);
    const double expected =
        std::min((400.0 - 20) / 900, (300.0 - 25 - photo.scene.CaptionHeight()) / 600);
    EXPECT_GT(photo.scene.CaptionHeight(), 0);
    EXPECT_DOUBLE_EQ(photo.Zoom(), expected);
    EXPECT_TRUE(photo.view.FitMode());

    // The room alone would allow 780 / 20 = 39 across, so the result shows the cap at 1:1.
    ViewRig small({.width = 20, .height = 20}, {800, 600});
    EXPECT_DOUBLE_EQ(small.Zoom(), 1.0);
}

// Three screen pixels for two image pixels need a zoom of 3 / 2 = 1.5. This minimum overrides the
// usual upper limit of 1.0, so each operation below must end at 1.5, even 1:1 and a typed 0.125.
TEST(PreviewView, AnImageTwoPixelsWideStaysThreePixelsWide) {
    ViewRig rig({.width = 2, .height = 50});
    EXPECT_DOUBLE_EQ(rig.Zoom(), 1.5);
    for (const auto& [name, action] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"in", [&] { rig.view.ZoomIn(); }},
             {"out", [&] { rig.view.ZoomOut(); }},
             {"typed", [&] { rig.view.setZoomLevel(0.125); }},
             {"1:1", [&] { rig.view.ZoomOneToOne(); }},
             {"fit", [&] { rig.view.ZoomFit(); }}}) {
        action();
        EXPECT_DOUBLE_EQ(rig.Zoom(), 1.5) << name;
        EXPECT_DOUBLE_EQ(rig.view.transform().m11(), 1.5) << name;
    }
}

TEST(PreviewView, GeometryChangesAreReportedOncePerOperation) {
    struct Case {
        const char* name;
        double startZoom;  // 0: fitted
        std::function<void(ViewRig&)> act;
        int reports;
    };
    const QPoint middle(200, 150);
    // A click reports once more than the zoom step alone: 2 where the step changes the zoom, 1 at
    // the limit where it does not.
    auto zoomClick = [middle](ViewRig& r) {
        r.view.useZoomTool();
        QTest::mouseClick(r.Port(), Qt::LeftButton, {}, middle);
    };
    // Holding Alt turns the hand into the zoom-out tool for the click. The key is released again
    // within the operation, so that press, click and release are counted together.
    auto zoomOutClick = [middle](ViewRig& r) {
        r.view.useHandDrag();
        r.Key(Qt::Key_Alt, true);
        QTest::mouseClick(r.Port(), Qt::LeftButton, {}, middle);
        r.Key(Qt::Key_Alt, false);
    };
    // The counts are exact because each report can cause a redraw. Asking for 1:1 reports even
    // when the zoom is already 1.0, whereas a step or wheel turn stopped by the limit reports
    // nothing. A resize in fit mode gives 2, one more than without it, as the image is fitted
    // anew.
    const Case cases[] = {
        {"fit", 0.5, [](ViewRig& r) { r.view.ZoomFit(); }, 1},
        {"1:1", 0.5, [](ViewRig& r) { r.view.ZoomOneToOne(); }, 1},
        {"1:1 again", 1.0, [](ViewRig& r) { r.view.ZoomOneToOne(); }, 1},
        {"typed", 0.5, [](ViewRig& r) { r.view.setZoomLevel(0.3); }, 1},
        {"area", 0.25,
         [](ViewRig& r) {
             r.view.ZoomInArea({150, 120}, {250, 180});
         },
         1},
        {"recentre", 1.0, [](ViewRig& r) { r.view.recenterView(0.2, 0.7); }, 1},
        {"scroll bar", 1.0, [](ViewRig& r) { r.view.horizontalScrollBar()->setValue(40); }, 1},
        {"step in", 0.5, [](ViewRig& r) { r.view.ZoomIn(); }, 1},
        {"step in at 1:1", 1.0, [](ViewRig& r) { r.view.ZoomIn(); }, 0},
        {"wheel", 0.5, [middle](ViewRig& r) { r.Wheel(middle, 120); }, 1},
        {"wheel in at 1:1", 1.0, [middle](ViewRig& r) { r.Wheel(middle, 120); }, 0},
        {"resize", 1.0, [](ViewRig& r) { r.Resize(500, 380); }, 1},
        {"resize fitted", 0.0, [](ViewRig& r) { r.Resize(500, 380); }, 2},
        {"zoom click", 0.5, zoomClick, 2},
        {"zoom click at 1:1", 1.0, zoomClick, 1},
        {"zoom-out click", 0.5, zoomOutClick, 2},
        {"zoom-out click at 0.01", 0.01, zoomOutClick, 1},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so that no tool, zoom or scroll position is carried over from
        // the one before.
        ViewRig rig(kPhoto);
        if (c.startZoom > 0)
            rig.view.setZoomLevel(c.startZoom);
        // Lets events left over from the set-up run out before counting starts.
        QApplication::processEvents();
        QSignalSpy changed(&rig.view, &PreviewView::geometryChanged);
        c.act(rig);
        EXPECT_EQ(changed.count(), c.reports) << c.name;
        for (const auto& arguments : changed)
            EXPECT_EQ(arguments[0].value<RedrawReason>(), kRedrawGeometryChanged) << c.name;
    }
}

// The small view matters: even at the lowest zoom reached here, 0.81, the photo is 729 x 486 and
// still scrolls both ways. Were it to fit, the view could not shift it to hold the anchor.
TEST(PreviewView, TheWheelKeepsItsAnchorUnderTheCursorForOneGesture) {
    ViewRig rig(kPhoto, {300, 200});
    rig.view.ZoomOneToOne();
    rig.view.recenterView(0.5, 0.5);
    // Whole-pixel scroll positions and the viewport's whole-pixel centre let the anchor move
    // by a pixel or two on the screen; without the anchor it would move by ten and more.
    auto near = [&rig](QPointF a, QPointF b) {
        // Three screen pixels turned into scene units; at zoom 0.9 that is about 3.3.
        const double slack = 3.0 / rig.Zoom();
        return std::abs(a.x() - b.x()) <= slack && std::abs(a.y() - b.y()) <= slack;
    };
    const QPoint first(60, 50);
    const QPointF anchor = rig.SceneAt(first);
    // A notch towards the user multiplies the zoom by 0.9 and one away divides by it, so the three
    // turns give 0.9, 0.81 and 0.9 again.
    EXPECT_FALSE(rig.Wheel(first, -120)) << "the wheel event is left to the parents";
    EXPECT_DOUBLE_EQ(rig.Zoom(), 0.9);
    EXPECT_TRUE(near(rig.SceneAt(first), anchor));
    EXPECT_FALSE(rig.view.FitMode());

    // 100 ms later the gesture goes on: its anchor comes under the cursor where it is now.
    rig.now += 100;
    // Far from the first point, so the old anchor only ends up here if the view really scrolls it
    // there.
    const QPoint second(240, 150);
    rig.Wheel(second, -120);
    EXPECT_NEAR(rig.Zoom(), 0.9 * 0.9, 1e-12);
    EXPECT_TRUE(near(rig.SceneAt(second), anchor));

    // After a pause of 300 ms a new gesture takes the point under the cursor.
    rig.now += 300;
    const QPoint third(60, 150);
    // Must be read before the wheel turns, since zooming changes what lies under the cursor.
    const QPointF newAnchor = rig.SceneAt(third);
    // If both anchors were close together, the last check could not tell a new gesture from a
    // continued one.
    ASSERT_FALSE(near(newAnchor, anchor));
    rig.Wheel(third, 120);
    EXPECT_NEAR(rig.Zoom(), 0.9, 1e-12);
    EXPECT_TRUE(near(rig.SceneAt(third), newAnchor));
}

// One side above the limit is enough for an area. A click steps from 0.25 to 0.3333 instead. The 5
// x 40 band covers about 20 x 160 scene units, which would allow a zoom of 1.875 and is held at
// 1.0.
TEST(PreviewView, TheZoomRectangleIsAnAreaAboveFivePixelsAndIsClampedToTheImage) {
    struct Case {
        const char* name;
        QPoint from, to;  // relative to the image's top left on screen
        double expected;
    };
    // The band starts at about the image's middle, so clamping leaves some 450 x 300 scene units
    // and the width decides: 400 / 450 = 0.889. Unclamped, the band would be 1152 x 900 units and
    // give only 0.333.
    const double quarter = std::min(400.0 / 450, 300.0 / 300);
    const Case cases[] = {
        {"5 x 40 is an area", {50, 20}, {55, 60}, 1.0},
        {"5 x 5 is a click", {50, 20}, {55, 25}, 0.3333},
        {"backwards", {55, 60}, {50, 20}, 1.0},
        // The lower right quarter, dragged on far beyond the image.
        {"clamped", {112, 75}, {400, 300}, quarter},
    };
    for (const Case& c : cases) {
        ViewRig rig(kPhoto);
        rig.view.setZoomLevel(0.25);
        rig.view.useZoomTool();
        // At this zoom the image is smaller than the view, so its corner is not at the viewport's
        // origin and the band's points must be offset by it.
        const QPoint origin = rig.ImageOnScreen().topLeft();
        // Taken before the drag, because the release changes the zoom and with it the mapping.
        const QPointF middle = (rig.SceneAt(origin + c.from) + rig.SceneAt(origin + c.to)) / 2;
        QTest::mousePress(rig.Port(), Qt::LeftButton, {}, origin + c.from);
        EXPECT_TRUE(rig.view.BandActive()) << c.name;
        QTest::mouseMove(rig.Port(), origin + c.to);
        // Paints at once, so the band is also drawn while the drag is under way.
        rig.Port()->repaint();
        QTest::mouseRelease(rig.Port(), Qt::LeftButton, {}, origin + c.to);
        EXPECT_FALSE(rig.view.BandActive()) << c.name;
        EXPECT_NEAR(rig.Zoom(), c.expected, 0.01) << c.name;
        // The clamped case is left out: its middle was computed from the unclamped end point, so
        // it is not the centre of the area shown.
        if (c.expected == 1.0) {
            // An area is centred in the view.
            const QPointF centre = rig.SceneAt(rig.Port()->rect().center());
            EXPECT_NEAR(centre.x(), middle.x(), 2) << c.name;
            EXPECT_NEAR(centre.y(), middle.y(), 2) << c.name;
        }
    }
}

TEST(PreviewView, TheBandsDashesMoveOneStepPer100Ms) {
    ViewRig rig(kPhoto);
    rig.view.setZoomLevel(0.25);
    rig.view.useZoomTool();
    const QPoint origin = rig.ImageOnScreen().topLeft();
    QTest::mousePress(rig.Port(), Qt::LeftButton, {}, origin + QPoint(10, 10));
    QTest::mouseMove(rig.Port(), origin + QPoint(80, 60));
    rig.Port()->repaint();
    // The reference is read after a first paint. The clock then moves 50 ms, too little for a
    // step, and 60 more, 110 in all, which gives exactly one. The phase wraps at 8.
    const int phase = rig.view.AntsPhase();
    rig.now += 50;
    rig.Port()->repaint();
    EXPECT_EQ(rig.view.AntsPhase(), phase);
    rig.now += 60;
    rig.Port()->repaint();
    EXPECT_EQ(rig.view.AntsPhase(), (phase + 1) % 8);
    // The clock stands still here, so this extra paint does not depend on how long the test takes.
    const QImage shot = rig.Port()->grab().toImage();
    // The band's corner carries a dash or a gap: black or white, never the image beneath.
    const QRgb corner = shot.pixel(origin + QPoint(10, 10));
    EXPECT_TRUE(corner == qRgb(0, 0, 0) || corner == qRgb(255, 255, 255)) << std::hex << corner;
    QTest::mouseRelease(rig.Port(), Qt::LeftButton, {}, origin + QPoint(80, 60));
}

// Alt gives the zoom-out tool whichever tool is selected, while Ctrl gives zoom-in except with the
// in-preview tool, where it changes nothing. Releasing the key must bring back the selected tool
// with its cursor.
TEST(PreviewView, ToolsSetTheirCursorsAndCtrlAltSpaceSwitchWhileHeld) {
    ViewRig rig(kPhoto);
    struct Case {
        void (PreviewView::*select)();
        Qt::Key key;
        PreviewTool held;
        PreviewTool after;
    };
    const Case cases[] = {
        {&PreviewView::useHandDrag, Qt::Key_Control, ZoomInTool, HandTool},
        {&PreviewView::useHandDrag, Qt::Key_Alt, ZoomOutTool, HandTool},
        {&PreviewView::useZoomTool, Qt::Key_Control, ZoomInTool, ZoomInTool},
        {&PreviewView::useZoomTool, Qt::Key_Alt, ZoomOutTool, ZoomInTool},
        {&PreviewView::useInPreviewTool, Qt::Key_Control, InPreviewTool, InPreviewTool},
        {&PreviewView::useInPreviewTool, Qt::Key_Alt, ZoomOutTool, InPreviewTool},
    };
    // Checks cursor and drag mode together, since the hand needs Qt's ScrollHandDrag and the other
    // tools must have it off. It cannot tell the two zoom tools apart, as they share hot spot and
    // size; their pictures are compared further down.
    auto cursorIs = [&rig](PreviewTool tool) {
        const QCursor cursor = rig.Port()->cursor();
        switch (tool) {
            case HandTool:
                return cursor.shape() == Qt::OpenHandCursor &&
                       rig.view.dragMode() == QGraphicsView::ScrollHandDrag;
            case ZoomInTool:
            case ZoomOutTool:
                return cursor.shape() == Qt::BitmapCursor && cursor.hotSpot() == QPoint(6, 5) &&
                       cursor.pixmap().size() == QSize(16, 16) &&
                       rig.view.dragMode() == QGraphicsView::NoDrag;
            case InPreviewTool:
                return cursor.shape() == Qt::BitmapCursor && cursor.hotSpot() == QPoint(8, 8) &&
                       rig.view.dragMode() == QGraphicsView::NoDrag;
            default:
                return false;
        }
    };
    for (const Case& c : cases) {
        (rig.view.*c.select)();
        const PreviewTool selected = rig.view.SelectedTool();
        rig.Key(c.key, true);
        EXPECT_EQ(rig.view.ActiveTool(), c.held) << c.key << " " << selected;
        EXPECT_TRUE(cursorIs(c.held)) << c.key << " " << selected;
        // A held key may arrive as a series of release and press pairs. Were a repeated release
        // taken as real, the tool would flip back while the key is still down.
        rig.Key(c.key, true, true);
        rig.Key(c.key, false, true);
        EXPECT_EQ(rig.view.ActiveTool(), c.held) << "repeats are ignored";
        rig.Key(c.key, false);
        EXPECT_EQ(rig.view.ActiveTool(), c.after) << c.key << " " << selected;
        EXPECT_TRUE(cursorIs(c.after)) << c.key << " " << selected;
    }
    // The two zoom cursors are different pictures.
    rig.view.useZoomTool();
    const QImage in = rig.Port()->cursor().pixmap().toImage();
    rig.Key(Qt::Key_Alt, true);
    EXPECT_NE(rig.Port()->cursor().pixmap().toImage(), in);
    rig.Key(Qt::Key_Alt, false);

    // The window reaches the view's cursor reset by name before it selects a tool.
    EXPECT_TRUE(QMetaObject::invokeMethod(&rig.view, "_q_unsetViewportCursor"));

    // The zoom tool is still selected from above, so the hand is a temporary switch and the
    // release must return to zoom-in.
    rig.view.spacePressed();
    EXPECT_EQ(rig.view.ActiveTool(), HandTool);
    EXPECT_TRUE(cursorIs(HandTool));
    rig.view.spaceReleased();
    EXPECT_EQ(rig.view.ActiveTool(), ZoomInTool);
    EXPECT_TRUE(cursorIs(ZoomInTool));
}

TEST(PreviewView, TheLeftButtonShowsTheOriginalWhileHeldAndTheSpaceBarKeepsIt) {
    ViewRig rig(kPhoto);
    rig.view.ZoomOneToOne();
    // The application object outlives this test, so its space bar flag has to be put back before
    // the test ends.
    auto* app = BaseGraphicsApplication::Instance();
    ASSERT_NE(app, nullptr);
    const QPoint at(200, 150);
    for (auto select :
         {&PreviewView::useHandDrag, &PreviewView::useZoomTool, &PreviewView::useInPreviewTool}) {
        (rig.view.*select)();
        QTest::mousePress(rig.Port(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(rig.scene.ShowsOriginal());
        QTest::mouseRelease(rig.Port(), Qt::LeftButton, {}, at);
        EXPECT_FALSE(rig.scene.ShowsOriginal());
    }

    rig.view.useHandDrag();
    // The mouse release below finds the flag set and leaves the original showing, where the loop
    // above saw it go.
    app->spaceBarHeld = true;
    rig.view.spacePressed();
    QTest::mousePress(rig.Port(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(rig.Port(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(rig.scene.ShowsOriginal()) << "the space bar keeps the original up";
    app->spaceBarHeld = false;
    rig.view.spaceReleased();
    // The next check expects the original to be off, so it must not inherit it from this one.
    rig.scene.setShowOriginal(false);

    // With the in-preview tool, a press that an item of the scene takes is the item's.
    struct Taker : QGraphicsRectItem {
        using QGraphicsRectItem::QGraphicsRectItem;
        // Accepting the press marks it as taken by the item, and the view must then not show the
        // original. The counter proves that the press got this far.
        void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
            ++presses;
            event->accept();
        }
        int presses = 0;
    };
    // The scene owns the item once it is added, so it is not deleted here. It covers the whole
    // image, so the press is sure to hit it.
    auto* taker = new Taker(0, 0, 900, 600);
    rig.scene.addItem(taker);
    rig.view.useInPreviewTool();
    QTest::mousePress(rig.Port(), Qt::LeftButton, {}, at);
    EXPECT_EQ(taker->presses, 1);
    EXPECT_FALSE(rig.scene.ShowsOriginal());
    QTest::mouseRelease(rig.Port(), Qt::LeftButton, {}, at);
}

TEST(PreviewView, TheHandDragsAndScrollingEndsFitMode) {
    ViewRig rig(kPhoto);
    rig.view.ZoomOneToOne();
    rig.view.recenterView(0.5, 0.5);
    rig.view.useHandDrag();
    // Read after centring, which leaves room to scroll in both directions; at an edge the drag
    // would be cut short.
    const int x0 = rig.view.horizontalScrollBar()->value();
    const int y0 = rig.view.verticalScrollBar()->value();
    // The image follows the hand, so moving 50 left and 30 up raises the scroll values by the same
    // amounts.
    rig.Drag({200, 150}, {150, 120});
    EXPECT_EQ(rig.view.horizontalScrollBar()->value(), x0 + 50);
    EXPECT_EQ(rig.view.verticalScrollBar()->value(), y0 + 30);

    // Fitted, a resize fits again.
    rig.view.ZoomFit();
    rig.Resize(600, 450);
    const double refit = rig.Zoom();
    EXPECT_DOUBLE_EQ(refit, std::min(580.0 / 900, (450.0 - 25 - rig.scene.CaptionHeight()) / 600));
    EXPECT_TRUE(rig.view.FitMode());

    // A long thin image fitted keeps its 3 pixels of height and so scrolls sideways.
    ViewRig thin({.width = 40000, .height = 40});
    // Fitting the width would need 380 / 40000 = 0.0095, but three pixels of height need 3 / 40 =
    // 0.075. The image is then 3000 pixels wide in a view of 400.
    ASSERT_TRUE(thin.view.FitMode());
    ASSERT_GT(thin.view.horizontalScrollBar()->maximum(), 0);
    const double zoom = thin.Zoom();
    thin.view.horizontalScrollBar()->setValue(thin.view.horizontalScrollBar()->value() + 30);
    EXPECT_FALSE(thin.view.FitMode());
    // With fit mode ended by the scroll, a new size must leave the zoom alone.
    thin.Resize(500, 200);
    EXPECT_DOUBLE_EQ(thin.Zoom(), zoom);
}

TEST(PreviewView, ANewImageAndTheFirstShowAreFittedAMomentLater) {
    test::FakeHostAdapter host(kPhoto);
    InstallPigmoraFilterMaker();
    // Created before the view and deleted after the inner block, so it exists for the whole life
    // of the scene and view.
    IGeneralFilter* general = CreateGeneralFilter(&host, 0);
    ASSERT_NE(general, nullptr);
    {
        Preview scene(&host, nullptr);
        PreviewView view(&host, &scene);
        view.resize(400, 300);
        view.show();
        const double fit = std::min(380.0 / 900, (300.0 - 25 - scene.CaptionHeight()) / 600);
        // Nothing here asks for a fit; showing the view must lead to it through the event loop,
        // hence the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.ZoomLevel() == fit; }, 5000));
        EXPECT_TRUE(view.FitMode());
        view.ZoomOneToOne();
        EXPECT_FALSE(view.FitMode());
        // Leaving fit mode first makes the check meaningful. The mode is back as soon as the call
        // returns, while the zoom is given time to follow.
        view.NewImageLoaded();
        EXPECT_TRUE(view.FitMode());
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.ZoomLevel() == fit; }, 5000));
    }
    DeleteGeneralFilter(general);
}

TEST(PreviewView, MenuEnterLeaveAndDropsAreHandedOn) {
    ViewRig rig(kPhoto);
    qRegisterMetaType<QEvent*>();
    QSignalSpy entered(&rig.view, &PreviewView::previewEntered);
    QSignalSpy left(&rig.view, &PreviewView::previewLeft);
    // Both events live on the stack to the end of the test, so the pointers recorded by the spies
    // can still be compared with their addresses.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&rig.view, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&rig.view, &leave);
    ASSERT_EQ(entered.count(), 1);
    ASSERT_EQ(left.count(), 1);
    EXPECT_EQ(entered[0][0].value<QEvent*>(), &enter);
    EXPECT_EQ(left[0][0].value<QEvent*>(), &leave);

    // Without a menu a request does nothing; with one it opens it.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 20), QPoint(20, 20));
    QApplication::sendEvent(rig.Port(), &request);
    QMenu menu;
    menu.addAction(QStringLiteral("Fit"));
    rig.view.SetContextMenu(&menu);
    QSignalSpy shown(&menu, &QMenu::aboutToShow);
    // Started before the request, so that the menu gets closed even if opening it runs an event
    // loop of its own.
    QTimer::singleShot(50, &menu, &QMenu::close);
    QApplication::sendEvent(rig.Port(), &request);
    EXPECT_EQ(shown.count(), 1);

    QSignalSpy dropped(&rig.view, &PreviewView::droppedData);
    QMimeData text;
    text.setText(QStringLiteral("no files"));
    QMimeData files;
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/b.tif"))};
    files.setUrls(urls);
    for (const QMimeData* data : std::initializer_list<const QMimeData*>{&text, &files}) {
        QDragEnterEvent enterDrag(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, {});
        // Starts out ignored, so only the view's own acceptance can make the check below true for
        // the files.
        enterDrag.ignore();
        QApplication::sendEvent(rig.Port(), &enterDrag);
        EXPECT_EQ(enterDrag.isAccepted(), data == &files);
        // The drop is sent for the text too, although its enter was refused: it must not emit
        // droppedData either, which the count of 1 after the loop shows.
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(rig.Port(), &drop);
    }
    ASSERT_EQ(dropped.count(), 1);
    // The whole list arrives in a single signal, with its order kept.
    EXPECT_EQ(dropped[0][0].value<QList<QUrl>>(), urls);
}

}  // namespace
}  // namespace pigmora
