/*
 * Ignoring the event without calling QScrollArea's handler passes it to the parent widget.
 */
#include "ui/window/TabWidget.h"

#include <QWheelEvent>

namespace pigmora {

void TabWidget::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

}  // namespace pigmora
