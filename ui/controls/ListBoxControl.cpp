/*
 * Couples a combo box to one parameter key, with an int kept as data on each entry. A changed
 * selection sends that int out as ValueChanged, and a choice by the user then sends AddUndoStep.
 * Pushed values set the selection with the combo's signals blocked, so they are not sent back.
 */
#include "ui/controls/ListBoxControl.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>

namespace pigmora {

ListBoxControl::ListBoxControl(int key, const QString& label, const QString& toolTip)
    : ParameterControl(key), combo_(new QComboBox) {
    combo_->setToolTip(toolTip);
    auto* text = new QLabel(label);
    text->setToolTip(toolTip);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text, 1);
    layout->addWidget(combo_, 3);
    connect(combo_, &QComboBox::currentIndexChanged, this, &ListBoxControl::OnSelectionChanged);
    connect(combo_, &QComboBox::activated, this, &ListBoxControl::OnActivated);
}

void ListBoxControl::AddItem(const QString& text, int value) {
    combo_->addItem(text, value);
}

void ListBoxControl::OnSelectionChanged(int index) {
    // Index -1 (nothing selected) has no data and goes out as 0.
    emit ValueChanged(key_, combo_->itemData(index).toInt());
}

void ListBoxControl::OnActivated(int) {
    emit AddUndoStep();
}

void ListBoxControl::SetValueWithKey(int in_key, QVariant val) {
    if (in_key != key_)
        return;
    // Qt 6's QVariant equality no longer converts, so entries are matched by the value's int
    // (a pushed "3" or 3.0 finds the entry of 3).
    const int n = val.toInt();
    const int found = combo_->findData(n);
    const QSignalBlocker blocker(combo_);
    // With entries carrying 10, 20 and 30, a pushed 20 selects index 1 by value, 2 selects index 1
    // by position, and 3 falls back to index 0.
    if (found >= 0)
        combo_->setCurrentIndex(found);
    else if (n < combo_->count())
        combo_->setCurrentIndex(std::max(n - 1, -1));  // 0 and below: no entry
    else if (combo_->count() > 0)
        combo_->setCurrentIndex(0);
}

}  // namespace pigmora
