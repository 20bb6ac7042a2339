// When each control reports a value and an undo step: one row per control and gesture.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <functional>

#include "tests/ui/controls/ControlTestSupport.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/ColorControlSwatch.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/IntSpinBox.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationCanvas.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"

namespace pigmora {
namespace {

// Drives parameter controls through one table: a row builds a control, performs one gesture on it
// and states the values and undo steps that must come out. The first test puts the control in a
// window, attaches spies to both signals, runs the gesture and compares what the spies caught with
// the row. Setup therefore belongs in the row's factory, which runs before the spies exist and
// leaves no trace in the counts. The second test pushes values under a wrong key and then under
// the right one, and judges the result by the control's rendered picture.
constexpr int kKey = "TEst"_key;

struct Row {
    const char* what;
    // A factory instead of a finished widget, so the control is created inside the test loop,
    // while its general filter scope is alive.
    std::function<ParameterControl*()> make;
    std::function<void(ParameterControl*)> gesture;
    QVector<QVariant> values;  // every ValueChanged, in order
    // Counted apart from the values, since neither follows from the other: activating the current
    // list entry gives a step without a value, a pushed check box state gives a value without a
    // step, and the dial click gives two values but one step.
    int undoSteps;
};

// Starts on its first entry, 10, so the Down key lands on 20 and index 0 is the entry already
// current.
ListBoxControl* MakeList() {
    auto* list = new ListBoxControl(kKey, "List", "tip");
    list->AddItem("a", 10);
    list->AddItem("b", 20);
    list->AddItem("c", 30);
    return list;
}

// Starting at 10 gives the spin box rows their results: Up gives 10 + 1 = 11, Page Down gives 10 -
// 10 = 0. This push comes before the spies and is not counted.
IntSliderControl* MakeSlider() {
    auto* slider = new IntSliderControl(kKey, "Slider", "tip", -50, 50);
    slider->SetValueWithKey(kKey, 10);
    return slider;
}

RadioGroupControl* MakeRadio() {
    auto* radio = new RadioGroupControl(kKey, "Radio", "tip", 2, 1);
    radio->AddButton(1, "one");
    radio->AddButton(2, "two");
    radio->SetValueWithKey(kKey, 1);
    return radio;
}

// An unchecked cast: the type named in a row's gesture must be the type its factory creates,
// otherwise the behaviour is undefined.
template <typename T>
T* As(ParameterControl* control) {
    return static_cast<T*>(control);
}

QPoint Centre(QWidget* w) {
    return w->rect().center();
}

// Expected values are listed in the order they are reported, and an empty list means the control
// must stay silent. A pushed value is silent for the controls here except the check box, which
// reports a push that changes its state.
std::vector<Row> Rows() {
    const QString black = KVColor(0, 0, 0).ToString();
    return {
        {"list: pushed value",
         [] { return MakeList(); },
         [](ParameterControl* c) { c->SetValueWithKey(kKey, 20); },
         {},
         0},
        {"list: another key",
         [] { return MakeList(); },
         [](ParameterControl* c) { c->SetValueWithKey(kKey + 1, 20); },
         {},
         0},
        {"list: Down key picks (and activates) the next entry",
         [] { return MakeList(); },
         [](ParameterControl* c) { test::Key(As<ListBoxControl>(c)->ComboBox(), Qt::Key_Down); },
         {20},
         1},
        {"list: activating the current entry",
         [] { return MakeList(); },
         [](ParameterControl* c) { emit As<ListBoxControl>(c)->ComboBox()->activated(0); },
         {},
         1},
        {"slider: pushed value",
         [] { return MakeSlider(); },
         [](ParameterControl* c) { c->SetValueWithKey(kKey, 30); },
         {},
         0},
        {"slider: click far from the handle",
         [] { return MakeSlider(); },
         [](ParameterControl* c) {
             CustomSlider* s = As<IntSliderControl>(c)->Slider();
             // Eight pixels from the right end is where the handle's centre stands at the maximum,
             // so the click must give 50. A page step from 10 would stop short of that.
             test::Click(s, QPoint(s->width() - 8, s->height() / 2));
         },
         {50},
         1},
        {"spin box: Up key",
         [] { return MakeSlider(); },
         [](ParameterControl* c) { test::Key(As<IntSliderControl>(c)->SpinBox(), Qt::Key_Up); },
         {11},
         1},
        {"spin box: Page Down",
         [] { return MakeSlider(); },
         [](ParameterControl* c) {
             test::Key(As<IntSliderControl>(c)->SpinBox(), Qt::Key_PageDown);
         },
         {0},
         1},
        {"spin box: typing, then Enter",
         [] { return MakeSlider(); },
         [](ParameterControl* c) {
             IntSpinBox* spin = As<IntSliderControl>(c)->SpinBox();
             spin->selectAll();
             // The two characters arrive one at a time, yet the row expects a single 25: an
             // intermediate 2 must not be reported.
             test::Type(spin, "25");
             test::Key(spin, Qt::Key_Return);
         },
         {25},
         1},
        {"check box: click",
         [] { return new CheckboxControl(kKey, "Check", "tip"); },
         [](ParameterControl* c) {
             QCheckBox* box = c->findChild<QCheckBox*>();
             // Aims at the indicator on the left, because a check box can be wider than the area
             // that reacts to a click.
             test::Click(box, QPoint(6, box->height() / 2));
         },
         {true},
         1},
        {"check box: pushed other state",
         [] { return new CheckboxControl(kKey, "Check", "tip"); },
         [](ParameterControl* c) { c->SetValueWithKey(kKey, true); },
         {true},
         0},
        {"check box: pushed same state",
         [] { return new CheckboxControl(kKey, "Check", "tip"); },
         [](ParameterControl* c) { c->SetValueWithKey(kKey, false); },
         {},
         0},
        {"radio: click another button",
         [] { return MakeRadio(); },
         [](ParameterControl* c) {
             // Looked up by the value given to AddButton, not by position; an unknown value would
             // give a null pointer here.
             QRadioButton* two = As<RadioGroupControl>(c)->Buttons().value(2);
             test::Click(two, QPoint(6, two->height() / 2));
         },
         {2},
         1},
        {"radio: pushed value",
         [] { return MakeRadio(); },
         [](ParameterControl* c) { c->SetValueWithKey(kKey, 2); },
         {},
         0},
        {"seed: button",
         [] { return new RandomSeedControl(kKey, 1); },
         [](ParameterControl* c) {
             // The expected value below is the first draw of a separate generator with the same
             // seed, 1. The row therefore fails if the control uses another range or draws more
             // than once before reporting.
             test::Click(As<RandomSeedControl>(c)->Button(),
                         Centre(As<RandomSeedControl>(c)->Button()));
         },
         {RandomGenerator(1).NextIntInRange(1, 10000)},
         1},
        {"seed: pushed value",
         [] { return new RandomSeedControl(kKey, 1); },
         [](ParameterControl* c) { c->SetValueWithKey(kKey, 77); },
         {},
         0},
        {"colour: pushed value",
         [] { return new ColorControl(kKey, "Colour", "tip", true); },
         [](ParameterControl* c) { c->SetValueWithKey(kKey, "RGB: 1 2 3 "); },
         {},
         0},
        {"colour: menu Black",
         [] { return new ColorControl(kKey, "Colour", "tip", true); },
         [](ParameterControl* c) { As<ColorControl>(c)->BlackSelected(); },
         {black},
         1},
        {"colour: swatch, picker cancelled",
         [] { return new ColorControl(kKey, "Colour", "tip", true); },
         [](ParameterControl* c) { test::Click(As<ColorControl>(c)->Swatch(), QPoint(10, 10)); },
         {},
         0},
        {"dial: pushed value",
         [] { return new RotationControl(kKey, "Angle", "tip", false); },
         [](ParameterControl* c) { c->SetValueWithKey(kKey, 45); },
         {},
         0},
        {"dial: click right of the pivot",
         [] { return new RotationControl(kKey, "Angle", "tip", false); },
         [](ParameterControl* c) {
             RotationCanvas* dial = As<RotationControl>(c)->Dial();
             // A point level with the pivot and to its right stands for angle 0. The row expects
             // that angle reported twice within the one click, but a single undo step.
             test::Click(dial, dial->Pivot() + QPoint(20, 0));
         },
         {0, 0},
         1},
        {"dial spin box: Up key",
         [] { return new RotationControl(kKey, "Angle", "tip", false); },
         [](ParameterControl* c) { test::Key(As<RotationControl>(c)->SpinBox(), Qt::Key_Up); },
         {1},
         1},
    };
}

TEST(SignalTable, EachControlReportsValuesAndUndoStepsAsItsGestureDemands) {
    test::GeneralFilterScope scope;
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.what);
        ParameterControl* control = row.make();
        test::TestWindow window(control);
        // Attached after the factory and the window, so only signals from the gesture, or later,
        // are recorded.
        QSignalSpy changes(control, &ParameterControl::ValueChanged);
        // Every control declares its own AddUndoStep().
        QSignalSpy undoSteps(control, SIGNAL(AddUndoStep()));
        row.gesture(control);
        QVector<QVariant> values;
        for (const QList<QVariant>& change : changes) {
            EXPECT_EQ(change.at(0).toInt(), kKey);
            values.append(change.at(1));
        }
        // Compares number, order and content together, so a repeated report fails the row just as
        // a wrong value does.
        EXPECT_EQ(values, row.values);
        EXPECT_EQ(undoSteps.count(), row.undoSteps);
    }
}

}  // namespace
}  // namespace pigmora

namespace pigmora {
namespace {

TEST(SignalTable, ValuesPushedUnderAnotherKeyChangeNothing) {
    test::GeneralFilterScope scope;
    // The values differ from what the controls start with, for example 30 against the list's 10 or
    // 2 against the radio group's 1. Without that, the last check of the loop could not see a
    // difference.
    const std::vector<std::pair<std::function<ParameterControl*()>, QVariant>> controls = {
        {[] { return MakeList(); }, 30},
        {[] { return MakeSlider(); }, 40},
        {[] { return new CheckboxControl(kKey, "Check", "tip"); }, true},
        {[] { return MakeRadio(); }, 2},
        {[] { return new RandomSeedControl(kKey, 1); }, 77},
        {[] { return new ColorControl(kKey, "Colour", "tip", true); }, "RGB: 1 2 3 "},
        {[] { return new RotationControl(kKey, "Angle", "tip", false); }, 45},
    };
    for (const auto& [make, value] : controls) {
        ParameterControl* control = make();
        SCOPED_TRACE(control->metaObject()->className());
        test::TestWindow window(control);
        QSignalSpy changes(control, &ParameterControl::ValueChanged);
        // The picture serves as a common measure for controls whose values are read in different
        // ways.
        const QImage before = control->grab().toImage();
        control->SetValueWithKey(kKey + 1, value);
        EXPECT_EQ(control->grab().toImage(), before);
        EXPECT_TRUE(changes.isEmpty());
        // The same value under the control's own key shows.
        control->SetValueWithKey(kKey, value);
        // Guards the comparison above: a value that never shows would pass the wrong-key check
        // without proving anything. The spy is read before this push because the check box reports
        // it.
        EXPECT_NE(control->grab().toImage(), before);
    }
}

}  // namespace
}  // namespace pigmora
