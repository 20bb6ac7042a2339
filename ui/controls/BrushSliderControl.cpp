/*
 * Adds hover signals and a preferences write to the int slider. Each hover signal goes out before
 * the base class handles the event.
 */
#include "ui/controls/BrushSliderControl.h"

#include <QSettings>

#include "ui/controls/ControlSettings.h"
#include "ui/common/FilterDialogGroup.h"

namespace pigmora {

BrushSliderControl::BrushSliderControl(int key, const QString& label, const QString& toolTip,
                                       int minimum, int maximum)
    : IntSliderControl(key, label, toolTip, minimum, maximum) {
    setAttribute(Qt::WA_MouseTracking);
    setEnabled(true);
    setFocusPolicy(Qt::StrongFocus);
}

// A control built with key 12 writes "Brush Control (12)", whatever key the caller passes.
void BrushSliderControl::StoreValueInRegistry(int, QVariant value) {
    QSettings settings;
    settings.beginGroup(FilterDialogGroup);
    settings.setValue(BrushControlSettingKey(key_), value);
    settings.endGroup();
}

void BrushSliderControl::enterEvent(QEnterEvent* event) {
    emit mouseOnSlider(true);
    IntSliderControl::enterEvent(event);
}

void BrushSliderControl::leaveEvent(QEvent* event) {
    emit mouseOnSlider(false);
    IntSliderControl::leaveEvent(event);
}

}  // namespace pigmora
