// The product dialog over a batch of photos, driven as a user does: what a stroke painted on
// one photo does to the others, and what a change reaches while thumbnails are selected.
#include <QGraphicsView>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

#include "filter/MaskText.h"
#include "tests/ui/window/DialogTestSupport.h"
#include "ui/controls/IntSpinBox.h"
#include "ui/controls/SliderControl.h"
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
        DragAcrossPreview(*view);
    }
    // Types a number into the box and finishes it with Return, as a user enters a value.
    void Enter(IntSpinBox* spin, int value) {
        spin->setFocus();
        QApplication::processEvents();
        spin->selectAll();
        for (QChar digit : QString::number(value))
            Key(Qt::Key(Qt::Key_0 + digit.digitValue()));
        Key(Qt::Key_Return);
    }
    // A number box of the shown Background page with its control's key.
    std::pair<IntSpinBox*, int> ShownNumberBox() const {
        for (auto* control : dialog->m_Tabs->currentWidget()->findChildren<IntSliderControl*>()) {
            if (control->SpinBox()->isVisible() && dialog->m_Controls.contains(control->Keys()[0]))
                return {control->SpinBox(), control->Keys()[0]};
        }
        return {nullptr, 0};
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

// Ctrl+A selects every thumbnail: a value typed then reaches every photo, the visited ones
// too (each keeping its own strokes); after Ctrl+D only the current one and the unvisited.
TEST_F(DialogBatchTest, AChangeWhileThumbnailsAreSelectedReachesEverySelectedPhoto) {
    Open(3);
    Activate();
    dialog->m_Tabs->setCurrentIndex(0);
    const auto [spin, key] = ShownNumberBox();
    ASSERT_NE(spin, nullptr);
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(dialog->m_NextButton, Qt::LeftButton);
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(dialog->m_ThumbnailStrip, Qt::Key_Left);
    ASSERT_EQ(host->GetCurrentImage(), 0);
    ParameterMap own = host->GetImageParameters(1);
    const QString stroke = QStringLiteral("1 12 0.5 1 2 10 10 20 20");
    own.insert("PBm1"_key, stroke);
    host->SetImageParameters(1, own);
    // Two values in the box's range, neither of them its value.
    int first = (spin->minimum() + spin->maximum()) / 2;
    if (first == spin->value())
        ++first;

    dialog->m_Tabs->tabBar()->setFocus();
    Key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(dialog->m_ThumbnailStrip->GetSelectedImageIDs().size(), 3);
    Enter(spin, first);
    for (int id : {0, 1, 2})
        EXPECT_EQ(host->GetImageParameters(id).value(key).toInt(), first) << id;
    EXPECT_EQ(host->GetImageParameters(1).value("PBm1"_key).toString(), stroke)
        << "the visited photo keeps its own mask";

    dialog->m_Tabs->tabBar()->setFocus();
    Key(Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(dialog->m_ThumbnailStrip->GetSelectedImageIDs(), QList<int>{0});
    Enter(spin, first + 1);
    EXPECT_EQ(host->GetImageParameters(0).value(key).toInt(), first + 1);
    EXPECT_EQ(host->GetImageParameters(1).value(key).toInt(), first) << "visited, not selected";
    EXPECT_EQ(host->GetImageParameters(2).value(key).toInt(), first) << "visited, not selected";
}

}  // namespace
}  // namespace pigmora::test
