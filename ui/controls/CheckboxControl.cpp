/*
 * Wraps a check box and splits its signals: a change of state, by click or by SetValueWithKey(),
 * becomes ValueChanged, while a click alone also becomes AddUndoStep, after the value. Pushing the
 * state the box already has emits nothing.
 */
#include "ui/controls/CheckboxControl.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace pigmora {

CheckboxControl::CheckboxControl(int key, const QString& label, const QString& toolTip)
    : ParameterControl(key), box_(new QCheckBox(label)) {
    setToolTip(toolTip);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box_);
    connect(box_, &QCheckBox::stateChanged, this, &CheckboxControl::OnCheckboxStateChanged);
    connect(box_, &QCheckBox::clicked, this, &CheckboxControl::OnClicked);
}

void CheckboxControl::OnCheckboxStateChanged(int state) {
    // A partially checked state would count as true.
    emit ValueChanged(key_, state != Qt::Unchecked);
}

void CheckboxControl::OnClicked(bool) {
    emit AddUndoStep();
}

void CheckboxControl::SetValueWithKey(int in_key, QVariant val) {
    if (in_key == key_)
        box_->setChecked(val.toBool());
}

}  // namespace pigmora
