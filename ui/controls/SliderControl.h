// The slider controls. SliderControl: a CustomSlider carrying the label, reporting each value
// change and each release (AddUndoStep()). IntSliderControl adds an IntSpinBox over the same
// range: typing moves the slider silently, and the value is reported when the spin box takes
// it (Enter, focus out, arrow steps); editingFinished() is the undo step.
#pragma once

#include "ui/controls/ParameterControl.h"

class QHBoxLayout;

namespace pigmora {

class CustomSlider;
class IntSpinBox;

class SliderControl : public ParameterControl {
    Q_OBJECT

public:
    SliderControl(int key, const QString& label, const QString& toolTip);

    CustomSlider* Slider() const { return slider_; }

signals:
    void AddUndoStep();

public slots:
    virtual void OnSliderValueChanged(int value);
    virtual void EmitUndoStep();

protected:
    CustomSlider* slider_;
    QHBoxLayout* layout_;
};

class IntSliderControl : public SliderControl {
    Q_OBJECT

public:
    IntSliderControl(int key, const QString& label, const QString& toolTip, int minimum,
                     int maximum);

    IntSpinBox* SpinBox() const { return spin_; }
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void OnSliderValueChanged(int value) override;
    void onSpinBoxChanged(int value);
    void partialChange(QString text);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    IntSpinBox* spin_;
    int minimum_;
    int maximum_;
};

}  // namespace pigmora
