// The product dialog over a batch of photos, driven as a user does: where a stroke painted on
// one photo goes, and what a change reaches while thumbnails are selected.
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

// The whole setting travels, its mask strokes too (a batch of one framing is painted alike):
// to the photos not yet visited and those added later, while a visited photo keeps its own;
// and the next start, on the photo an external editor hands back, shows its mask again.
TEST_F(DialogBatchTest, MaskStrokesTravelWithTheSettingAndComeBackAtTheNextStart) {
    Open(2);
    InPreviewPaintControl* control = dialog->m_MaskControl;
    PaintStroke();
    ASSERT_EQ(StrokesOf(Map()), 1);
    const QString first = Map().value("PBm1"_key).toString();
    EXPECT_EQ(host->GetImageParameters(1).value("PBm1"_key).toString(), first)
        << "the photo not yet visited";
    const int added = host->AddImages(1).value(0);
    EXPECT_EQ(host->GetImageParameters(added).value("PBm1"_key).toString(), first)
        << "a photo added later";

    QTest::mouseClick(dialog->m_NextButton, Qt::LeftButton);
    ASSERT_EQ(host->GetCurrentImage(), 1);
    EXPECT_EQ(control->layers.masks[0]->strokes.size(), 1u) << "the second photo shows it";
    PaintStroke();
    ASSERT_EQ(StrokesOf(Map()), 2);
    EXPECT_EQ(StrokesOf(host->GetImageParameters(added)), 2) << "still not visited";
    EXPECT_EQ(host->GetImageParameters(0).value("PBm1"_key).toString(), first)
        << "the visited photo keeps its own";
    QTest::keyClick(dialog->m_ThumbnailStrip, Qt::Key_Left);
    ASSERT_EQ(host->GetCurrentImage(), 0);
    EXPECT_EQ(control->layers.masks[0]->strokes.size(), 1u);

    QTest::mouseClick(dialog->m_OkButton, Qt::LeftButton);
    Close();
    Open();
    EXPECT_EQ(Map().value("PBm1"_key).toString(), first);
    EXPECT_EQ(dialog->m_MaskControl->layers.masks[0]->strokes.size(), 1u);
}

// Ctrl+A selects every thumbnail for the upload. A value typed then reaches the current photo
// and those not yet visited, as without the selection; the visited ones keep theirs, and
// Ctrl+Z brings the value back everywhere it went.
TEST_F(DialogBatchTest, AChangeWhileThumbnailsAreSelectedLeavesTheVisitedPhotosAlone) {
    Open(4);
    Activate();
    dialog->m_Tabs->setCurrentIndex(0);
    const auto [spin, key] = ShownNumberBox();
    ASSERT_NE(spin, nullptr);
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(dialog->m_NextButton, Qt::LeftButton);
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(dialog->m_ThumbnailStrip, Qt::Key_Left);
    ASSERT_EQ(host->GetCurrentImage(), 0);
    const int before = spin->value();
    // A value in the box's range that is not its value.
    int typed = (spin->minimum() + spin->maximum()) / 2;
    if (typed == before)
        ++typed;
    auto values = [&, key = key] {
        QList<int> all;
        for (int id : host->GetImageIDs())
            all.append(host->GetImageParameters(id).value(key).toInt());
        return all;
    };
    ASSERT_EQ(values(), QList<int>({before, before, before, before}));

    dialog->m_Tabs->tabBar()->setFocus();
    Key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(dialog->m_ThumbnailStrip->GetSelectedImageIDs().size(), 4);
    Enter(spin, typed);
    ASSERT_EQ(Map().value(key).toInt(), typed);
    EXPECT_EQ(values(), QList<int>({typed, before, before, typed})) << "visited: 1 and 2";
    EXPECT_EQ(dialog->m_ThumbnailStrip->GetSelectedImageIDs().size(), 4);

    dialog->m_Tabs->tabBar()->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Map().value(key).toInt(), before);
    EXPECT_EQ(values(), QList<int>({before, before, before, before}));
}

}  // namespace
}  // namespace pigmora::test
