/*
 * Keeps a dial and a spin box on one angle and reports it normalised. Each input has its own slot,
 * which updates the other widget without triggering that widget's report, so a change goes out
 * once. Dragging reports many values but asks for one undo step, on release; the spin box asks for
 * its step when editing finishes.
 */
#include "ui/controls/RotationControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/controls/IntSpinBox.h"
#include "ui/controls/RotationCanvas.h"

namespace pigmora {

int RotationControl::Normalize(int value, int maximum) {
    if (maximum == 90) {
        if (value <= 90)
            return value;
        // The limit is 225, halfway between 90 and 360, so an angle off the quarter circle goes to
        // the nearer end: 100 becomes 90 and 300 becomes 0.
        return value > (90 + 360) / 2 ? 0 : 90;
    }
    return value % 360;
}

RotationControl::RotationControl(int key, const QString& label, const QString& toolTip,
                                 bool inclination)
    : ParameterControl(key), maximum_(inclination ? 90 : 360), spin_(new IntSpinBox) {
    setToolTip(toolTip);
    setMinimumSize(100, 60);

    spin_->setFocusPolicy(Qt::StrongFocus);
    spin_->setRange(0, maximum_);
    // Stepping up from the maximum continues at 0, and stepping down from 0 continues at the
    // maximum.
    spin_->setWrapping(true);

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch();
    column->addWidget(new QLabel(label));
    column->addWidget(spin_);
    column->addStretch();

    dial_ = inclination ? new InclinationCanvas(this) : new RotationCanvas(this);
    dial_->setFixedSize(55, 55);
    dial_->setContentsMargins(0, 0, 0, 0);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(dial_);
    layout->addLayout(column);

    connect(spin_, &QSpinBox::editingFinished, this, &RotationControl::EmitUndoStep);
    connect(spin_, &QSpinBox::valueChanged, this, &RotationControl::onSpinBoxChanged);
    connect(dial_, &RotationCanvas::sendUndoStep, this, &RotationControl::EmitUndoStep);
    connect(dial_, &RotationCanvas::newRotation, this, &RotationControl::updateSpinBox);
}

void RotationControl::SetValueWithKey(int in_key, QVariant val) {
    if (in_key != key_)
        return;
    value_ = Normalize(val.toInt(), maximum_);
    dial_->SetAngle(value_);
    // A value pushed from outside must not return as ValueChanged.
    const QSignalBlocker blocker(spin_);
    // Clamped, not wrapped: -30 shows 0, not 360.
    spin_->setValue(std::clamp(value_, 0, maximum_));
}

void RotationControl::onSpinBoxChanged(int value) {
    // The spin box keeps what was typed (360 stays 360 while 0 is reported).
    value_ = Normalize(value, maximum_);
    emit ValueChanged(key_, value_);
    // SetAngle emits no newRotation, so this does not loop back into updateSpinBox.
    dial_->SetAngle(value_);
}

void RotationControl::updateSpinBox(int angle) {
    // The dial keeps the angle it computed, so the knob stays under the cursor.
    value_ = Normalize(angle, maximum_);
    {
        // Unblocked, the spin box would run onSpinBoxChanged, which reports the value a second
        // time and moves the dial to the normalised angle. A drag to 360 would then set the dial
        // to 0.
        const QSignalBlocker blocker(spin_);
        spin_->setValue(value_);
    }
    emit ValueChanged(key_, value_);
}

void RotationControl::EmitUndoStep() {
    emit AddUndoStep();
}

}  // namespace pigmora
