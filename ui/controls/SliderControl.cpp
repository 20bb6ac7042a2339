/*
 * Couples a labelled slider with a spin box so that either one can edit the same integer.
 * Whichever the user moves reports through ValueChanged and sets the other with its signals
 * blocked, which prevents loops and double reports. Undo steps are separate from values and come
 * from the slider's AddUndoStep or the spin box's editingFinished.
 */
#include "ui/controls/SliderControl.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "ui/controls/CustomSlider.h"
#include "ui/controls/IntSpinBox.h"

namespace pigmora {

SliderControl::SliderControl(int key, const QString& label, const QString& toolTip)
    : ParameterControl(key), slider_(new CustomSlider), layout_(new QHBoxLayout(this)) {
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    slider_->SetText(label);
    connect(slider_, &CustomSlider::AddUndoStep, this, &SliderControl::EmitUndoStep);
    setToolTip(toolTip);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(1);
    layout_->addWidget(slider_);
    layout_->addSpacing(5);
}

void SliderControl::OnSliderValueChanged(int value) {
    emit ValueChanged(key_, value);
}

void SliderControl::EmitUndoStep() {
    emit AddUndoStep();
}

IntSliderControl::IntSliderControl(int key, const QString& label, const QString& toolTip,
                                   int minimum, int maximum)
    : SliderControl(key, label, toolTip),
      spin_(new IntSpinBox),
      minimum_(minimum),
      maximum_(maximum) {
    spin_->setFocusPolicy(Qt::StrongFocus);
    spin_->setRange(minimum, maximum);
    // Without this, typing 120 would report 1, 12 and 120. Now valueChanged waits until the entry
    // is finished, and partialChange moves the slider meanwhile.
    spin_->setKeyboardTracking(false);
    layout_->addWidget(spin_);
    slider_->setRange(minimum, maximum);
    slider_->setTickPosition(QSlider::TicksAbove);
    connect(slider_, &QSlider::valueChanged, this, &IntSliderControl::OnSliderValueChanged);
    connect(spin_->LineEdit(), &QLineEdit::textChanged, this, &IntSliderControl::partialChange);
    connect(spin_, &QSpinBox::valueChanged, this, &IntSliderControl::onSpinBoxChanged);
    connect(spin_, &QSpinBox::editingFinished, this, &IntSliderControl::EmitUndoStep);
}

void IntSliderControl::OnSliderValueChanged(int value) {
    spin_->setFocus(Qt::TabFocusReason);
    emit ValueChanged(key_, value);
    {
        const QSignalBlocker blocker(spin_);
        spin_->setValue(value);
    }
    spin_->LineEdit()->setCursorPosition(0);
    // The whole number is selected, so digits typed after a slider move replace it.
    spin_->selectAll();
}

void IntSliderControl::onSpinBoxChanged(int value) {
    emit ValueChanged(key_, value);
    {
        // An unblocked slider would call OnSliderValueChanged, reporting the value again and
        // pulling the focus to the spin box.
        const QSignalBlocker blocker(slider_);
        slider_->setValue(value);
    }
    spin_->selectAll();
}

void IntSliderControl::partialChange(QString text) {
    // A half-typed number must not be reported: on a range of 0 to 100, typing 50 moves the slider
    // to 5 and then to 50, silently.
    const QSignalBlocker blocker(slider_);
    slider_->setValue(text.toInt());  // 0 for no number; the slider clamps
}

void IntSliderControl::SetValueWithKey(int in_key, QVariant val) {
    if (in_key != key_)
        return;
    const int value = val.toInt();
    {
        // Both widgets are blocked in turn, so a pushed value is shown without a report or a
        // change of focus.
        const QSignalBlocker blocker(slider_);
        slider_->setValue(value);
    }
    const QSignalBlocker blocker(spin_);
    spin_->setValue(value);
}

void IntSliderControl::wheelEvent(QWheelEvent* event) {
    // An ignored wheel event goes on to the parent widget, so scrolling over the control does not
    // change the value.
    event->ignore();
}

}  // namespace pigmora
