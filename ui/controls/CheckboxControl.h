// A check box control. Unlike the other controls it reports a pushed value that changes its
// state (ValueChanged, never AddUndoStep()), as the check box's own signal is not blocked.
#pragma once

#include "ui/controls/ParameterControl.h"

class QCheckBox;

namespace pigmora {

class CheckboxControl : public ParameterControl {
    Q_OBJECT

public:
    CheckboxControl(int key, const QString& label, const QString& toolTip);

    QCheckBox* CheckBox() const { return box_; }

signals:
    void AddUndoStep();

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    virtual void OnCheckboxStateChanged(int state);
    virtual void OnClicked(bool checked);

private:
    QCheckBox* box_;
};

}  // namespace pigmora
