// The list, slider, spin box, brush slider, radio group and seed controls.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "tests/ui/controls/ControlTestSupport.h"
#include "ui/controls/BrushSliderControl.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/IntSpinBox.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"

namespace pigmora {
namespace {

// Tests single controls in depth: how pushed values are matched, how mouse, keys and focus change
// a value, and when that is reported. Values go in through SetValueWithKey, gestures go to the
// child widgets, and results are read from signal spies and from the sibling widget that must
// follow, such as the spin box beside a slider. SliderFixture and SeedFixture keep a control, its
// window and its spies together. They attach the spies before the test acts, so counts run from
// the fixture's creation unless a test clears them.
constexpr int kKey = "TEst"_key;

// A value carried by an entry wins, so 30 gives index 2. Otherwise the number is read as a
// position counted from 1: 3 gives 3 - 1 = 2. Zero and negative numbers clear the selection, while
// 4 and 99 select the first entry.
TEST(ListBoxControl, AValueNoEntryCarriesIsReadAsAPosition) {
    struct Case {
        int pushed;
        int index;
    };
    // Entries carry 10, 20, 30, 40.
    const Case cases[] = {{30, 2}, {3, 2}, {2, 1}, {1, 0}, {0, -1}, {-5, -1}, {4, 0}, {99, 0}};
    ListBoxControl list(kKey, "List", "tip");
    for (int v : {10, 20, 30, 40})
        list.AddItem(QString::number(v), v);
    QSignalSpy changes(&list, &ParameterControl::ValueChanged);
    for (const Case& c : cases) {
        // No case expects index 3, so a push that leaves the selection untouched fails the case.
        list.ComboBox()->setCurrentIndex(3);
        // Drops anything the reset above may have reported, leaving the spy to judge the push
        // alone.
        changes.clear();
        list.SetValueWithKey(kKey, c.pushed);
        EXPECT_EQ(list.ComboBox()->currentIndex(), c.index) << "pushed " << c.pushed;
        EXPECT_TRUE(changes.isEmpty());
    }
    // Matched by the value's int: a text "20" finds the entry of 20.
    list.SetValueWithKey(kKey, QStringLiteral("20"));
    EXPECT_EQ(list.ComboBox()->currentIndex(), 1);
}

TEST(ListBoxControl, AnEmptyListStaysEmpty) {
    ListBoxControl list(kKey, "List", "tip");
    // With entries present, an unmatched number this large would fall back to the first one; here
    // there is no first entry to select.
    list.SetValueWithKey(kKey, 5);
    EXPECT_EQ(list.ComboBox()->currentIndex(), -1);
}

// A slider control in a shown window, wide enough that one value step is a few pixels.
struct SliderFixture {
    SliderFixture(int minimum, int maximum, int value)
        : control(new IntSliderControl(kKey, "S", "tip", minimum, maximum)),
          window(control, 460),
          slider(control->Slider()),
          changes(control, &ParameterControl::ValueChanged),
          undoSteps(control, &SliderControl::AddUndoStep) {
        // Runs with both spies attached, so the counts in the tests rely on a pushed slider value
        // being silent.
        control->SetValueWithKey(kKey, value);
    }
    // The x of a value on the groove, as the style places the handle's centre.
    int XOf(int value) const {
        // The fraction of the range below the value, computed in double because integer division
        // would give 0 for everything short of the maximum. In a range of -100 to 100, value 0
        // gives 0.5 and so the middle of the slider.
        const double t =
            double(value - slider->minimum()) / (slider->maximum() - slider->minimum());
        // The handle's centre cannot reach the widget's edge; it stays this far inside at both
        // ends.
        const int half = 8;
        return int(half + t * (slider->width() - 2 * half));
    }
    QPoint At(int x) const { return QPoint(x, slider->height() / 2 + 5); }
    // The order of these members matters: the window and the slider pointer are initialised from
    // the control, and the spies need it to exist as well.
    IntSliderControl* control;
    test::TestWindow window;
    CustomSlider* slider;
    QSignalSpy changes;
    QSignalSpy undoSteps;
};

// Compared with a plain slider made under the same style, so the test does not depend on the
// height that style gives.
TEST(CustomSlider, IsFifteenPixelsTallerThanAPlainSlider) {
    CustomSlider custom;
    QSlider plain(Qt::Horizontal);
    EXPECT_EQ(custom.sizeHint(), plain.sizeHint() + QSize(0, 15));
    EXPECT_EQ(custom.focusPolicy(), Qt::NoFocus);
}

TEST(CustomSlider, DrawsTheZeroLineOnlyOnSymmetricRanges) {
    for (const auto& [minimum, line] : {std::pair{-50, true}, std::pair{0, false}}) {
        // Value 50 is the maximum in both cases, which parks the handle at the right end, away
        // from the pixel sampled near the middle.
        SliderFixture f(minimum, 50, 50);
        const QImage shot = f.slider->grab().toImage();
        const QColor pixel = shot.pixelColor(f.slider->width() / 2 - 1, 14);
        EXPECT_EQ(pixel == QColor(Qt::black), line) << "minimum " << minimum;
    }
}

TEST(CustomSlider, AClickJumpsToTheValueUnderItAndADragContinuesFromThere) {
    SliderFixture f(0, 100, 10);
    test::Press(f.slider, f.At(f.XOf(75)));
    const int jumped = f.slider->value();
    // The tolerance covers the rounding between pixels and values.
    EXPECT_NEAR(jumped, 75, 2);  // a page step would have given 20
    test::Move(f.slider, f.At(f.XOf(60)));
    EXPECT_NEAR(f.slider->value(), 60, 2);
    // The drag has already changed the value twice, but the undo step must wait for the release so
    // that one drag is undone as a whole.
    EXPECT_EQ(f.undoSteps.count(), 0);
    test::Release(f.slider, f.At(f.XOf(60)));
    EXPECT_EQ(f.undoSteps.count(), 1);
    // One report for the jump on the press and one for the move; releasing at the same place adds
    // none.
    EXPECT_EQ(f.changes.count(), 2);
    EXPECT_EQ(f.changes.last().at(1).toInt(), f.slider->value());
    EXPECT_EQ(f.control->SpinBox()->value(), f.slider->value());
}

TEST(CustomSlider, ADragNearTheCentreOfASymmetricRangeCatchesZero) {
    SliderFixture f(-100, 100, -100);
    QStyleOptionSlider option;
    option.initFrom(f.slider);
    const int centre = f.XOf(0);
    // The press lands well left of the middle, so the drag approaches zero from below and the
    // later moves return to it from above.
    test::Press(f.slider, f.At(f.XOf(-80)));
    // With 200 values on a slider inside a 460 pixel window, a value takes little more than two
    // pixels. Four pixels off the centre is thus more than one value away, and the 0 comes from
    // the catch, not from rounding.
    test::Move(f.slider, f.At(centre + 4));
    EXPECT_EQ(f.slider->value(), 0);
    test::Move(f.slider, f.At(centre + 20));
    EXPECT_GT(f.slider->value(), 0);
    test::Move(f.slider, f.At(centre - 3));
    EXPECT_EQ(f.slider->value(), 0);
    test::Release(f.slider, f.At(centre - 3));
    EXPECT_EQ(f.changes.last().at(1).toInt(), 0);
    EXPECT_EQ(f.undoSteps.count(), 1);
}

// In the range -50 to 80 the result is 0; in 20 to 80 zero is out of reach and the nearest limit,
// 20, is taken. The double click hits the place of the current value, 40, so a plain jump could
// not produce either result.
TEST(CustomSlider, ADoubleClickSetsZeroClampedToTheRange) {
    for (const auto& [minimum, expected] : {std::pair{-50, 0}, std::pair{20, 20}}) {
        SliderFixture f(minimum, 80, 40);
        test::DoubleClick(f.slider, f.At(f.XOf(40)));
        EXPECT_EQ(f.slider->value(), expected) << "minimum " << minimum;
        EXPECT_EQ(f.control->SpinBox()->value(), expected);
    }
}

TEST(SliderControls, TheWheelIsLeftToThePanel) {
    SliderFixture f(0, 100, 50);
    for (QWidget* target :
         {static_cast<QWidget*>(f.slider), static_cast<QWidget*>(f.control->SpinBox()),
          static_cast<QWidget*>(f.control)}) {
        // An angle of 120 is one notch of an ordinary wheel, enough to move a slider or spin box
        // that handled it.
        QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &wheel);
        // An event left unaccepted goes on to the parent widgets, which is what lets a surrounding
        // panel scroll while the pointer is over a control.
        EXPECT_FALSE(wheel.isAccepted()) << target->metaObject()->className();
    }
    EXPECT_EQ(f.slider->value(), 50);
    EXPECT_TRUE(f.changes.isEmpty());
}

TEST(IntSpinBox, ShiftStepsByTenWithKeysAndArrowButtons) {
    SliderFixture f(0, 100, 50);
    IntSpinBox* spin = f.control->SpinBox();
    test::Key(spin, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(spin->value(), 60);
    test::Key(spin, Qt::Key_Down, Qt::ShiftModifier);
    test::Key(spin, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(spin->value(), 40);
    test::Key(spin, Qt::Key_Up);
    EXPECT_EQ(spin->value(), 41);
    EXPECT_EQ(f.slider->value(), 41);
    // The arrow button: the upper half of the spin box's right end.
    const QPoint upButton(spin->width() - 6, spin->height() / 4);
    test::Click(spin, upButton, Qt::ShiftModifier);
    EXPECT_EQ(spin->value(), 51);
    test::Click(spin, upButton);
    EXPECT_EQ(spin->value(), 52);
    QVector<int> reported;
    for (const QList<QVariant>& change : f.changes)
        reported.append(change.at(1).toInt());
    // Shift+Up takes 50 to 60, two Shift+Down give 50 and 40, and Up gives 41. The arrow button
    // then adds 10 with Shift and 1 without, giving 51 and 52.
    EXPECT_EQ(reported, (QVector<int>{60, 50, 40, 41, 51, 52}));
    // Each key release and each button release ends an edit.
    EXPECT_EQ(f.undoSteps.count(), 6);
}

// An empty field has no number to keep, so leaving it picks the value in the range closest to
// zero: 0 for -50 to 90, but 10 for 10 to 90.
TEST(IntSpinBox, LeavingAnEmptiedFieldSetsTheValueNearestZero) {
    for (const auto& [minimum, expected] : {std::pair{-50, 0}, std::pair{10, 10}}) {
        SCOPED_TRACE(minimum);
        auto* control = new IntSliderControl(kKey, "S", "tip", minimum, 90);
        auto* content = new QWidget;
        // Gives the focus somewhere to go; the correction happens when the spin box loses it.
        auto* other = new QLineEdit;
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(control);
        layout->addWidget(other);
        test::TestWindow window(content);
        control->SetValueWithKey(kKey, 30);
        QSignalSpy changes(control, &ParameterControl::ValueChanged);
        QSignalSpy undoSteps(control, &SliderControl::AddUndoStep);
        IntSpinBox* spin = control->SpinBox();
        spin->setFocus();
        spin->selectAll();
        test::Key(spin, Qt::Key_Backspace);
        // Emptying the field is still part of the edit and must report nothing.
        EXPECT_TRUE(changes.isEmpty());
        other->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(spin->value(), expected);
        ASSERT_EQ(changes.count(), 1);
        EXPECT_EQ(changes.at(0).at(1).toInt(), expected);
        EXPECT_EQ(undoSteps.count(), 1);
        EXPECT_EQ(control->Slider()->value(), expected);
    }
}

TEST(IntSpinBox, TypingMovesTheSliderSilentlyUntilTheEditEnds) {
    SliderFixture f(0, 100, 10);
    IntSpinBox* spin = f.control->SpinBox();
    spin->setFocus();
    // Selecting first makes the typed 7 replace the 10 instead of being added to it.
    spin->selectAll();
    test::Type(spin, "7");
    // The slider follows each character, 7 and then 73, while ValueChanged waits for Enter. A
    // listener thus sees 73 and never the passing 7.
    EXPECT_EQ(f.slider->value(), 7);
    test::Type(spin, "3");
    EXPECT_EQ(f.slider->value(), 73);
    EXPECT_TRUE(f.changes.isEmpty());
    test::Key(spin, Qt::Key_Return);
    ASSERT_EQ(f.changes.count(), 1);
    EXPECT_EQ(f.changes.at(0).at(1).toInt(), 73);
    EXPECT_EQ(f.undoSteps.count(), 1);
}

// Runs once with window shortcuts for undo and redo and once without. With them each key must
// trigger its shortcut once; without them the keys must do nothing, and in both passes the typed
// text stays.
TEST(IntLineEdit, UndoAndRedoKeysAreTheWindowsNeverTheTexts) {
    for (const bool shortcuts : {false, true}) {
        SCOPED_TRACE(shortcuts ? "with the window's shortcuts" : "without shortcuts");
        auto* control = new IntSliderControl(kKey, "S", "tip", 0, 100);
        test::TestWindow window(control);
        int undo = 0, redo = 0;
        if (shortcuts) {
            QObject::connect(new QShortcut(QKeySequence::Undo, window.window()),
                             &QShortcut::activated, [&] { ++undo; });
            QObject::connect(new QShortcut(QKeySequence::Redo, window.window()),
                             &QShortcut::activated, [&] { ++redo; });
        }
        control->SetValueWithKey(kKey, 10);
        IntSpinBox* spin = control->SpinBox();
        spin->setFocus();
        spin->selectAll();
        // The typed 12 replaces a pushed 10, so a text undo inside the field would show up as a
        // changed text.
        test::Type(spin, "12");
        test::Key(spin, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(spin->text(), "12");  // the typed text is not undone
        test::Key(spin, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(spin->text(), "12");
        EXPECT_EQ(undo, shortcuts ? 1 : 0);
        EXPECT_EQ(redo, shortcuts ? 1 : 0);
    }
}

TEST(BrushSliderControl, StoresItsValueUnderItsOwnKey) {
    constexpr int kBrushSize = "PBsi"_key;
    // The four characters are packed into one int, the first in the highest byte: 0x50427369 is
    // 1346532201. That decimal number is part of the settings name checked below, so another
    // packing would lose stored values.
    ASSERT_EQ(kBrushSize, 1346532201);
    // Clears the group first so that a value left from before cannot satisfy the check; the same
    // call at the end leaves nothing for later tests.
    QSettings().remove("FilterDialog");
    BrushSliderControl control(kBrushSize, "Size", "tip", 1, 200);
    control.StoreValueInRegistry(0, 42);
    EXPECT_EQ(QSettings().value("FilterDialog/Brush Control (1346532201)").toInt(), 42);
    QSettings().remove("FilterDialog");
}

TEST(BrushSliderControl, ReportsTheMouseEnteringAndLeavingIt) {
    auto* control = new BrushSliderControl("PBsi"_key, "Size", "tip", 1, 200);
    test::TestWindow window(control);
    QSignalSpy hover(control, &BrushSliderControl::mouseOnSlider);
    QWidget* top = window.window();
    QTest::mouseMove(window.handle(), QPoint(1, 1));
    // The target is converted to window coordinates because the move is sent to the window. The
    // corner used before and after has to lie outside the control, otherwise no entering or
    // leaving would occur.
    QTest::mouseMove(window.handle(), control->mapTo(top, control->rect().center()));
    QTest::mouseMove(window.handle(), QPoint(1, 1));
    ASSERT_EQ(hover.count(), 2);
    EXPECT_TRUE(hover.at(0).at(0).toBool());
    EXPECT_FALSE(hover.at(1).at(0).toBool());
}

TEST(RadioGroupControl, AGridOfTwoByTwoTakesFourButtons) {
    RadioGroupControl radio(kKey, "Radio", "tip", 2, 2);
    for (int v = 1; v <= 4; ++v)
        EXPECT_NE(radio.AddButton(v, QString::number(v)), nullptr);
    // The grid has 2 * 2 = 4 cells, so a fifth button is refused with a null pointer, which
    // callers must expect. The checks below make sure it leaves neither a map entry nor a stray
    // child widget.
    EXPECT_EQ(radio.AddButton(5, "5"), nullptr);
    EXPECT_EQ(radio.Buttons().keys(), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(radio.findChildren<QRadioButton*>().size(), 4);

    radio.SetValueWithKey(kKey, 3);
    radio.SetValueWithKey(kKey, 7);  // no button: nothing changes
    EXPECT_TRUE(radio.Buttons().value(3)->isChecked());
}

// A seed control in a window beside a second field to move the focus to.
struct SeedFixture {
    explicit SeedFixture(int generatorSeed = 1)
        : control(new RandomSeedControl(kKey, generatorSeed)),
          other(new QLineEdit),
          window(Content(control, other)),
          changes(control, &ParameterControl::ValueChanged),
          undoSteps(control, &RandomSeedControl::AddUndoStep) {}
    // Static because it runs in the initialiser list, before the fixture is fully built. Both
    // widgets must already exist by then, so they are declared ahead of the window.
    static QWidget* Content(QWidget* a, QWidget* b) {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(a);
        layout->addWidget(b);
        return content;
    }
    // The edit needs the focus first, since its text is judged when the focus moves away. setText
    // also puts in text that a user might not be able to type.
    void Leave(const QString& text) {
        control->Edit()->setFocus();
        control->Edit()->setText(text);
        other->setFocus(Qt::TabFocusReason);
    }
    // Declared first so that the general filter exists before the control is built and outlives
    // it.
    test::GeneralFilterScope scope;
    RandomSeedControl* control;
    QLineEdit* other;
    test::TestWindow window;
    QSignalSpy changes;
    QSignalSpy undoSteps;
};

TEST(RandomSeedControl, LeavingTheEditCorrectsOrReportsTheSeed) {
    struct Case {
        const char* typed;
        const char* shown;
        int reported;  // 0: nothing
    };
    const Case cases[] = {{"", "1", 0},    {"0", "1", 0},    {"x", "1", 0},
                          {"77", "77", 0}, {"78", "78", 78}, {"9999", "9999", 9999}};
    SeedFixture f;
    // The seed in force for all cases: nothing writes a reported seed back, so 78 and 9999 are
    // both compared with 77. That is why 77 itself is not reported, while unusable text shows 1
    // without a report.
    f.scope.general().parameters.insert(kKey, 77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f.changes.clear();
        f.undoSteps.clear();
        f.Leave(c.typed);
        EXPECT_EQ(f.control->Edit()->text(), c.shown);
        EXPECT_EQ(f.changes.count(), c.reported ? 1 : 0);
        EXPECT_EQ(f.undoSteps.count(), c.reported ? 1 : 0);
        // The count check above does not stop the test, so this avoids reading from an empty spy
        // after it has failed.
        if (c.reported && !f.changes.isEmpty()) {
            EXPECT_EQ(f.changes.at(0).at(1).toInt(), c.reported);
        }
    }
}

// A generator seed whose first draw of 0..9998 (the edit's old range) would be `wanted`.
int GeneratorSeedDrawing(int wanted) {
    // A new generator per seed makes this a test of first draws. The upper bound of the range is
    // not drawn, so wanted must lie in 0 to 9998; for any other number no seed can match.
    for (int seed = 1;; ++seed)
        if (RandomGenerator(seed).NextIntInRange(0, 9999) == wanted)
            return seed;
}

TEST(RandomSeedControl, ADrawnSeedIsOneTheEditKeeps) {
    // Seeds drawn at the ends of the range: a draw of 0 was rendered while "1" was shown.
    for (int generatorSeed : {GeneratorSeedDrawing(0), GeneratorSeedDrawing(9998), 1, 2, 3}) {
        SCOPED_TRACE(generatorSeed);
        SeedFixture f(generatorSeed);
        test::Click(f.control->Button(), f.control->Button()->rect().center());
        ASSERT_EQ(f.changes.count(), 1);
        const int drawn = f.changes.at(0).at(1).toInt();
        EXPECT_GE(drawn, 1);
        EXPECT_LE(drawn, 9999);
        EXPECT_EQ(f.control->Edit()->text(), QString::number(drawn));
        EXPECT_EQ(f.undoSteps.count(), 1);
        // The window writes the reported seed; leaving the edit then changes nothing.
        f.scope.general().parameters.insert(kKey, drawn);
        // Leaves the edit with the text it already shows. A drawn 0 would be corrected to 1 here,
        // and a seed that differs from the stored one would be reported again and raise the count
        // to 2.
        f.Leave(f.control->Edit()->text());
        EXPECT_EQ(f.control->Edit()->text(), QString::number(drawn));
        EXPECT_EQ(f.changes.count(), 1);
    }
}

}  // namespace
}  // namespace pigmora
