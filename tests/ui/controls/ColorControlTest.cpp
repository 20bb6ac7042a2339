// The colour control: its menu, the shared history and its storage, the swatch, the
// eyedropper (under offscreen the screen's pixels are those of the shown windows).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "tests/ui/controls/ControlTestSupport.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/ColorControlSwatch.h"

namespace pigmora {
namespace {

constexpr int kKey = "STec"_key;
const KVColor kPicked(10, 20, 30);  // what the fake host's picker answers

class ColorControlTest : public ::testing::Test {
protected:
    // The history lives in QSettings and outlasts a test run. Colours left by a run that broke off
    // would replace the grey entries that several tests expect, so it is removed before each test
    // as well as after.
    void SetUp() override {
        QSettings().remove("ColorHistory");
        scope_.host.cancelPick = false;
    }
    void TearDown() override { QSettings().remove("ColorHistory"); }

    // The menu's entries: texts, "|" for a separator.
    static QStringList Entries(const QMenu* menu) {
        QStringList entries;
        for (const QAction* action : menu->actions())
            entries.append(action->isSeparator() ? QStringLiteral("|") : action->text());
        return entries;
    }
    static QColor IconColor(const QAction* action) {
        // Reads pixel (8, 8), the middle of the 16 by 16 icon. It lies inside the colour field,
        // which runs from pixel 2 to 13, and so gives the colour and not the frame.
        return action->icon().pixmap(16, 16).toImage().pixelColor(8, 8);
    }
    static QAction* HistoryAction(const ColorControl& control, int i) {
        // Counts from the end of the menu, where the six history entries stand, so it works with
        // and without the eyedropper entry: with 14 actions entry 0 is at 8, with 13 at 7. `i`
        // must be 0 to 5.
        return control.Menu()->actions().at(control.Menu()->actions().size() - 6 + i);
    }
    static void PickWithSwatch(ColorControl* control) {
        test::Click(control->Swatch(), QPoint(10, 10));
    }
    // Presses the menu button as the user does; the menu that opens is closed again.
    static void PressMenuButton(ColorControl* control) {
        // Set before the press, because a menu opened by a tool button runs its own event loop and
        // the press may not return until the menu is closed.
        QTimer::singleShot(20, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        test::Press(control->MenuButton(), control->MenuButton()->rect().center());
        test::Release(control->MenuButton(), control->MenuButton()->rect().center());
    }
    static QStringList StoredHistory() {
        QSettings settings;
        settings.beginGroup("ColorHistory");
        QStringList texts;
        for (const QString& key : settings.childKeys())
            texts.append(key + "=" + settings.value(key).toString());
        return texts;
    }

    test::GeneralFilterScope scope_;
};

TEST_F(ColorControlTest, TheMenuListsItsEntriesInOrder) {
    const QStringList history = {"History 0", "History 1", "History 2",
                                 "History 3", "History 4", "History 5"};
    ColorControl offered(kKey, "Pen", "tip", true);
    EXPECT_EQ(Entries(offered.Menu()),
              QStringList({"Eyedropper", "|", "Foreground Color", "Background Color", "|", "Black",
                           "White", "|"}) +
                  history);
    ColorControl preferences(kKey, "Matte", "tip", false);
    EXPECT_EQ(Entries(preferences.Menu()), QStringList({"|", "Foreground Color", "Background Color",
                                                        "|", "Black", "White", "|"}) +
                                               history);
    // Nothing stored yet: six grey entries. The host's colours are 170 and 85.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(IconColor(HistoryAction(offered, i)), QColor(192, 192, 192));
    EXPECT_EQ(IconColor(offered.Menu()->actions().at(2)), QColor(170, 170, 170));
    EXPECT_EQ(IconColor(offered.Menu()->actions().at(3)), QColor(85, 85, 85));
}

TEST_F(ColorControlTest, MenuEntriesSetAndReportTheirColours) {
    ColorControl control(kKey, "Pen", "tip", true);
    QSignalSpy changes(&control, &ParameterControl::ValueChanged);
    QSignalSpy undoSteps(&control, &ColorControl::AddUndoStep);
    const QList<QAction*> actions = control.Menu()->actions();
    // Positions in the menu with the eyedropper: 0 is the eyedropper and 1, 4 and 7 are
    // separators, so they are left out. Entry 8 is the first history entry; with nothing stored it
    // holds the grey 192, and choosing it sets and reports that grey like another colour.
    const struct {
        int entry;
        const char* value;
    } cases[] = {{2, "RGB: 170 170 170 "},
                 {3, "RGB: 85 85 85 "},
                 {5, "RGB: 0 0 0 "},
                 {6, "RGB: 255 255 255 "},
                 {8, "RGB: 192 192 192 "}};
    for (const auto& c : cases) {
        changes.clear();
        undoSteps.clear();
        actions.at(c.entry)->trigger();
        ASSERT_EQ(changes.count(), 1) << c.value;
        EXPECT_EQ(changes.at(0).at(1).toString(), c.value);
        EXPECT_EQ(undoSteps.count(), 1);
        EXPECT_EQ(control.GetColor().ToString(), c.value);
    }
}

TEST_F(ColorControlTest, SwatchPicksFillTheHistoryAndHistoryEntriesReorderNothing) {
    auto* control = new ColorControl(kKey, "Pen", "tip", true);
    test::TestWindow window(control);
    QSignalSpy changes(control, &ParameterControl::ValueChanged);
    QSignalSpy undoSteps(control, &ColorControl::AddUndoStep);
    PickWithSwatch(control);
    PickWithSwatch(control);
    // The second pick brings the colour the control already has and is still reported, with an
    // undo step of its own.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(1).at(1).toString(), kPicked.ToString());
    EXPECT_EQ(undoSteps.count(), 2);
    // Duplicates are kept: entries 0 and 1 hold the picked colour.
    EXPECT_EQ(IconColor(HistoryAction(*control, 0)), kPicked.ToQColor());
    EXPECT_EQ(IconColor(HistoryAction(*control, 1)), kPicked.ToQColor());
    EXPECT_EQ(IconColor(HistoryAction(*control, 2)), QColor(192, 192, 192));

    // Black comes first so that the history entry really changes the colour. Neither choice enters
    // the history: afterwards entries 0 and 1 still hold the picked colour and 2 to 5 are grey.
    control->BlackSelected();
    HistoryAction(*control, 1)->trigger();
    EXPECT_EQ(changes.last().at(1).toString(), kPicked.ToString());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(IconColor(HistoryAction(*control, i)),
                  i < 2 ? kPicked.ToQColor() : QColor(192, 192, 192));

    scope_.host.cancelPick = true;
    changes.clear();
    PickWithSwatch(control);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(control->GetColor(), kPicked);
}

TEST_F(ColorControlTest, TwoControlsShareOneHistorySavedWhenTheLastGoes) {
    auto* first = new ColorControl(kKey, "Pen", "tip", true);
    auto* second = new ColorControl("CVct"_key, "Canvas", "tip", true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(first);
    layout->addWidget(second);
    test::TestWindow window(content);
    PickWithSwatch(first);
    // Kept only as an address to compare with. The press puts a new menu in its place, so it must
    // not be used as a menu afterwards.
    QMenu* before = second->Menu();
    PressMenuButton(second);
    EXPECT_NE(second->Menu(), before);  // rebuilt at the press
    EXPECT_EQ(second->MenuButton()->menu(), second->Menu());
    EXPECT_EQ(IconColor(HistoryAction(*second, 0)), kPicked.ToQColor());

    delete first;
    EXPECT_TRUE(StoredHistory().isEmpty());
    delete second;
    // A default KVColor has the grey of an empty entry. One pick therefore stores all six entries,
    // the picked colour at 0 and this text at 1 to 5.
    const QString grey = KVColor().ToString();
    EXPECT_EQ(StoredHistory(), QStringList({"0=" + kPicked.ToString(), "1=" + grey, "2=" + grey,
                                            "3=" + grey, "4=" + grey, "5=" + grey}));
    // The next control starts from what was saved.
    ColorControl later(kKey, "Pen", "tip", true);
    EXPECT_EQ(IconColor(HistoryAction(later, 0)), kPicked.ToQColor());
}

TEST_F(ColorControlTest, ControlsThatPickedNothingSaveNoHistory) {
    delete new ColorControl(kKey, "Pen", "tip", true);
    EXPECT_TRUE(StoredHistory().isEmpty()) << "a dialog left without a pick writes nothing";
}

TEST_F(ColorControlTest, UnreadableStoredEntriesStayGrey) {
    // Stored before the control is made, which reads them. An unknown word at entry 0 gives grey
    // and does not keep entry 1 from being read.
    QSettings().setValue("ColorHistory/0", "Nonsense 1 2 3");
    QSettings().setValue("ColorHistory/1", "RGB: 1 2 3 ");
    ColorControl control(kKey, "Pen", "tip", true);
    EXPECT_EQ(IconColor(HistoryAction(control, 0)), QColor(192, 192, 192));
    EXPECT_EQ(IconColor(HistoryAction(control, 1)), QColor(1, 2, 3));
}

TEST_F(ColorControlTest, TheSwatchShowsPushedValuesConverted) {
    // Lab values reach the screen through the host's conversion.
    const ConvertColorCallback previous = GetConvertColorCallback();
    SetConvertColorCallback([](int space, const short* source, int target, short* out) {
        if (space == kColorSpaceLab && target == kColorSpaceRGB) {
            // The first channel is doubled and the others are fixed, so a converted value is easy
            // to tell: "Lab: 50 0 0 " must show as (100, 40, 60).
            out[0] = short(source[0] * 2), out[1] = 40, out[2] = 60, out[3] = 0;
        } else {
            std::copy(source, source + 4, out);
        }
    });
    auto* control = new ColorControl(kKey, "Pen", "tip", true);
    test::TestWindow window(control);
    ColorControlSwatch* swatch = control->Swatch();
    EXPECT_EQ(swatch->size(), QSize(32, 24));
    QSignalSpy changes(control, &ParameterControl::ValueChanged);
    const struct {
        const char* value;
        QColor shown;
    } cases[] = {{"Lab: 50 0 0 ", QColor(100, 40, 60)},
                 {"RGB: 9 8 7 ", QColor(9, 8, 7)},
                 {"", QColor(192, 192, 192)},
                 {"Purple", QColor(192, 192, 192)}};
    for (const auto& c : cases) {
        control->SetValueWithKey(kKey, QString(c.value));
        // The swatch is 32 by 24, so (16, 12) is its middle and (0, 0) a corner of its frame.
        // grab() paints the widget anew, so no paint event has to be awaited.
        const QImage shot = swatch->grab().toImage();
        EXPECT_EQ(shot.pixelColor(16, 12), c.shown) << c.value;
        EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::black)) << c.value;
    }
    EXPECT_TRUE(changes.isEmpty());
    // The callback is global, so the earlier one is put back for later tests. The checks in
    // between are EXPECTs, which go on after a failure; an ASSERT there could leave the test's
    // callback in place.
    SetConvertColorCallback(previous);

    // The last pushed text, "Purple", left the colour at grey 192. Were the disabled swatch still
    // filled, its middle would show that grey.
    control->setEnabled(false);
    const QImage disabled = swatch->grab().toImage();
    EXPECT_EQ(disabled.pixelColor(0, 0), QColor(Qt::lightGray));
    EXPECT_NE(disabled.pixelColor(16, 12), QColor(192, 192, 192));  // not filled
}

TEST(ColorControlIcon, IsBlackWhiteAndTheColourInset) {
    const QImage icon = ColorControl::SwatchIcon(KVColor(10, 20, 30)).toImage();
    ASSERT_EQ(icon.size(), QSize(16, 16));
    const QColor colour(10, 20, 30);
    // Positions along the diagonal cross both frames: one pixel of black, one of white, then 12 of
    // the colour (2 to 13), then white and black again, 16 in all.
    const struct {
        int at;
        QColor expected;
    } diagonal[] = {{0, Qt::black}, {1, Qt::white},  {2, colour},
                    {13, colour},   {14, Qt::white}, {15, Qt::black}};
    for (const auto& d : diagonal)
        EXPECT_EQ(icon.pixelColor(d.at, d.at), d.expected) << d.at;
}

// A plain window of one colour, shown away from the control's window.
std::unique_ptr<QWidget> ColourWindow(const QColor& colour) {
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    // The control's window is moved to (10, 10) and is 360 wide, so it ends near x = 370 and does
    // not cover this one, which starts at 500; otherwise the eyedropper could read the wrong
    // window.
    window->setGeometry(500, 400, 100, 100);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("colour window not exposed");
    return window;
}

TEST_F(ColorControlTest, TheEyedropperPreviewsMovesAndPicksAtTheRelease) {
    auto* control = new ColorControl(kKey, "Pen", "tip", true);
    test::TestWindow window(control);
    window.window()->move(10, 10);
    const QColor orange(200, 50, 25);
    const std::unique_ptr<QWidget> colours = ColourWindow(orange);
    QSignalSpy changes(control, &ParameterControl::ValueChanged);
    QSignalSpy undoSteps(control, &ColorControl::AddUndoStep);

    control->Menu()->actions().at(0)->trigger();  // "Eyedropper"
    ASSERT_TRUE(control->IsEyedropperActive());
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    // The events go to the other window's handle. The control must follow the pointer through the
    // whole application, not just over itself.
    QTest::mouseMove(colours->windowHandle(), QPoint(50, 50));
    EXPECT_EQ(control->GetColor().ToQColor(), orange);  // previewed only
    EXPECT_TRUE(changes.isEmpty());
    QTest::mousePress(colours->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(control->IsEyedropperActive());  // presses are swallowed
    QTest::mouseRelease(colours->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));

    EXPECT_FALSE(control->IsEyedropperActive());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(1).toString(), KVColor(orange).ToString());
    EXPECT_EQ(undoSteps.count(), 1);
    EXPECT_EQ(IconColor(HistoryAction(*control, 0)), orange);
}

TEST_F(ColorControlTest, AnEyedropperPickWithoutAScreenPixelChangesNothing) {
    auto* control = new ColorControl(kKey, "Pen", "tip", true);
    test::TestWindow window(control);
    window.window()->move(10, 10);
    const std::unique_ptr<QWidget> colours = ColourWindow(QColor(0, 128, 0));
    // A value that is neither grey nor the window's green, so that the check at the end can tell a
    // restored colour from a kept preview.
    control->SetValueWithKey(kKey, "RGB: 1 2 3 ");
    QSignalSpy changes(control, &ParameterControl::ValueChanged);
    control->EyedropperSelected();
    // This move still uses the normal reader and previews the green; the reader without pixels is
    // set only for the release.
    QTest::mouseMove(colours->windowHandle(), QPoint(50, 50));
    // Released over the empty screen: no window there, so no pixel.
    // A platform without screen pixels for the release (a compositor that refuses).
    const auto previous = ColorControl::SetScreenPixelReader(
        [](const QPoint&) -> std::optional<QRgb> { return std::nullopt; });
    QTest::mouseRelease(colours->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    // The reader is set through a static function and not for one control, so it is put back as
    // soon as the release is done.
    ColorControl::SetScreenPixelReader(previous);
    EXPECT_FALSE(control->IsEyedropperActive());
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(control->GetColor(), KVColor(1, 2, 3));  // the preview is taken back
    EXPECT_EQ(IconColor(HistoryAction(*control, 0)), QColor(192, 192, 192));
}

TEST_F(ColorControlTest, DuringAPickNoOtherButtonOpensItsMenu) {
    auto* control = new ColorControl(kKey, "Pen", "tip", true);
    auto* other = new QToolButton;
    auto* otherMenu = new QMenu(other);
    otherMenu->addAction("Something");
    other->setMenu(otherMenu);
    // With InstantPopup the menu opens at the press itself, so a press that reached the button
    // would show up in the spy at once.
    other->setPopupMode(QToolButton::InstantPopup);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(control);
    layout->addWidget(other);
    test::TestWindow window(content);
    QSignalSpy shown(otherMenu, &QMenu::aboutToShow);
    // Should a menu open anyway, it is closed again so that the test goes on.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    closer.start(20);

    control->EyedropperSelected();
    QMenu* menu = control->Menu();
    test::Press(other, other->rect().center());
    EXPECT_EQ(shown.count(), 0);
    EXPECT_FALSE(other->isDown());
    EXPECT_EQ(control->Menu(), menu);  // not rebuilt
    EXPECT_TRUE(control->IsEyedropperActive());
    // On this button a press that got through would rebuild the menu, so an unchanged menu pointer
    // shows that it was swallowed.
    test::Press(control->MenuButton(), control->MenuButton()->rect().center());
    EXPECT_EQ(control->Menu(), menu);
    EXPECT_FALSE(control->MenuButton()->isDown());
    test::Release(other, other->rect().center());
    EXPECT_FALSE(control->IsEyedropperActive());
}

TEST_F(ColorControlTest, TheHistoryIsSavedWhenTheApplicationQuits) {
    auto* control = new ColorControl(kKey, "Pen", "tip", true);
    test::TestWindow window(control);
    PickWithSwatch(control);
    // Queued, so that quit() runs inside the event loop; called before exec() it would have no
    // effect.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // The control is still alive here, so this write comes from the application quitting and not
    // from the last control going.
    EXPECT_EQ(QSettings().value("ColorHistory/0").toString(), kPicked.ToString());
    // The control goes on working with the saved history.
    PressMenuButton(control);
    EXPECT_EQ(IconColor(HistoryAction(*control, 0)), kPicked.ToQColor());
}

}  // namespace
}  // namespace pigmora
