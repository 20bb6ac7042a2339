// The mask tool over the preview: canvases, strokes painted with the pointer and committed,
// the layer dots, the throttled repaints, the host selection under layer 1.
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include "tests/ui/mask/MaskTestSupport.h"
#include "ui/mask/InPreviewButtonControl.h"
#include "ui/preview/PreviewView.h"

namespace pigmora::test {
namespace {

// A stroke in the picture's lower left corner, away from the cursor and the dots.
const QString kStrokeFarAway = StrokeText(0.05f, 1.0f, {{0.1, 0.9}});

int MagentaPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qAlpha(p) > 0 && qRed(p) > 0 && qGreen(p) == 0;
        }
    return n;
}

TEST_F(MaskControlTest, CanvasesHoldViewPixelsZoomedOutAndImagePixelsZoomedIn) {
    struct Case {
        double zoom;
        QSize size;
    } cases[] = {{0.5, {200, 150}}, {2.0, {400, 300}}, {1.0, {400, 300}}};
    for (const Case& c : cases) {
        SetZoom(c.zoom);
        EXPECT_EQ(control->currentCanvas.image.size(), c.size) << c.zoom;
        EXPECT_EQ(control->hoverCanvases[2].image.size(), c.size) << c.zoom;
        EXPECT_EQ(control->currentCanvas.fullRect.size(), QSizeF(c.size)) << c.zoom;
    }
    // Only the lower right quarter in view: the canvas covers it, the whole picture lies
    // partly outside the view.
    SetZoom(3.0);
    view->centerOn(400, 300);
    control->RebuildBufferAndBrush();
    const MaskCanvas& canvas = control->currentCanvas;
    EXPECT_LT(canvas.fullRect.x(), 0);
    EXPECT_LT(canvas.fullRect.y(), 0);
    EXPECT_EQ(canvas.visibleRect.topLeft(), QPointF(0, 0));
    EXPECT_EQ(canvas.visibleInFullRect.topLeft(), -canvas.fullRect.topLeft());
    EXPECT_EQ(canvas.image.size(),
              QSize(qRound(canvas.visibleRect.width()), qRound(canvas.visibleRect.height())));
}

TEST_F(MaskControlTest, APointerStrokeIsCommittedAsOneStrokeWithOneUndoStep) {
    QSignalSpy changed(control, &ParameterControl::ValueChanged);
    QSignalSpy undo(control, &InPreviewPaintControl::AddUndoStep);
    QSignalSpy cancel(control, &InPreviewPaintControl::CancelRender);
    Drag({{100, 100}, {200, 120}, {300, 150}}, false);
    EXPECT_TRUE(control->strokeInProgress);
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_EQ(undo.count(), 0) << "a move records nothing";
    EXPECT_EQ(changed.count(), 0);
    EXPECT_GT(MagentaPixels(control->strokeCanvas.image), 0);

    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, ViewPoint({300, 150}));
    EXPECT_FALSE(control->strokeInProgress);
    ASSERT_EQ(control->layers.masks[0]->strokes.size(), 1u);
    EXPECT_EQ(control->layers.masks[0]->strokes[0]->points.size(), 3u);
    EXPECT_EQ(undo.count(), 1);
    QString mask1;
    for (const auto& call : changed)
        if (call[0].toInt() == "PBm1"_key)
            mask1 = call[1].value<QVariant>().toString();
    EXPECT_EQ(mask1, control->layers.masks[0]->ToString());
    EXPECT_TRUE(mask1.startsWith("1 "));
    EXPECT_EQ(control->paintedMaskText, mask1) << "the next repaint finds nothing to do";

    // The stroke drawn while dragging is what the committed mask repaints to.
    QImage drawn = control->currentCanvas.image.copy();
    control->paintedMaskText = QStringLiteral("Reset");
    control->currentMaskNotBefore = QDeadlineTimer(0);
    control->UpdateCurrentMask();
    EXPECT_EQ(control->currentCanvas.image, drawn);

    QTest::mouseClick(control->clearButton, Qt::LeftButton);
    EXPECT_TRUE(control->layers.masks[0]->strokes.empty());
    EXPECT_EQ(undo.count(), 2) << "a clear records one step";
}

// A press soon after the last dab rebuild used the dab of the brush before: with the overlay
// shown the stroke stayed drawn with it, while its text, and so the render, had another.
TEST_F(MaskControlTest, AStrokeRightAfterABrushChangeIsDrawnWithItsOwnDab) {
    SetZoom(1.0);
    control->SetOverlayShown(true);
    control->SetBrushSize(10);
    control->brushNotBefore = QDeadlineTimer(0);
    control->UpdateBrush();
    ASSERT_TRUE(control->dabImage);
    // A larger brush, and a rebuild just done: the throttle holds the next one back.
    control->SetBrushSize(40);
    control->brushNotBefore = QDeadlineTimer(60000);
    Drag({{100, 100}, {200, 120}, {300, 150}});
    ASSERT_EQ(control->layers.masks[0]->strokes.size(), 1u);

    const QImage drawn = control->currentCanvas.image.copy();
    control->paintedMaskText = QStringLiteral("Reset");
    control->currentMaskNotBefore = QDeadlineTimer(0);
    control->UpdateCurrentMask();
    EXPECT_EQ(control->currentCanvas.image, drawn);
}

TEST_F(MaskControlTest, LeavingThePreviewCommitsTheStrokeAndTheReleaseThenDoesNothing) {
    QSignalSpy undo(control, &InPreviewPaintControl::AddUndoStep);
    Drag({{100, 100}, {150, 100}}, false);
    QEvent leave(QEvent::Leave);
    control->cursorLeftEvent(&leave);
    EXPECT_FALSE(control->strokeInProgress);
    EXPECT_EQ(control->layers.masks[0]->strokes.size(), 1u);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, ViewPoint({150, 100}));
    EXPECT_EQ(control->layers.masks[0]->strokes.size(), 1u);
    EXPECT_EQ(undo.count(), 1);
}

TEST_F(MaskControlTest, AClickOnADotSelectsItsLayerAndStartsNoStroke) {
    control->SetValueWithKey("PBco"_key, LayerSetText(3, 0));
    // Zoom 0.5: dots of radius 16 scene units at (32, 32), (72, 32) and (112, 32). The
    // picture is 150 view pixels high, too small to show them, but they still answer.
    ASSERT_FALSE(control->PreviewIsLarge());
    QSignalSpy cancel(control, &InPreviewPaintControl::CancelRender);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ViewPoint({112, 32}));
    EXPECT_EQ(control->layers.currentLayer, 2);
    EXPECT_EQ(cancel.count(), 0);
    EXPECT_TRUE(control->layers.masks[2]->strokes.empty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ViewPoint({72, 32}));
    EXPECT_EQ(control->layers.currentLayer, 1);
}

// The hit radius used to be compared as squared scene units against 55 / z, which shrank
// it to 2.3 view pixels at zoom 0.1 and 0.7 at 0.01, so a click beside a dot painted.
TEST_F(MaskControlTest, TheDotsAnswerWithinTheSameViewDistanceAtEveryZoom) {
    control->SetValueWithKey("PBco"_key, LayerSetText(2, 1));
    for (double zoom : {1.0, 0.5, 0.1, 0.01}) {
        view->setTransform(QTransform::fromScale(zoom, zoom));
        const double r = 8.0 / zoom;
        const QPointF dot0(2 * r, 2 * r);
        // 5 view pixels off the centre of layer 1's dot is on it, 9 is beside it.
        const auto near = control->HitTestDots(dot0 + QPointF(5.0 / zoom, 0));
        EXPECT_EQ(near.state, 2) << zoom;
        EXPECT_EQ(near.layer, 0) << zoom;
        EXPECT_EQ(control->HitTestDots(dot0 + QPointF(0, 9.0 / zoom)).state, 0) << zoom;
        EXPECT_EQ(control->HitTestDots(QPointF(4.5 * r, 2 * r)).state, 1) << zoom;
    }
}

TEST_F(MaskControlTest, NoDotsOnAPictureOfAHundredAndFiftyViewPixelsOrLess) {
    for (auto [zoom, large] :
         {std::pair{0.375, false}, std::pair{0.5, false}, std::pair{0.51, true}}) {
        view->setTransform(QTransform::fromScale(zoom, zoom));
        EXPECT_EQ(control->PreviewIsLarge(), large) << zoom;
    }
    Close();
    Open({.width = 240, .height = 800});
    view->setTransform(QTransform::fromScale(0.5, 0.5));
    EXPECT_FALSE(control->PreviewIsLarge()) << "120 by 400 view pixels";
}

// The item drawn by itself over a transparent view-sized picture.
QImage ItemPicture(InPreviewPaintControl& control, QGraphicsView& view) {
    QImage picture(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(0);
    QPainter painter(&picture);
    painter.setTransform(view.viewportTransform());
    control.paint(&painter, nullptr, view.viewport());
    return picture;
}

TEST_F(MaskControlTest, OnlyABrushOfRadiusSevenOrMoreShowsItsOutline) {
    // On the 400 x 300 picture D = 150 * size^1.5: size 0.20 gives D = 13.4 (R = 6), size 0.21
    // D = 14.4 (R = 7). Zoom 1, the cursor over the picture's centre, a mask so that the
    // empty-layer spot stays away; the cross reaches 5 view pixels from the centre.
    SetZoom(1.0);
    LoadMask(0, kStrokeFarAway);
    const QPointF centre(200, 150);
    for (auto [size, outline] : {std::pair{20, false}, std::pair{21, true}}) {
        control->SetBrushSize(size);
        control->brushInCenter = false;
        QTest::mouseMove(view->viewport(), ViewPoint(centre));
        const QImage picture = ItemPicture(*control, *view);
        int ring = 0;
        for (int dy = -12; dy <= -6; ++dy)
            ring += qAlpha(picture.pixel(ViewPoint(centre + QPointF(0, dy)))) > 0;
        EXPECT_EQ(ring > 0, outline) << size;
        EXPECT_GT(qAlpha(picture.pixel(ViewPoint(centre + QPointF(0, -3)))), 0) << "the cross";
    }
}

TEST_F(MaskControlTest, TheRingShowsOnlyWhileThePointerIsKnownToBeInTheView) {
    // A window that appears under the pointer gets no hover: the ring waits for one, and goes
    // with the leave even where the window system still has the pointer over the view.
    SetZoom(1.0);
    LoadMask(0, kStrokeFarAway);
    control->SetBrushSize(30);
    control->brushInCenter = false;
    QObject::connect(view.get(), &PreviewView::previewLeft, control,
                     &InPreviewPaintControl::cursorLeftEvent);
    const QPointF centre(200, 150);
    const auto crossShown = [&] {
        const QImage picture = ItemPicture(*control, *view);
        return qAlpha(picture.pixel(ViewPoint(centre + QPointF(0, -3)))) > 0;
    };
    QCursor::setPos(view->viewport()->mapToGlobal(ViewPoint(centre)));
    EXPECT_FALSE(crossShown()) << "the pointer rests where the window appeared";
    QTest::mouseMove(view->viewport(), ViewPoint(centre));
    EXPECT_TRUE(crossShown()) << "after a move in the view";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(crossShown()) << "after the leave";
    // The brush shown in the middle from a slider or a key needs no pointer.
    control->ShowBrushInCenter(true);
    QCursor::setPos(view->viewport()->mapToGlobal(QPoint(-100, -100)));
    const QImage picture = ItemPicture(*control, *view);
    const QPoint middle(view->viewport()->width() / 2, view->viewport()->height() / 2);
    EXPECT_GT(qAlpha(picture.pixel(middle + QPoint(0, -3))), 0) << "the brush in the middle";
}

TEST_F(MaskControlTest, TheOverlayLinesUpWithTheImageZoomedIn) {
    for (double zoom : {2.0, 0.5}) {
        SetZoom(zoom);
        control->SetValueWithKey("PBm1"_key, StrokeText(0.05f, 1.0f, {{0.5, 0.5}}));
        control->currentMaskNotBefore = QDeadlineTimer(0);
        control->UpdateCurrentMask();
        control->SetOverlayShown(true);
        const QImage shot = view->viewport()->grab().toImage();
        const QPoint centre = ViewPoint({200, 150});
        const QPoint away = ViewPoint({60, 60});
        const QRgb at = shot.pixel(centre);
        const QRgb off = shot.pixel(away);
        EXPECT_GT(qRed(at) - qGreen(at), 40) << zoom << ": the dab shows at the stroke's point";
        EXPECT_LT(std::abs(qRed(off) - qGreen(off)), 10) << zoom;
        control->SetOverlayShown(false);
    }
}

TEST_F(MaskControlTest, BurstsOfRepaintRequestsCollapseIntoOneDeferredRun) {
    control->currentMaskNotBefore = QDeadlineTimer(0);
    control->UpdateCurrentMask();
    EXPECT_FALSE(control->currentMaskPending);
    control->UpdateCurrentMask();
    EXPECT_TRUE(control->currentMaskPending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->currentMaskPending; }, 10000));

    const auto dab = control->dabImage;
    control->brushNotBefore = QDeadlineTimer(0);
    control->UpdateBrush();
    const auto rebuilt = control->dabImage;
    EXPECT_NE(rebuilt, dab);
    control->UpdateBrush();
    control->UpdateBrush();
    EXPECT_EQ(control->dabImage, rebuilt) << "within 200 ms nothing is rebuilt now";
    EXPECT_TRUE(control->brushPending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->dabImage != rebuilt; }, 10000));
    EXPECT_FALSE(control->brushPending);
}

// A deferred run that found nothing to paint (no canvas at that moment) used to leave its
// pending flag set, and no later request was ever scheduled again.
TEST_F(MaskControlTest, ADeferredRunThatReturnsEarlyStillLetsLaterRequestsSchedule) {
    control->currentMaskNotBefore = QDeadlineTimer(0);
    control->UpdateCurrentMask();
    control->UpdateCurrentMask();
    ASSERT_TRUE(control->currentMaskPending);
    const QImage kept = control->currentCanvas.image;
    control->currentCanvas.image = QImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->currentMaskPending; }, 10000));

    control->currentCanvas.image = kept;
    control->currentMaskNotBefore = QDeadlineTimer(60000);
    control->UpdateCurrentMask();
    EXPECT_TRUE(control->currentMaskPending);
    control->currentMaskNotBefore = QDeadlineTimer(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->currentMaskPending; }, 10000));

    control->hoverMaskNotBefore = QDeadlineTimer(60000);
    control->UpdateHoverMask();
    ASSERT_TRUE(control->hoverMaskPending);
    QTest::qWait(1300);
    EXPECT_TRUE(control->hoverMaskPending) << "an early run reschedules itself";
    control->hoverMaskNotBefore = QDeadlineTimer(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->hoverMaskPending; }, 10000));
}

class MaskSelectionTest : public MaskControlTest {
protected:
    void SetUp() override { Open({.mask = true, .selection = true}); }
};

TEST_F(MaskSelectionTest, LayerOneShowsTheHostSelectionInItsColour) {
    ASSERT_TRUE(control->hostMask);
    control->currentMaskNotBefore = QDeadlineTimer(0);
    control->paintedMaskText = QStringLiteral("Reset");
    control->UpdateCurrentMask();
    EXPECT_GT(MagentaPixels(control->currentCanvas.image), 1000);
    EXPECT_TRUE(control->LayerHasMask(0)) << "its dot is filled before anything is painted";
    control->hoverMaskNotBefore = QDeadlineTimer(0);
    control->hoverMaskTexts[0] = QStringLiteral("Reset");
    control->layers.currentLayer = 0;
    control->UpdateHoverMask();
    EXPECT_GT(MagentaPixels(control->hoverCanvases[0].image), 1000);
}

}  // namespace
}  // namespace pigmora::test
