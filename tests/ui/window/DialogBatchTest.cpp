// The product dialog over a batch of photos, driven as a user does: what a stroke painted on
// one photo does to the others, and what a change reaches while thumbnails are selected.
#include <QGraphicsView>
#include <QPushButton>
#include <QWindow>

#include "filter/MaskText.h"
#include "tests/ui/window/DialogTestSupport.h"
#include "ui/mask/InPreviewPaintControl.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"

namespace pigmora::test {
namespace {

class DialogBatchTest : public DialogTest {
protected:
    // Drags one stroke with the mask tool across the middle of the preview.
    void PaintStroke() {
        dialog->setInPreviewTool();
        QGraphicsView* view = dialog->m_Preview->views().value(0);
        ASSERT_NE(view, nullptr);
        // The tool's canvases take their size from the first picture it draws.
        view->viewport()->repaint();
        ASSERT_TRUE(dialog->m_MaskControl->currentCanvas.HasImage());
        const QRectF picture = dialog->m_Preview->sceneRect();
        QWidget* port = view->viewport();
        const QPoint from = view->mapFromScene(picture.center());
        const QPoint to = view->mapFromScene(picture.center() + QPointF(picture.width() / 4, 0));
        QTest::mouseMove(port, from);
        QTest::mousePress(port, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, port->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        QTest::mouseRelease(port, Qt::LeftButton, {}, to);
    }
    static int StrokesOf(const ParameterMap& map) {
        return MaskTextStrokeCount(map.value("PBm1"_key).toString());
    }
};

// A stroke belongs to the photo it was painted on: the photos not yet visited, photos added
// afterwards and the next start take the layers with their effects, but no strokes.
TEST_F(DialogBatchTest, StrokesStayOnThePhotoTheyWerePaintedOn) {
    Open(2);
    InPreviewPaintControl* control = dialog->m_MaskControl;
    PaintStroke();
    ASSERT_EQ(StrokesOf(Map()), 1);
    const QString layers = Map().value("PBco"_key).toString();
    EXPECT_EQ(StrokesOf(host->GetImageParameters(0)), 1);
    EXPECT_EQ(StrokesOf(host->GetImageParameters(1)), 0) << "the photo not yet visited";
    EXPECT_EQ(host->GetImageParameters(1).value("PBco"_key).toString(), layers);
    const QList<int> added = host->AddImages(1);
    EXPECT_EQ(StrokesOf(host->GetImageParameters(added[0])), 0) << "a photo added later";

    QTest::mouseClick(dialog->m_NextButton, Qt::LeftButton);
    ASSERT_EQ(host->GetCurrentImage(), 1);
    EXPECT_TRUE(control->layers.masks[0]->strokes.empty()) << "the second photo shows none";
    EXPECT_EQ(StrokesOf(Map()), 0);
    QTest::keyClick(dialog->m_ThumbnailStrip, Qt::Key_Left);
    ASSERT_EQ(host->GetCurrentImage(), 0);
    EXPECT_EQ(control->layers.masks[0]->strokes.size(), 1u) << "the first keeps its stroke";

    // Accepted with the stroke in view: the next start, on another photo, opens without it.
    QTest::mouseClick(dialog->m_OkButton, Qt::LeftButton);
    Close();
    Open();
    EXPECT_TRUE(dialog->m_MaskControl->layers.masks[0]->strokes.empty());
    EXPECT_EQ(StrokesOf(Map()), 0);
    EXPECT_EQ(Map().value("PBco"_key).toString(), layers) << "the layers are remembered";
}

}  // namespace
}  // namespace pigmora::test
