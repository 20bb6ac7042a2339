/*
 * Opens a filter window over a fake host, drives it with key presses, clicks and direct calls, and
 * checks what is left behind: the result code, the images' stored parameters, the saved settings
 * and the preview's state. Result 0 stands for accepted and 1 for cancelled. Tests that loop over
 * cases open a fresh window in each pass and end the pass with TearDown(), which googletest runs
 * once more after the body. Commands that open a modal dialog block inside the key press, so a
 * timer started beforehand has to answer them.
 */
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "tests/ui/window/WindowTestSupport.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/settings/PreferencesDialog.h"

namespace pigmora::test {
namespace {

// The two helpers work as a pair: CloseBy delivers the event that asks for the close, and Result
// waits until the window has gone before it reads the outcome. A close may be finished later from
// the event loop, so reading the result straight after CloseBy could be too early.
class CommandsTest : public WindowTest {
protected:
    // The traces print these as numbers, so 0 in a failure message is EscapeKey and 5 is OkButton.
    enum How { EscapeKey, CancelButton, CloseButton, EnterKey, ReturnKey, OkButton };
    void CloseBy(How how) {
        switch (how) {
            case EscapeKey:
                // Sent to the native window and not to a chosen widget, so Qt routes the key as it
                // would a real one, by shortcut and focus. That needs an active window, which is
                // why the callers run Activate() first.
                QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
                break;
            case CancelButton:
                QTest::mouseClick(window->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
                break;
            case CloseButton:
                // As the title bar's close button does.
                window->windowHandle()->close();
                break;
            case EnterKey:
                QTest::keyClick(window->windowHandle(), Qt::Key_Enter);
                break;
            case ReturnKey:
                QTest::keyClick(window->windowHandle(), Qt::Key_Return);
                break;
            case OkButton:
                QTest::mouseClick(window->m_OkButton, Qt::LeftButton);
                break;
        }
    }
    // The window's outcome once it has closed.
    int Result() {
        // EXPECT and not ASSERT, since googletest's ASSERT macros return without a value and so
        // cannot stand in a function returning int. After a timeout the result is still read, but
        // the test has already failed.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 2000));
        return window->dialogResult();
    }
};

// Both outcomes are checked with the same steps, so a way of closing that moves from one group to
// the other shows up as a wrong result and as a wrongly stored or missing value.
TEST_F(CommandsTest, EscapeCancelAndCloseCancelWhileEnterReturnAndOkAcceptWithTheMapStored) {
    struct Case {
        How how;
        int result;
    };
    for (const Case& c : {Case{EscapeKey, 1}, Case{CancelButton, 1}, Case{CloseButton, 1},
                          Case{EnterKey, 0}, Case{ReturnKey, 0}, Case{OkButton, 0}}) {
        SCOPED_TRACE(int(c.how));
        Open(2);
        Activate();
        QSignalSpy closed(window.get(), &MainWindow::mainWindowClosed);
        QSignalSpy rerun(window.get(), &FilterWindow::rerunFilterComingSoon);
        // Put straight into the map, bypassing OnUIParameterChanged, which would itself hand the
        // value to the host. If image 0 holds 77 afterwards, the accepting close put it there.
        Map().insert("Intn"_key, 77);
        CloseBy(c.how);
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(closed.size(), 1);
        EXPECT_GE(rerun.size(), 1) << "the preview is told to stop";
        // Compares two booleans, so it works both ways: with result 0 the value must be there,
        // with result 1 it must not.
        EXPECT_EQ(host->GetImageParameters(0).value("Intn"_key) == QVariant(77), c.result == 0)
            << "only OK stores the unannounced value with the current image";
        TearDown();
    }
}

// A value still being typed is the value OK and Save take.
TEST_F(CommandsTest, OkAndSaveCommitTheFocusedEditorFirst) {
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "Save" : "OK");
        Open(1);
        auto* page = new QWidget;
        auto* spin = new QSpinBox(page);
        spin->setRange(0, 100);
        // Without keyboard tracking valueChanged is held back until the editor is committed, by
        // Enter or by losing the focus. Typing 42 therefore leaves the map untouched, which is the
        // state the command has to deal with.
        spin->setKeyboardTracking(false);
        new QVBoxLayout(page);
        page->layout()->addWidget(spin);
        window->m_Tabs->addTab(page, "test");
        window->m_Tabs->setCurrentWidget(page);
        QObject::connect(spin, &QSpinBox::valueChanged, window.get(),
                         [this](int v) { window->OnUIParameterChanged("BEbl"_key, v); });
        Activate();
        spin->setFocus();
        // The typed digits have to replace the initial 0, not be added beside it.
        spin->selectAll();
        QTest::keyClicks(spin, "42");
        // Guards the premise: if typing alone had already changed the map, the checks below would
        // prove nothing about OK or Save.
        ASSERT_NE(Map().value("BEbl"_key), QVariant(42)) << "not committed yet";
        if (save) {
            // The user tree asks for the setting's name; the question is dismissed here.
            QTimer dismiss;
            // The key press for Save does not return while the modal question is open. This timer
            // fires inside the question's own event loop and rejects it; without it the test would
            // hang there.
            QObject::connect(&dismiss, &QTimer::timeout, [] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    dialog->reject();
            });
            dismiss.start(5);
            QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
            // The value was committed before the question was asked, so it stays in the map
            // although the save was given up.
            EXPECT_EQ(Map().value("BEbl"_key), QVariant(42));
            // Nothing was written: the setting in use is still the modified one.
            EXPECT_TRUE(Map().value("SEmo"_key).toBool());
            EXPECT_TRUE(window->windowTitle().endsWith(" (modified)"));
        } else {
            // From the keyboard, so the spin box keeps the focus up to the end.
            QTest::keyClick(window->windowHandle(), Qt::Key_Enter);
            EXPECT_EQ(Result(), 0);
            EXPECT_EQ(host->GetImageParameters(0).value("BEbl"_key), QVariant(42));
            // The setting remembered at the close, before the spin box loses its focus.
            const QString stored = QSettings().value("FilterDialog/Pigmora/last used").toString();
            // Looks for the key's number and the value together, so a 42 stored under another key
            // does not satisfy it.
            EXPECT_TRUE(stored.contains(QStringLiteral("keyid=\"%1\">42<").arg("BEbl"_key)))
                << stored.toStdString();
        }
        TearDown();
    }
}

// Zoomed in on a large photo, the view scrolls; tearing the window down takes its scene from
// the view, whose scroll bars then report a new geometry while the preview is going. Every way
// of closing, with the preview still rendering, ends without touching freed tiles (the
// sanitizer build sees any such touch).
TEST_F(CommandsTest, ClosingAZoomedScrolledWindowThatIsStillRenderingTearsDownCleanly) {
    enum Zoom { OneToOne, TwoStepsIn };
    struct Case {
        Zoom zoom;
        How how;
        int result;
    };
    // Twice the 1200 x 900 given to the window in each direction, so at one to one the photo
    // cannot fit and the scroll bars have to appear.
    FakeImageOptions large;
    large.width = 2400;
    large.height = 1800;
    for (const Case& c : {Case{OneToOne, EscapeKey, 1}, Case{OneToOne, CancelButton, 1},
                          Case{OneToOne, CloseButton, 1}, Case{TwoStepsIn, OkButton, 0}}) {
        SCOPED_TRACE(int(c.how));
        Open(1, large);
        Activate();
        window->resize(1200, 900);
        // The fitted zoom is read as the base for the comparison below, so the geometry has to be
        // settled first.
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->m_Preview->GeometryReady(); }));
        const double fit = window->m_Preview->Zoom();
        if (c.zoom == OneToOne) {
            QTest::keyClick(window->windowHandle(), Qt::Key_0,
                            Qt::ControlModifier | Qt::AltModifier);
        } else {
            QTest::keyClick(window->windowHandle(), Qt::Key_Plus, Qt::ControlModifier);
            QTest::keyClick(window->windowHandle(), Qt::Key_Plus, Qt::ControlModifier);
        }
        QApplication::processEvents();
        EXPECT_GT(window->m_Preview->Zoom(), fit);
        QScrollBar* across = window->m_PreviewView->horizontalScrollBar();
        ASSERT_TRUE(across->isVisible()) << "the photo is larger than the view";
        // The click goes 4 pixels left of a square kept free for an arrow button at the bar's end:
        // on a bar 600 wide and 16 high that is x = 580, y = 8. A changed value proves that the
        // view really scrolled.
        const int before = across->value();
        // A click in the bar's trough pages the view along.
        QTest::mouseClick(across, Qt::LeftButton, {},
                          QPoint(across->width() - across->height() - 4, across->height() / 2));
        ASSERT_NE(across->value(), before);

        // The setup stays under way until the close aborts it.
        TestMediumRegistration::setupHeld = true;
        // An ASSERT below leaves the test at once. The guard then still clears this static flag,
        // which would otherwise hold up setups in later tests.
        const auto release = qScopeGuard([] { TestMediumRegistration::setupHeld = false; });
        // Moves the fake clock past the redraw delays, so the next real timer tick can start the
        // render.
        clock->now += 1000;
        // Measured in real time, unlike the fake clock, so a render that does not start ends in a
        // failed assertion and not in an endless loop.
        QDeadlineTimer deadline(60000);
        while (TestMediumRegistration::setupsRunning == 0 && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_GT(TestMediumRegistration::setupsRunning, 0) << "the preview is rendering";

        // The hold is lifted after the close has been requested, so the close meets a setup that
        // is still running.
        CloseBy(c.how);
        TestMediumRegistration::setupHeld = false;
        EXPECT_EQ(Result(), c.result);
        // Destroys the window here, ahead of TearDown, so that the next check sees whether a setup
        // has outlived it.
        window.reset();
        EXPECT_EQ(TestMediumRegistration::setupsRunning, 0);
        TearDown();
    }
}

TEST_F(CommandsTest, AcceptingStoresTheLastUsedSettingAndCancellingDoesNot) {
    for (bool accept : {false, true}) {
        Open(1);
        // Done after Open, so neither an earlier pass nor the opening itself can supply the value
        // checked below.
        QSettings().remove("FilterDialog");
        accept ? window->OnOk() : window->OnCancel();
        EXPECT_EQ(Result(), accept ? 0 : 1);
        // A missing key reads as an empty string, so one comparison covers both cases: stored when
        // accepted, absent when cancelled.
        EXPECT_EQ(QSettings().value("FilterDialog/Pigmora/last used").toString().isEmpty(),
                  !accept);
        TearDown();
    }
}

TEST_F(CommandsTest, ACloseDuringAThumbnailRenderAbortsItAndClosesAfterwards) {
    Open(2);
    QSignalSpy closed(window.get(), &MainWindow::mainWindowClosed);
    // Set by hand with no render behind it, so the test decides when the supposed render ends.
    window->m_RenderingThumbnails = true;
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->m_ThumbnailAbort.IsAborted());
    EXPECT_FALSE(window->m_RedrawTimer.isActive());
    EXPECT_TRUE(closed.isEmpty());
    // Long enough for about four retries at 5 ms, none of which may close the window.
    QTest::qWait(20);
    EXPECT_TRUE(window->isVisible()) << "retried every 5 ms while the render runs";
    window->m_RenderingThumbnails = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 100));
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(window->dialogResult(), 1);
    EXPECT_FALSE(window->m_RedrawTimer.isActive()) << "not started again";
}

TEST_F(CommandsTest, BeforeAndSplitModeReachThePreview) {
    Open(1);
    window->originalPressed();
    EXPECT_TRUE(window->m_Preview->ShowsOriginal());
    window->originalReleased();
    EXPECT_FALSE(window->m_Preview->ShowsOriginal());
    auto* split = window->findChild<QComboBox*>("splitModeCombo");
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(split->count(), 5);
    // Stopped first, so that an active timer below can be put down to the change of split mode.
    window->m_RedrawTimer.stop();
    split->setCurrentIndex(3);
    EXPECT_EQ(window->m_Preview->SplitMode(), SPLITMODE(3));
    EXPECT_TRUE(window->m_RedrawTimer.isActive());
    // The combo box holds indices 0 to 4; a sixth entry is the way to make it report 5.
    split->addItem("sixth");
    split->setCurrentIndex(5);
    EXPECT_EQ(window->m_Preview->SplitMode(), kSplitNone) << "outside 0 to 4: no split";
}

// Preferences, Black Matte, OK: behind a transparent photo the preview's matte turns black at
// once; around a photo without transparency (a JPEG) nothing changes and the surround keeps its
// grey, since the matte is what shows through transparent pixels.
TEST_F(CommandsTest, TheChosenMatteShowsAtOnceBehindTransparencyOnly) {
    for (const bool alpha : {true, false}) {
        SCOPED_TRACE(alpha ? "with transparency" : "without");
        Open(1, {.width = 200, .height = 150, .alpha = alpha});
        Activate();
        // The photo as it is, so that no render covers its transparency.
        window->originalPressed();
        QWidget* viewport = window->m_PreviewView->viewport();
        const QPoint centre(viewport->width() / 2, viewport->height() / 2);
        const QColor surround(191, 191, 191);
        auto grab = [&] { return viewport->grab().toImage(); };
        // Waits until the photo has replaced the surround's grey at the centre; a grab taken
        // earlier would show an empty view.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QColor(grab().pixel(centre)) != surround; }));
        // Summed in 64 bits: a white viewport of 4000 x 3000 gives 3,060,000,000, more than an int
        // holds.
        auto brightness = [](const QImage& image) {
            qint64 sum = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    sum += qGray(image.pixel(x, y));
            return sum;
        };
        const QImage before = grab();

        // The timer keeps ticking while the dialog is open; this flag makes sure that the choice
        // is made once.
        bool answered = false;
        QTimer pick;
        QObject::connect(&pick, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<PreferencesDialog*>(w);
                if (!dialog || !dialog->isVisible() || answered)
                    continue;
                answered = true;
                // Deferred to the next turn of the event loop, so that the click on OK does not
                // close the dialog from within the loop over the widgets. With the dialog as
                // context, the call is dropped if the dialog goes first.
                QTimer::singleShot(0, dialog, [dialog] {
                    dialog->StyleList()->setFocus();
                    QTest::keyClick(dialog->StyleList(), Qt::Key_Down);
                    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                        if (button->text() == "OK")
                            QTest::mouseClick(button, Qt::LeftButton);
                    }
                });
            }
        });
        pick.start(5);
        QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
        // The key press returns once the modal dialog has closed, so the answer is already known
        // here.
        ASSERT_TRUE(answered) << "Ctrl+K opened no preferences";
        EXPECT_EQ(QSettings().value("FilterDialog/Preview Matte").toInt(), 1) << "Black Matte";

        QImage after;
        // A darker picture is awaited only where transparency lets the matte through. Without it
        // the first grab is taken and must equal the earlier one.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            after = grab();
            return alpha ? brightness(after) < brightness(before) : true;
        }));
        EXPECT_EQ(QColor(after.pixel(2, 2)), surround);
        if (!alpha)
            EXPECT_EQ(after, before);
        window->originalReleased();
        TearDown();
    }
}

}  // namespace
}  // namespace pigmora::test
