/*
 * Turns a choice among radio buttons into one parameter value. The caller fills the grid with
 * AddButton after construction; each button's toggled signal leads to selectionChanged, which
 * finds the checked button in buttons_ and reports its value with an undo step. Values from
 * outside go through SetValueWithKey, which checks a button without reporting it back.
 */
#include "ui/controls/RadioGroupControl.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pigmora {

RadioGroupControl::RadioGroupControl(int key, const QString& label, const QString& toolTip,
                                     int columns, int rows)
    : ParameterControl(key),
      columns_(columns),
      rows_(rows),
      group_(new QGroupBox(label)),
      grid_(new QGridLayout(group_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group_);
    group_->setToolTip(toolTip);
    grid_->setContentsMargins(8, 8, 8, 8);
}

QRadioButton* RadioGroupControl::AddButton(int value, const QString& text) {
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            if (grid_->itemAtPosition(row, column))
                continue;
            // Siblings under the group box, so the buttons exclude each other.
            auto* button = new QRadioButton(text, group_);
            button->setMinimumHeight(25);
            grid_->addWidget(button, row, column, Qt::AlignLeft | Qt::AlignVCenter);
            // Values must differ between buttons: a repeated one replaces the earlier entry, and
            // the lookups no longer reach that button.
            buttons_.insert(value, button);
            connect(button, &QRadioButton::toggled, this, &RadioGroupControl::selectionChanged);
            return button;
        }
    }
    return nullptr;
}

void RadioGroupControl::selectionChanged(bool checked) {
    // A click toggles the old button off and the new one on; dropping the first leaves one report
    // per choice.
    if (!checked)
        return;
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it) {
        if (it.value()->isChecked()) {
            emit ValueChanged(key_, it.key());
            emit AddUndoStep();
            return;
        }
    }
}

void RadioGroupControl::SetValueWithKey(int in_key, QVariant val) {
    if (in_key != key_)
        return;
    QRadioButton* button = buttons_.value(val.toInt());
    if (!button)
        return;
    // Only the newly checked button is muted. The one it displaces still emits toggled(false),
    // which selectionChanged ignores.
    const QSignalBlocker blocker(button);
    button->setChecked(true);
}

}  // namespace pigmora
