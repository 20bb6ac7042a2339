// The mask tool inside the product dialog: a stroke painted with the pointer reaches the
// parameter map with one undo step and a redraw, undo brings the mask back, and the medium
// chooses the layer-effect panel the tool shows.
#include <QGraphicsView>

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
    const QRectF picture = dialog->m_Preview->sceneRect();
    QWidget* port = view->viewport();
    const QPoint from = view->mapFromScene(picture.center());
    const QPoint to = view->mapFromScene(picture.center() + QPointF(picture.width() / 4, 0));
    QTest::mouseMove(port, from);
    QTest::mousePress(port, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, port->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, {}, to);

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
