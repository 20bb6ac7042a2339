// A labelled combo box whose entries each carry an int value (Qt::UserRole). A pushed value
// that no entry carries is read as a 1-based position: n below the entry count selects entry
// n - 1 (0 or less selects none), anything else the first entry.
#pragma once

#include "ui/controls/ParameterControl.h"

class QComboBox;

namespace pigmora {

class ListBoxControl : public ParameterControl {
    Q_OBJECT

public:
    ListBoxControl(int key, const QString& label, const QString& toolTip);

    void AddItem(const QString& text, int value);
    QComboBox* ComboBox() const { return combo_; }

signals:
    void AddUndoStep();

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    virtual void OnSelectionChanged(int index);
    virtual void OnActivated(int index);

private:
    QComboBox* combo_;
};

}  // namespace pigmora
