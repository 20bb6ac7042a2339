// The int slider of the mask brushes: reports the mouse entering and leaving it (the preview
// then shows the brush size) and stores its value in the preferences, group "FilterDialog",
// key "Brush Control (<key in decimal>)".
#pragma once

#include "ui/controls/SliderControl.h"

namespace pigmora {

class BrushSliderControl : public IntSliderControl {
    Q_OBJECT

public:
    BrushSliderControl(int key, const QString& label, const QString& toolTip, int minimum,
                       int maximum);

signals:
    void mouseOnSlider(bool on);

public slots:
    // The key argument is not used: the value is always stored under the control's own key.
    void StoreValueInRegistry(int _key, QVariant value);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace pigmora
