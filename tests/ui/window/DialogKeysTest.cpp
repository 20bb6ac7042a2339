// The product dialog driven from the keyboard as a user does: Return in its number fields and
// in the seed field, a pick in the Mode list with Return, and the window's keys after it.
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QWindow>

#include "tests/ui/window/DialogTestSupport.h"
#include "ui/controls/BrushSliderControl.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/IntSpinBox.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/mask/InPreviewPaintControl.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"

namespace pigmora::test {
namespace {

class DialogKeysTest : public DialogTest {
protected:
    void Type(const QString& digits) {
        for (QChar digit : digits)
            Key(Qt::Key(Qt::Key_0 + digit.digitValue()));
    }
    // A number box of the shown Background page with its control's key.
    std::pair<IntSpinBox*, int> ShownNumberBox() const {
        for (auto* control : dialog->m_Tabs->currentWidget()->findChildren<IntSliderControl*>()) {
            if (control->SpinBox()->isVisible() && dialog->m_Controls.contains(control->Keys()[0]))
                return {control->SpinBox(), control->Keys()[0]};
        }
        return {nullptr, 0};
    }
    QPointF PreviewCentre() const { return dialog->m_Preview->sceneRect().center(); }
    // A drag of a slider's handle from a third of its width to two thirds, as a user drags.
    void Drag(QWidget* slider) {
        ASSERT_NE(slider, nullptr);
        const QPoint from(slider->width() / 3, slider->height() / 2);
        const QPoint to(2 * slider->width() / 3, slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, slider->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
    }
    void Type(QWidget* field, const QString& letters) {
        field->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), field);
        for (QChar letter : letters) {
            const QKeySequence key(QString(letter).toUpper());
            QTest::keyClick(dialog->windowHandle(), Qt::Key(key[0].key()), Qt::NoModifier);
        }
    }
};

TEST_F(DialogKeysTest, ReturnAndEnterFinishANumberOrSeedAndLeaveTheWindowOpen) {
    Open();
    Activate();
    dialog->m_Tabs->setCurrentIndex(0);
    const auto [spin, key] = ShownNumberBox();
    ASSERT_NE(spin, nullptr);
    auto* seed = dialog->findChild<RandomSeedControl*>();
    ASSERT_NE(seed, nullptr);
    struct Case {
        QWidget* field;
        int key;
        QString typed;
        Qt::Key finish;
    };
    const int seedKey = seed->Keys()[0];
    // Two numbers in the box's range, neither of them its value.
    int first = (spin->minimum() + spin->maximum()) / 2;
    if (first == spin->value())
        ++first;
    const QString one = QString::number(first), two = QString::number(first + 1);
    for (const Case& c : {Case{spin, key, one, Qt::Key_Return}, Case{spin, key, two, Qt::Key_Enter},
                          Case{seed->Edit(), seedKey, "1234", Qt::Key_Return},
                          Case{seed->Edit(), seedKey, "4321", Qt::Key_Enter}}) {
        SCOPED_TRACE((c.typed + " " + QKeySequence(c.finish).toString()).toStdString());
        c.field->setFocus();
        QApplication::processEvents();
        if (auto* edit = qobject_cast<QLineEdit*>(c.field))
            edit->selectAll();
        else
            spin->selectAll();
        const qsizetype steps = dialog->m_UndoSteps.size();
        Type(c.typed);
        Key(c.finish);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->dialogResult(), 1) << "not accepted";
        EXPECT_EQ(Map().value(c.key).toInt(), c.typed.toInt());
        EXPECT_EQ(dialog->m_UndoSteps.size(), steps + 1) << "one finished edit";
        EXPECT_EQ(QApplication::focusWidget(), c.field) << "the field keeps the focus";
    }

    // Elsewhere Return still accepts the window.
    dialog->m_Tabs->tabBar()->setFocus();
    QApplication::processEvents();
    Key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog->isVisible(); }, 2000));
    EXPECT_EQ(dialog->dialogResult(), 0);
}

TEST_F(DialogKeysTest, APickInTheModeListLeavesTheWindowOpenAndAClickInThePreviewTakesTheKeys) {
    Open();
    Activate();
    dialog->setHandDrag();
    dialog->m_Tabs->setCurrentIndex(0);
    auto* mode = qobject_cast<ListBoxControl*>(dialog->m_Controls.value("FiMO"_key));
    ASSERT_NE(mode, nullptr);
    auto* list = mode->findChild<QComboBox*>();
    ASSERT_NE(list, nullptr);
    // Picked as a user picks from the keyboard: the list opened, Down, Return.
    QTest::mouseClick(list, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    QWindow* open = QApplication::activePopupWidget()->windowHandle();
    ASSERT_NE(open, nullptr);
    const int medium = Map().value("FiMO"_key).toInt();
    QTest::keyClick(open, Qt::Key_Down);
    QTest::keyClick(open, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_NE(Map().value("FiMO"_key).toInt(), medium) << "a new medium was picked";
    EXPECT_FALSE(QTest::qWaitFor([this] { return !dialog->isVisible(); }, 200))
        << "the Return picked the entry, it did not accept";
    EXPECT_EQ(dialog->dialogResult(), 1);
    ASSERT_EQ(QApplication::focusWidget(), list);

    QGraphicsView* view = dialog->m_Preview->views().value(0);
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(PreviewCentre()));
    EXPECT_EQ(QApplication::focusWidget(), view);
    Key(Qt::Key_Z);
    EXPECT_EQ(dialog->m_CurrentTool, 2) << "Z picks the zoom tool";
    Key(Qt::Key_H);
    EXPECT_EQ(dialog->m_CurrentTool, 0);
    QTest::keyPress(dialog->windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(dialog->m_Preview->ShowsOriginal()) << "Space shows the photo";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "and opens no list";
    QTest::keyRelease(dialog->windowHandle(), Qt::Key_Space);
    EXPECT_FALSE(dialog->m_Preview->ShowsOriginal());
}

// A slider hands its number box the focus after every move, and the window's keys and the
// mask tool's work straight after a drag all the same; the box keeps only the digits.
TEST_F(DialogKeysTest, AfterASliderDragTheToolKeysStillActWhileItsNumberBoxHasTheFocus) {
    Open(3);
    Activate();
    dialog->setHandDrag();
    dialog->m_Tabs->setCurrentIndex(0);
    const auto [spin, key] = ShownNumberBox();
    ASSERT_NE(spin, nullptr);
    const int value = Map().value(key).toInt();
    Drag(spin->parentWidget()->findChild<CustomSlider*>());
    ASSERT_EQ(QApplication::focusWidget(), spin);
    ASSERT_NE(Map().value(key).toInt(), value) << "the drag moved the value";
    Key(Qt::Key_Z);
    EXPECT_EQ(dialog->m_CurrentTool, 2);
    Key(Qt::Key_H);
    EXPECT_EQ(dialog->m_CurrentTool, 0);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(dialog->m_ThumbnailStrip->GetSelectedImageIDs().size(), 3);
    Key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(dialog->m_ThumbnailStrip->GetSelectedImageIDs().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), spin);
    Key(Qt::Key_A);
    EXPECT_EQ(dialog->m_CurrentTool, 1);

    // The mask tool's keys straight after a drag of its brush Size slider.
    InPreviewPaintControl* mask = dialog->m_MaskControl;
    ASSERT_TRUE(mask->QGraphicsItem::isVisible());
    mask->NewLayerMask();
    ASSERT_EQ(mask->layers.layerCount, 2);
    Drag(mask->sizeSlider->Slider());
    IntSpinBox* size = mask->sizeSlider->SpinBox();
    ASSERT_EQ(QApplication::focusWidget(), size);
    const float dragged = mask->brushSize;
    Key(Qt::Key_BracketRight);
    EXPECT_EQ(mask->brushSize, dragged + 1);
    Key(Qt::Key_BracketLeft);
    Key(Qt::Key_BracketLeft);
    EXPECT_EQ(mask->brushSize, dragged - 1);
    Key(Qt::Key_E);
    EXPECT_TRUE(mask->eraseMode);
    Key(Qt::Key_B);
    EXPECT_FALSE(mask->eraseMode);
    Key(Qt::Key_M);
    EXPECT_TRUE(mask->overlayShown);
    Key(Qt::Key_O);
    EXPECT_FALSE(mask->overlayShown);
    // A digit is the box's: it types into the size, it sets no amount.
    const float flow = mask->brushFlow;
    size->selectAll();
    Key(Qt::Key_3);
    EXPECT_EQ(size->text(), "3");
    EXPECT_EQ(mask->brushFlow, flow);
    Key(Qt::Key_R);
    EXPECT_EQ(mask->layers.layerCount, 1) << "R reset the layers";
}

// The window destroyed while still shown (the application quitting on a signal): the number
// still being typed commits as the focus leaves, and what that sets off (the mask tool's Size
// box selects the tool and the Layers tab) finds the window whole.
TEST_F(DialogKeysTest, AWindowDestroyedWhileShownCommitsATypedNumberIntoAWholeWindow) {
    Open();
    Activate();
    dialog->setInPreviewTool();
    InPreviewPaintControl* mask = dialog->m_MaskControl;
    IntSpinBox* size = mask->sizeSlider->SpinBox();
    Type(size, "");
    size->selectAll();
    Key(Qt::Key_4);
    Key(Qt::Key_2);
    ASSERT_NE(mask->brushSize, 42.0f) << "not committed yet";
    ASSERT_TRUE(dialog->isVisible());
    Close();
    EXPECT_EQ(QSettings()
                  .value(QStringLiteral("FilterDialog/Brush Control (%1)").arg("PBsi"_key))
                  .toInt(),
              42)
        << "the typed size was kept as the window went";
}

}  // namespace
}  // namespace pigmora::test
