/*
 * Emits doubleClicked first, then hands the event to QToolButton's own handling.
 */
#include "ui/window/CustomButton.h"

namespace pigmora {

void CustomButton::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    QToolButton::mouseDoubleClickEvent(event);
}

}  // namespace pigmora
