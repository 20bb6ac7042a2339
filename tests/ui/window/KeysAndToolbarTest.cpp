/*
 * Sends keys and mouse clicks to a real window and checks which ones the window takes for itself
 * and which it leaves to the widget with the focus. The fixture opens the window on three images
 * and a small factory folder and adds a tab page of ordinary widgets as receivers. Most keys go to
 * the window's handle, so they take the usual way through the application's filters to the focused
 * widget, where a KeyCounter can record their arrival. The effects are read back from the window's
 * tool, setting trees, thumbnail selection, undo steps and beeps.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/BaseGraphicsApplication.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/mask/InPreviewParameterControl.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/settings/SettingsTreeWidget.h"
#include "ui/window/CustomButton.h"
#include "ui/window/TabWidget.h"
#include "ui/window/ZoomLineEdit.h"

namespace pigmora::test {
namespace {

// Counts the key presses and releases that reach a widget past the application's filters.
class KeyCounter : public QObject {
public:
    explicit KeyCounter(QObject* target) { target->installEventFilter(this); }
    // Returns false for every event, so the watched widget still gets its keys and behaves as it
    // would without the counter.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            presses.append(static_cast<QKeyEvent*>(event)->key());
        if (event->type() == QEvent::KeyRelease)
            ++releases;
        return false;
    }
    QList<int> presses;
    int releases = 0;
};

class KeysTest : public WindowTest {
protected:
    // The order matters: the old folder is noted first because the settings are copied from it,
    // the files are written next, and the variable is switched before Open, so the window finds
    // the three settings when it fills its tree.
    void SetUp() override {
        WindowTest::SetUp();
        // A factory folder of three settings, so '.' and ',' have somewhere to go.
        previousCommon_ = qgetenv("PIGMORA_COMMON_APPDATA");
        const QString folder = common_.path() + "/Corvane/Pigmora 3/Pigmora";
        WriteSettings(folder, {"Factory Default", "Bold", "Soft"});
        qputenv("PIGMORA_COMMON_APPDATA", common_.path().toLocal8Bit());
        Open(3);
        // One receiver of each kind that treats keys differently. The layout makes them children
        // of the page and the tab widget takes over the page, so the window deletes them and the
        // fixture's pointers are good only while it lives.
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        for (QWidget* w : std::initializer_list<QWidget*>{button = new QPushButton("button"),
                          line = new QLineEdit, plain = new QPlainTextEdit, combo = new QComboBox,
                          spin = new QDoubleSpinBox})
            layout->addWidget(w);
        combo->addItems({"a", "b"});
        window->m_Tabs->addTab(page, "test");
        Activate();
    }
    // Copies of the shipped factory default under the names, into folder.
    void WriteSettings(const QString& folder, const QStringList& names) {
        QDir().mkpath(folder);
        // Reads from the folder noted before the variable was switched, so later calls from within
        // a test still copy the shipped file and not one of the copies.
        QFile source(QString::fromLocal8Bit(previousCommon_) +
                     "/Corvane/Pigmora 3/Pigmora/Factory Default.f1s");
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray text = source.readAll();
        for (const QString& name : names) {
            QFile copy(folder + "/" + name + ".f1s");
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            // The name also stands inside the file, so changing the file name alone would leave
            // several settings called "Factory Default". The replacement works on a copy of the
            // text, which keeps the original for the next name.
            copy.write(QByteArray(text).replace("name=\"Factory Default\"",
                                                "name=\"" + name.toUtf8() + "\""));
            // Noted for TearDown, because a test may write outside the temporary folder, as the
            // user list's test does.
            written_.append(copy.fileName());
        }
    }
    // The key through the window system, to whatever has the focus.
    void Click(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The focus is set and confirmed first, since the key goes to the window and not to the
        // widget. Sending it to the widget directly would not show where the window system
        // delivers it. A failed ASSERT leaves only this helper, not the calling test.
        target->setFocus();
        QApplication::processEvents();
        // An editable combo box keeps the focus for its line edit.
        QWidget* expected = target->focusProxy() ? target->focusProxy() : target;
        ASSERT_EQ(QApplication::focusWidget(), expected);
        QTest::keyClick(target->window()->windowHandle(), key, modifiers);
    }
    // Gives an empty text when no factory setting is current, which a test can use to see that the
    // selection has moved elsewhere.
    QString FactorySetting() const {
        QTreeWidgetItem* item = window->m_FactoryTree->currentItem();
        return item ? item->text(0) : QString();
    }

    // The window is closed first, while its files still exist; then the copies are removed and the
    // variable gets its old value back for the tests that follow.
    void TearDown() override {
        WindowTest::TearDown();
        for (const QString& path : written_)
            QFile::remove(path);
        qputenv("PIGMORA_COMMON_APPDATA", previousCommon_);
    }

    QTemporaryDir common_;
    QByteArray previousCommon_;
    QStringList written_;
    QPushButton* button = nullptr;
    QLineEdit* line = nullptr;
    QPlainTextEdit* plain = nullptr;
    QComboBox* combo = nullptr;
    QDoubleSpinBox* spin = nullptr;
};

// Each row of the table sends one key to one receiver and names the single effect it may have.
// Tool, setting and thumbnail selection are checked for every row, so a key that does something
// besides its effect fails too.
TEST_F(KeysTest, TheWindowsKeysActOnItsOwnWidgetsAndPassTextAndComboWidgets) {
    enum Effect {
        None,
        HandTool,
        ZoomTool,
        InPreviewTool,
        NextSetting,
        PreviousSetting,
        AllSelected,
        OnlyCurrent
    };
    // swallowed says that the key press must not reach the receiver at all. It is separate from
    // the effect, since a key could act on the window and still be passed on.
    struct Row {
        const char* receiver;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Effect effect;
        bool swallowed;
    };
    const QList<Row> rows = {
        {"button", Qt::Key_H, Qt::NoModifier, HandTool, true},
        {"button", Qt::Key_Z, Qt::NoModifier, ZoomTool, true},
        {"button", Qt::Key_A, Qt::NoModifier, InPreviewTool, true},
        {"button", Qt::Key_H, Qt::ShiftModifier, None, false},
        {"button", Qt::Key_Period, Qt::NoModifier, NextSetting, true},
        {"button", Qt::Key_Comma, Qt::NoModifier, PreviousSetting, true},
        {"button", Qt::Key_A, Qt::ControlModifier, AllSelected, true},
        {"button", Qt::Key_D, Qt::ControlModifier, OnlyCurrent, true},
        {"button", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, None, false},
        {"line", Qt::Key_H, Qt::NoModifier, None, false},
        {"line", Qt::Key_Period, Qt::NoModifier, None, false},
        {"plain", Qt::Key_Z, Qt::NoModifier, None, false},
        {"combo", Qt::Key_H, Qt::NoModifier, None, false},
        // A number box keeps the marks of a number; its letters are the window's keys.
        {"spin", Qt::Key_Period, Qt::NoModifier, None, false},
        {"spin", Qt::Key_Comma, Qt::NoModifier, None, false},
        {"spin", Qt::Key_A, Qt::NoModifier, InPreviewTool, true},
        {"spin", Qt::Key_H, Qt::NoModifier, HandTool, true},
        {"spin", Qt::Key_A, Qt::ControlModifier, AllSelected, true},
        {"spin", Qt::Key_D, Qt::ControlModifier, OnlyCurrent, true},
    };
    const QMap<QString, QWidget*> receivers = {
        {"button", button}, {"line", line}, {"plain", plain}, {"combo", combo}, {"spin", spin}};
    // Gives '.' and ',' a chosen setting to step from. The setting carries over from row to row:
    // the full stop moves on, and the comma in the next row starts from there.
    window->m_FactoryTree->setCurrentItem(
        window->m_FactoryTree->FindSetting(QString(), "Factory Default"));
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.receiver) + " " +
                     QKeySequence(row.key | row.modifiers).toString().toStdString());
        // Every row starts with the zoom tool, whatever the row before it selected.
        window->setZoomTool();
        const int tool = window->m_CurrentTool;
        const QString setting = FactorySetting();
        // Selects the second image as the current one and then adds the first, so two of three are
        // selected. The three outcomes then differ: 3 after selecting all, 1 after keeping only
        // the current one, 2 if the key left the selection alone.
        window->m_ThumbnailStrip->SetCurrentRow(1, QItemSelectionModel::ClearAndSelect, false);
        window->m_ThumbnailStrip->item(0)->setSelected(true);
        const int selected = int(window->m_ThumbnailStrip->GetSelectedImageIDs().size());
        QWidget* receiver = receivers[row.receiver];
        // A counter for this row only; it stops watching when the row ends, so presses do not add
        // up over the table.
        KeyCounter counter(receiver);

        Click(receiver, row.key, row.modifiers);
        EXPECT_EQ(!counter.presses.contains(row.key), row.swallowed);
        // Maps the effects that choose a tool to the window's tool numbers. For any other effect
        // value() falls back to the tool noted before the key, which then must not have changed.
        const QMap<Effect, int> tools = {{HandTool, 0}, {ZoomTool, 2}, {InPreviewTool, 1}};
        EXPECT_EQ(window->m_CurrentTool, tools.value(row.effect, tool));
        // Only whether the setting changed is checked here, not which one came next.
        if (row.effect == NextSetting || row.effect == PreviousSetting)
            EXPECT_NE(FactorySetting(), setting);
        else
            EXPECT_EQ(FactorySetting(), setting);
        const int nowSelected = int(window->m_ThumbnailStrip->GetSelectedImageIDs().size());
        EXPECT_EQ(nowSelected, row.effect == AllSelected   ? 3
                               : row.effect == OnlyCurrent ? 1
                                                           : selected);
    }
}

// '.' and ',' belong to the user list while it has the focus. With nothing there to move from
// (the list empty, or none of its settings chosen yet) they do nothing: the factory setting in
// use stays and nothing is loaded. From a chosen user setting they step the user list.
TEST_F(KeysTest, FullStopAndCommaStepTheUserListWhileItHasTheFocus) {
    window->m_FactoryTree->setCurrentItem(
        window->m_FactoryTree->FindSetting(QString(), "Factory Default"));
    SettingsTreeWidget* user = window->m_UserTree;
    ASSERT_TRUE(user->isVisible());
    ASSERT_EQ(user->topLevelItemCount(), 0);
    const QString factory = FactorySetting();
    // The first pass runs on the empty list, the second on two settings of which none is chosen.
    // The order cannot be swapped, as the files written in the second pass stay until TearDown.
    for (bool withSettings : {false, true}) {
        SCOPED_TRACE(withSettings ? "user settings, none chosen" : "no user settings");
        if (withSettings) {
            WriteSettings(Global()->GetUserSettingsFolder() + "/Pigmora", {"Mine A", "Mine B"});
            user->PopulateList();
            ASSERT_EQ(user->topLevelItemCount(), 2);
        }
        // A click below the last setting gives the list the focus without choosing one.
        const QPoint empty(10, user->viewport()->height() - 5);
        // Makes sure that the point really lies below the last setting; a hit would choose a
        // setting and the test would no longer cover the case without one.
        ASSERT_EQ(user->itemAt(empty), nullptr);
        QTest::mouseClick(user->viewport(), Qt::LeftButton, {}, empty);
        ASSERT_EQ(QApplication::focusWidget(), user);
        // The number of undo steps serves as the sign that a setting was loaded: it must stay the
        // same even if the trees look untouched.
        const qsizetype steps = window->m_UndoSteps.size();
        for (Qt::Key key : {Qt::Key_Period, Qt::Key_Comma}) {
            QTest::keyClick(window->windowHandle(), key);
            EXPECT_EQ(FactorySetting(), factory);
            EXPECT_EQ(user->currentItem(), nullptr);
            EXPECT_EQ(window->m_UndoSteps.size(), steps) << "nothing was loaded";
        }
    }
    QTreeWidgetItem* mine = user->FindSetting(QString(), "Mine A");
    // Chosen by a mouse click and not by setCurrentItem, so the list gets its focus and its
    // current setting the way a user gives them.
    QTest::mouseClick(user->viewport(), Qt::LeftButton, {}, user->visualItemRect(mine).center());
    ASSERT_EQ(user->currentItem(), mine);
    QTest::keyClick(window->windowHandle(), Qt::Key_Period);
    ASSERT_NE(user->currentItem(), nullptr);
    EXPECT_EQ(user->currentItem()->text(0), "Mine B");
    QTest::keyClick(window->windowHandle(), Qt::Key_Comma);
    EXPECT_EQ(user->currentItem(), mine);
    // The empty text means that the factory tree has no current item any more, so only one of the
    // two trees shows a chosen setting.
    EXPECT_EQ(FactorySetting(), "") << "the user setting took the selection";
    EXPECT_EQ(QApplication::focusWidget(), user) << "the list keeps the focus";
}

TEST_F(KeysTest, SpaceShowsTheOriginalWhileHeldAndItsRepeatsAreSwallowed) {
    auto* app = BaseGraphicsApplication::Instance();
    button->setFocus();
    QApplication::processEvents();
    KeyCounter counter(button);
    // Press and release are sent apart, so the state in between can be looked at.
    QTest::keyPress(window->windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(app->spaceBarHeld);
    EXPECT_TRUE(window->m_Preview->ShowsOriginal());
    EXPECT_EQ(window->m_PreviewView->ActiveTool(), HandTool);
    // The last argument marks the event as an automatic repeat, as a held key produces them.
    // sendEvent still passes it through the application's event filters before the button.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(button, &repeat);
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(button, &repeatRelease);
    // A held key can report releases between its repeats. They must not end the display of the
    // original; only the real release further down does.
    EXPECT_TRUE(app->spaceBarHeld);
    QTest::keyRelease(window->windowHandle(), Qt::Key_Space);
    EXPECT_FALSE(app->spaceBarHeld);
    EXPECT_FALSE(window->m_Preview->ShowsOriginal());
    // Space only borrows the hand tool: the selected tool stays what it was and is active again
    // after the release.
    EXPECT_EQ(window->m_PreviewView->ActiveTool(), window->m_PreviewView->SelectedTool());
    EXPECT_TRUE(counter.presses.isEmpty()) << "the button is never pressed";
    EXPECT_EQ(counter.releases, 0);

    // In a text field the space is text, repeats included.
    line->setFocus();
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    QKeyEvent textRepeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(line, &textRepeat);
    // Two spaces: one from the key click and one from the repeat, so neither was swallowed.
    EXPECT_EQ(line->text(), "  ");
    EXPECT_FALSE(app->spaceBarHeld);
}

TEST_F(KeysTest, ModifierKeysElsewhereReachThePreviewViewToo) {
    // The counter sits on the preview view while the button has the focus, so what it sees was
    // passed on to the view. Exactly one press and one release also rules out that the key arrives
    // twice.
    KeyCounter view(window->m_PreviewView);
    button->setFocus();
    QApplication::processEvents();
    QTest::keyPress(window->windowHandle(), Qt::Key_Control);
    QTest::keyRelease(window->windowHandle(), Qt::Key_Control);
    EXPECT_EQ(view.presses, (QList<int>{Qt::Key_Control}));
    EXPECT_EQ(view.releases, 1);
}

// Dialogs and message boxes keep their keys: Space ticks a box there, '.' and letters do not
// reach the window.
TEST_F(KeysTest, ADialogKeepsSpaceLettersAndFullStops) {
    QDialog dialog(window.get());
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new QCheckBox("tick", &dialog);
    layout->addWidget(box);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // The keys below go to the dialog's own window handle, so the test waits until the dialog is
    // really active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    box->setFocus();
    // Starts from the zoom tool, number 2, so that an H that got through to the window would show
    // as a change to the hand tool, number 0.
    window->setZoomTool();
    const QString setting = FactorySetting();
    // Space is sent once and so ticks the box; a second one would clear it again.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_H, Qt::Key_Period})
        QTest::keyClick(dialog.windowHandle(), key);
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(BaseGraphicsApplication::Instance()->spaceBarHeld);
    EXPECT_EQ(window->m_CurrentTool, 2);
    EXPECT_EQ(FactorySetting(), setting);
}

TEST_F(KeysTest, TheZoomFieldTakesDigitsAppliesOnReturnAndLeavesUndoToTheWindow) {
    ZoomLineEdit* zoom = window->m_ZoomEdit;
    QSignalSpy levels(zoom, &ZoomLineEdit::NewZoomLevel);
    // Click puts the focus into the field; the keys that follow go to the window and land there.
    Click(zoom, Qt::Key_A, Qt::ControlModifier);
    zoom->clear();
    // Of these five keys only 5 and 0 are taken; the X, the percent sign and the comma are
    // dropped.
    for (Qt::Key key : {Qt::Key_5, Qt::Key_X, Qt::Key_Percent, Qt::Key_0, Qt::Key_Comma})
        QTest::keyClick(window->windowHandle(), key);
    // The box completes "50" to its item "50%".
    EXPECT_TRUE(zoom->text().startsWith("50")) << zoom->text().toStdString();
    const QString typed = zoom->text();

    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    // Nothing has been changed that could be undone, so the window's undo answers with a beep.
    // That beep shows who handled Ctrl+Z.
    EXPECT_EQ(beeps, 1) << "the window's undo ran";
    EXPECT_EQ(zoom->text(), typed) << "the field's own undo did not";

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // The two keys get different texts, so the two signals can be told apart: 50 becomes 0.5
        // and 25 becomes 0.25.
        zoom->setText(key == Qt::Key_Return ? "50" : "25");
        QTest::keyClick(window->windowHandle(), key);
        EXPECT_TRUE(window->isVisible()) << "Return in the zoom field does not accept the window";
        EXPECT_EQ(window->dialogResult(), 1);
    }
    ASSERT_EQ(levels.size(), 2);
    EXPECT_DOUBLE_EQ(levels[0][0].toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(levels[1][0].toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(window->m_PreviewView->ZoomLevel(), 0.25) << "the view took the zoom";
}

// Tests the field by itself, without a window, so the signal spy sees just what the field does.
TEST(ZoomLineEdit, ShowsTheZoomAndParsesTypedTexts) {
    ZoomLineEdit zoom;
    QSignalSpy levels(&zoom, &ZoomLineEdit::NewZoomLevel);
    // Below 100 percent two decimals are shown, from 100 on none: 0.125 gives "12.50 %", while
    // 1.006 is cut to "100 %" and not rounded up to 101.
    for (auto [value, text] :
         {std::pair{0.5, "50.00 %"}, std::pair{0.125, "12.50 %"}, std::pair{1.0, "100 %"},
          std::pair{1.006, "100 %"}, std::pair{2.0, "200 %"}}) {
        zoom.newZoomValue(value);
        EXPECT_EQ(zoom.text(), text);
    }
    EXPECT_TRUE(levels.isEmpty()) << "showing a zoom signals nothing";
    // The text is still the one the field wrote itself, so finishing the edit must not send out a
    // zoom. Otherwise the rounded text would replace the exact value.
    zoom.textModified();
    EXPECT_TRUE(levels.isEmpty()) << "an unchanged text is not parsed again";

    zoom.clear();
    // Typed character by character: 7, 5, the full stop and 5 stay, the x, the comma, the percent
    // sign and the a do not.
    QTest::keyClicks(&zoom, "7x5,%.5a");
    EXPECT_EQ(zoom.text(), "75.5") << "letters, commas and '%' are dropped";

    // A text that is no number ("abc", "12,5": no decimal comma, a pasted "nan") brings back
    // the zoom last shown, whatever was asked for since.
    zoom.newZoomValue(0.5);
    // Typed values are percentages, with or without the sign, and are held between 0.01 and 1.0:
    // "250" gives 1.0 and "0.1" gives 0.01. "abc" follows that 0.01 but yields 0.5, the zoom last
    // shown through newZoomValue.
    for (auto [typed, expected] :
         {std::pair{"75%", 0.75}, std::pair{"250", 1.0}, std::pair{"0.1", 0.01},
          std::pair{"abc", 0.5}, std::pair{"12,5", 0.5}, std::pair{"nan", 0.5},
          std::pair{"12.5%", 0.125}}) {
        zoom.setText(typed);
        zoom.textModified();
        ASSERT_FALSE(levels.isEmpty());
        // takeLast removes the signal as it is read, so the check for a signal in the next round
        // is not met by an old one.
        EXPECT_DOUBLE_EQ(levels.takeLast()[0].toDouble(), expected) << typed;
    }
}

// The zoom box takes digits and its few editing keys only: a key with Ctrl that carries a
// character is dropped like a letter, and as the box's key it selects no thumbnails either.
TEST_F(KeysTest, CtrlLettersInTheZoomFieldAreDroppedLikeLetters) {
    ZoomLineEdit* zoom = window->m_ZoomEdit;
    // 0.075 shows as "7.50 %". With the cursor at the end, Backspace removes only the percent sign
    // and the 9 follows the space that is left, giving "7.50 9". Had Ctrl+A selected the text,
    // Backspace would have emptied the field and only "9" would remain.
    zoom->newZoomValue(0.075);
    ASSERT_EQ(zoom->text(), "7.50 %");
    QTest::mouseClick(zoom, Qt::LeftButton, {}, zoom->rect().center());
    ASSERT_TRUE(zoom->hasFocus());
    const int selected = int(window->m_ThumbnailStrip->GetSelectedImageIDs().size());
    QTest::keyClick(window->windowHandle(), Qt::Key_End);
    QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(zoom->hasSelectedText());
    // The count is compared with the one taken before the key, so the check holds whatever the
    // batch had selected at the start.
    EXPECT_EQ(int(window->m_ThumbnailStrip->GetSelectedImageIDs().size()), selected)
        << "the batch selection stays";
    QTest::keyClick(window->windowHandle(), Qt::Key_Backspace);
    QTest::keyClick(window->windowHandle(), Qt::Key_9);
    EXPECT_EQ(zoom->text(), "7.50 9");
}

TEST_F(KeysTest, ToolsCheckOneButtonAndShowInPreviewControlsOnlyForTheirTool) {
    ASSERT_NE(window->findChild<CustomButton*>(), nullptr);
    QList<CustomButton*> buttons = window->findChildren<CustomButton*>();
    ASSERT_EQ(buttons.size(), 3) << "the product's filter has an in-preview tool";
    auto* control = new InPreviewParameterControl;
    window->m_Preview->addItem(control);
    // Holds a pointer to the member function that selects a tool, with the tool number and the
    // view's tool expected from it. All three are run in turn on the same window.
    struct Case {
        void (ProbeWindow::*select)();
        int tool;
        PreviewTool viewTool;
    };
    QSignalSpy selected(window.get(), &FilterWindow::InPreviewToolSelected);
    for (const Case& c : {Case{&ProbeWindow::setZoomTool, 2, ZoomInTool},
                          Case{&ProbeWindow::setInPreviewTool, 1, InPreviewTool},
                          Case{&ProbeWindow::setHandDrag, 0, HandTool}}) {
        (window.get()->*c.select)();
        EXPECT_EQ(window->m_CurrentTool, c.tool);
        EXPECT_EQ(window->m_PreviewView->SelectedTool(), c.viewTool);
        EXPECT_EQ(control->isVisible(), c.tool == 1);
        // Counts the checked buttons, so a button that stays down beside the new one fails as well
        // as none being down.
        int checked = 0;
        for (CustomButton* b : buttons)
            checked += b->isChecked();
        EXPECT_EQ(checked, 1);
    }
    // The signal belongs to the in-preview tool alone: three tools were selected, and only one of
    // the selections may send it.
    EXPECT_EQ(selected.size(), 1);
}

TEST_F(KeysTest, ZoomToolDoubleClickGoesOneToOneAndTabPagesLeaveTheWheel) {
    // Starts at a quarter, so that reaching 1.0 is a real change and not the zoom the view had
    // anyway.
    window->m_PreviewView->setZoomLevel(0.25);
    QList<CustomButton*> buttons = window->findChildren<CustomButton*>();
    QSignalSpy doubles(buttons[1], &CustomButton::doubleClicked);
    QTest::mouseDClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(doubles.size(), 1);
    EXPECT_DOUBLE_EQ(window->m_PreviewView->ZoomLevel(), 1.0);

    TabWidget page;
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Marked as accepted beforehand, so only the page itself can turn that off. An ignored wheel
    // event is one that Qt offers to the parent widget, so the page does not keep it.
    wheel.accept();
    QApplication::sendEvent(page.viewport(), &wheel);
    EXPECT_FALSE(wheel.isAccepted());
}

// The keys go to the window while no menu has been opened, so the shortcuts must work without a
// menu having been shown first.
TEST_F(KeysTest, ShortcutsWorkWithTheMenusClosed) {
    button->setFocus();
    window->m_PreviewView->setZoomLevel(0.25);
    QTest::keyClick(window->windowHandle(), Qt::Key_0, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_DOUBLE_EQ(window->m_PreviewView->ZoomLevel(), 1.0) << "Ctrl+Alt+0";
    QTest::keyClick(window->windowHandle(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(beeps, 1) << "Ctrl+Y: nothing to redo";
}

}  // namespace
}  // namespace pigmora::test
