// The product dialog driven from the keyboard as a user does: Return in its number fields and
// in the seed field, a pick in the Mode list with Return, and the window's keys after it.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QVBoxLayout>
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
#include "ui/window/ZoomLineEdit.h"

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

// Counts the close requests a widget receives.
class CloseCounter : public QObject {
public:
    explicit CloseCounter(QObject* target) { target->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        closes += event->type() == QEvent::Close;
        return false;
    }
    int closes = 0;
};

// Escape in an open drop-down list closes the list as a user expects; the window, and every
// change made in it, stays.
TEST_F(DialogKeysTest, EscapeInAnOpenListClosesOnlyTheList) {
    Open();
    Activate();
    dialog->m_Tabs->setCurrentIndex(0);
    auto* mode = dialog->m_Controls.value("FiMO"_key)->findChild<QComboBox*>();
    auto* zoom = qobject_cast<QComboBox*>(dialog->findChild<ZoomLineEdit*>()->parentWidget());
    QComboBox* split = nullptr;
    for (auto* combo : dialog->findChildren<QComboBox*>())
        if (combo->toolTip() == "Selects split mode for the preview")
            split = combo;
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(split, nullptr);
    CloseCounter counter(dialog.get());
    for (QComboBox* list : {mode, zoom, split}) {
        SCOPED_TRACE(list->toolTip().toStdString());
        // Opened by a click on its arrow, as a user opens it.
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        const QRect arrow = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxArrow, list);
        QTest::mouseClick(list, Qt::LeftButton, {}, arrow.center());
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
        const int index = list->currentIndex();
        QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }))
            << "the list closed";
        EXPECT_EQ(counter.closes, 0) << "the window was not asked to close";
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(list->currentIndex(), index) << "nothing was picked";
    }
    // With every list closed Escape is the window's Cancel again.
    Activate();
    dialog->m_Tabs->tabBar()->setFocus();
    QApplication::processEvents();
    Key(Qt::Key_Escape);
    EXPECT_EQ(counter.closes, 1);
}

// Keys typed into another window are that window's, however they reach it: a dialog over the
// filter window whose path field completes in a pop-up, a pop-up list of the filter window,
// another window of the application. Neither the window's tools nor the mask tool take them.
TEST_F(DialogKeysTest, KeysTypedIntoAnotherWindowOrAPopUpStayThere) {
    Open();
    Activate();
    dialog->setInPreviewTool();
    InPreviewPaintControl* mask = dialog->m_MaskControl;
    ASSERT_TRUE(mask->QGraphicsItem::isVisible());
    mask->NewLayerMask();
    ASSERT_EQ(mask->layers.layerCount, 2);
    const QString layers = mask->layers.ToString();
    const float size = mask->brushSize, flow = mask->brushFlow;
    auto unchanged = [&] {
        EXPECT_EQ(mask->layers.layerCount, 2) << "R reset no layer";
        EXPECT_TRUE(mask->layers.ToString() == layers);
        EXPECT_FALSE(mask->eraseMode);
        EXPECT_FALSE(mask->overlayShown);
        EXPECT_EQ(mask->brushSize, size);
        EXPECT_EQ(mask->brushFlow, flow);
        EXPECT_EQ(dialog->m_CurrentTool, 1) << "no tool key acted";
    };

    {
        // The path field of a dialog over the window; past the first letters its completion
        // list shows, and the keys go to that list's window first.
        QDialog finder(dialog.get());
        auto* path = new QLineEdit(&finder);
        (new QVBoxLayout(&finder))->addWidget(path);
        QStringListModel paths(
            {"/usr", "/usr/bin", "/usr/bin/env", "/home", "/home/zebra", "/home/zebra/opt"});
        auto* completer = new QCompleter(&paths, path);
        path->setCompleter(completer);
        finder.open();
        QApplication::setActiveWindow(&finder);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&finder));
        path->setFocus();
        bool listShown = false;
        for (const QString typed : {"/usr/bin", "/home/zebra/opt"}) {
            path->clear();
            for (QChar c : typed) {
                QTest::keyClick(finder.windowHandle(), c.toLatin1());
                listShown = listShown || completer->popup()->isVisible();
            }
            EXPECT_EQ(path->text(), typed);
            completer->popup()->hide();
        }
        EXPECT_TRUE(listShown) << "the keys went through the completion list";
        unchanged();
    }

    {
        // Another window of the application, a button in it with the focus.
        QWidget other;
        auto* button = new QPushButton("button", &other);
        other.show();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        button->setFocus();
        for (Qt::Key key : {Qt::Key_R, Qt::Key_E, Qt::Key_B, Qt::Key_M, Qt::Key_BracketLeft,
                            Qt::Key_7, Qt::Key_H, Qt::Key_Period})
            QTest::keyClick(other.windowHandle(), key);
        unchanged();
    }

    // A pop-up list of the window itself: its letters search the list.
    Activate();
    auto* mode = dialog->m_Controls.value("FiMO"_key)->findChild<QComboBox*>();
    ASSERT_NE(mode, nullptr);
    mode->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    for (Qt::Key key : {Qt::Key_R, Qt::Key_O, Qt::Key_M})
        QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), key);
    unchanged();
    mode->hidePopup();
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
