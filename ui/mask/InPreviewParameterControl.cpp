#include "ui/mask/InPreviewParameterControl.h"

namespace pigmora {

InPreviewParameterControl::InPreviewParameterControl(QGraphicsItem* parent)
    : QGraphicsObject(parent) {}

InPreviewParameterControl::~InPreviewParameterControl() = default;

// The real controls draw their handles; this one has nothing to draw.
QRectF InPreviewParameterControl::boundingRect() const {
    return QRectF();
}

void InPreviewParameterControl::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

}  // namespace pigmora
