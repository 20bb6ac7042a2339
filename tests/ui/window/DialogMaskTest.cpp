// The mask tool inside the product dialog: a stroke painted with the pointer reaches the
// parameter map with one undo step and a redraw, undo brings the mask back, and the medium
// chooses the layer-effect panel the tool shows.
#include <QGraphicsView>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTabWidget>
#include <algorithm>

#include "tests/ui/window/DialogTestSupport.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/mask/InPreviewPaintControl.h"
#include "ui/preview/Preview.h"

namespace pigmora::test {
namespace {

using DialogMaskTest = DialogTest;

TEST_F(DialogMaskTest, AStrokePaintedOverThePreviewIsStoredRedrawnAndUndone) {
    Open();
    dialog->setInPreviewTool();
    InPreviewPaintControl* control = dialog->m_MaskControl;
    QGraphicsView* view = dialog->m_Preview->views().value(0);
    ASSERT_NE(view, nullptr);
    // The tool's canvases take their size from the first picture it draws.
    view->viewport()->repaint();
    ASSERT_TRUE(control->currentCanvas.HasImage());

    const QString before = Map().value("PBm1"_key).toString();
    const qsizetype steps = dialog->m_UndoSteps.size();
    dialog->m_Step1Done = true;
    DragAcrossPreview(*view);

    ASSERT_EQ(control->layers.masks[0]->strokes.size(), 1u);
    EXPECT_EQ(Map().value("PBm1"_key).toString(), control->layers.masks[0]->ToString());
    EXPECT_EQ(Map().value("PBco"_key).toString(), control->layers.ToString());
    EXPECT_EQ(dialog->m_UndoSteps.size(), steps + 1);
    EXPECT_FALSE(dialog->m_Step1Done) << "the render is asked for again";

    dialog->Undo();
    EXPECT_EQ(Map().value("PBm1"_key).toString(), before);
    EXPECT_TRUE(control->layers.masks[0]->strokes.empty());
    dialog->Redo();
    EXPECT_EQ(control->layers.masks[0]->strokes.size(), 1u);
}

// What the tool paints over the picture, in view pixels, on a transparent ground.
QImage PaintedOverlay(InPreviewPaintControl* control, QGraphicsView* view) {
    QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setTransform(view->viewportTransform());
    QStyleOptionGraphicsItem option;
    control->paint(&painter, &option, view->viewport());
    return image;
}

// The painted pixels that are no part of a layer dot, and how many of them lie near a point.
struct Strays {
    int all = 0;
    int near = 0;
};
Strays StrayPixels(const QImage& image, InPreviewPaintControl* control, QGraphicsView* view,
                   QPoint point) {
    const double r = 8.0 / control->Zoom();
    QList<QPoint> dots;
    for (int i = 0; i < control->layers.layerCount; ++i)
        dots.append(view->mapFromScene(QPointF(i * 2.5 * r + 2 * r, 2 * r)));
    Strays strays;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 0)
                continue;
            const QPoint p(x, y);
            if (std::any_of(dots.cbegin(), dots.cend(),
                            [p](QPoint dot) { return (p - dot).manhattanLength() <= 24; }))
                continue;
            ++strays.all;
            strays.near += (p - point).manhattanLength() <= 60;
        }
    }
    return strays;
}

// The brush cursor is drawn where the pointer is over the preview and nowhere else: not at
// the picture's corner while the pointer is elsewhere, not after it left.
TEST_F(DialogMaskTest, TheBrushCursorShowsOnlyUnderThePointer) {
    Open();
    ASSERT_EQ(dialog->m_CurrentTool, 1) << "the window starts with the adjustment tool";
    InPreviewPaintControl* control = dialog->m_MaskControl;
    QGraphicsView* view = dialog->m_Preview->views().value(0);
    ASSERT_NE(view, nullptr);
    view->viewport()->repaint();
    const QPoint centre = view->mapFromScene(dialog->m_Preview->sceneRect().center());

    // The pointer has not been over the preview: nothing at the picture's corner either.
    QTest::mouseMove(dialog->m_Tabs, QPoint(20, 20));
    EXPECT_EQ(StrayPixels(PaintedOverlay(control, view), control, view, centre).all, 0)
        << "no pointer over the preview yet";

    QTest::mouseMove(view->viewport(), centre);
    const Strays under = StrayPixels(PaintedOverlay(control, view), control, view, centre);
    EXPECT_GT(under.near, 0) << "the cursor follows the pointer";
    EXPECT_EQ(under.near, under.all);

    QTest::mouseMove(dialog->m_Tabs, QPoint(20, 20));
    EXPECT_EQ(StrayPixels(PaintedOverlay(control, view), control, view, centre).all, 0)
        << "the pointer left the preview";
}

// A pointer that leaves the preview at once, from over a layer dot or after a key showed the
// brush in the middle, leaves nothing of the tool drawn: neither the dot's mask nor the brush.
TEST_F(DialogMaskTest, NothingOfTheToolStaysDrawnOnceThePointerHasLeft) {
    FakeImageOptions large;  // the layer dots show only over a picture of some size
    large.width = 400;
    large.height = 300;
    Open(large);
    // The window opens at its smallest, where the preview column is too narrow for the dots.
    dialog->resize(1400, 900);
    Activate();
    InPreviewPaintControl* control = dialog->m_MaskControl;
    QGraphicsView* view = dialog->m_Preview->views().value(0);
    ASSERT_NE(view, nullptr);
    view->viewport()->repaint();
    QWidget* port = view->viewport();
    const QRectF picture = dialog->m_Preview->sceneRect();
    const QPoint centre = view->mapFromScene(picture.center());
    QTest::mouseMove(port, centre);
    QTest::mousePress(port, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(port, Qt::LeftButton, {}, centre);
    ASSERT_EQ(control->layers.masks[0]->strokes.size(), 1u);
    ASSERT_TRUE(control->PreviewIsLarge());

    const double r = 8.0 / control->Zoom();
    QTest::mouseMove(port, view->mapFromScene(QPointF(2 * r, 2 * r)));
    ASSERT_EQ(control->dotHoverState, 1) << "over the current layer's dot";
    QTest::mouseMove(dialog->m_Tabs, QPoint(20, 20));
    EXPECT_EQ(control->dotHoverState, 0);
    EXPECT_EQ(StrayPixels(PaintedOverlay(control, view), control, view, centre).all, 0)
        << "the dot's mask stayed";

    const QPoint aside = view->mapFromScene(picture.center() + QPointF(picture.width() / 4, 0));
    QTest::mouseMove(port, aside);
    QTest::keyClick(dialog->windowHandle(), Qt::Key_7);
    ASSERT_EQ(control->brushFlow, 70.0f);
    EXPECT_GT(StrayPixels(PaintedOverlay(control, view), control, view, centre).near, 0)
        << "the new amount is shown in the middle";
    QTest::mouseMove(dialog->m_Tabs, QPoint(20, 20));
    EXPECT_EQ(StrayPixels(PaintedOverlay(control, view), control, view, centre).all, 0)
        << "the brush stayed in the middle";
}

TEST_F(DialogMaskTest, TheMediumChoosesTheLayerEffectPanelOfTheTool) {
    Open();
    for (ParameterKey medium : {"FiPA"_key, "FiST"_key, "FiOP"_key}) {
        ChooseMedium(medium);
        EXPECT_EQ(dialog->m_MaskControl->filterMode, int(medium));
        for (auto it = dialog->m_LayerEffectGroups.cbegin();
             it != dialog->m_LayerEffectGroups.cend(); ++it)
            EXPECT_EQ(it.value()->isHidden(), it.key() != int(medium)) << it.key();
    }
}

}  // namespace
}  // namespace pigmora::test
