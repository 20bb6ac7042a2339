// The angle parameter control: a dial, a label and a spin box. The rotation form edits 0..359
// degrees on a full circle, the inclination form 0..90 on a quarter circle. Reported angles
// are normalised: rotation keeps the truncated remainder of 360 (360 -> 0, -30 stays -30);
// inclination keeps v <= 90, turns 90 < v <= 225 into 90 and anything above into 0.
#pragma once

#include "ui/controls/ParameterControl.h"

namespace pigmora {

class IntSpinBox;
class RotationCanvas;

class RotationControl : public ParameterControl {
    Q_OBJECT

public:
    RotationControl(int key, const QString& label, const QString& toolTip, bool inclination);

    static int Normalize(int value, int maximum);

    int Value() const { return value_; }
    int Maximum() const { return maximum_; }
    IntSpinBox* SpinBox() const { return spin_; }
    RotationCanvas* Dial() const { return dial_; }

signals:
    void AddUndoStep();

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    virtual void EmitUndoStep();
    void onSpinBoxChanged(int value);
    void updateSpinBox(int angle);

private:
    int value_ = 0;
    int maximum_;
    IntSpinBox* spin_;
    RotationCanvas* dial_;
};

}  // namespace pigmora
