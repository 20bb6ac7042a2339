#include "ui/mask/InPreviewParameterControl.h"

namespace pigmora {

InPreviewParameterControl::InPreviewParameterControl(int key) : ParameterControl(key) {}

InPreviewParameterControl::~InPreviewParameterControl() = default;

// A control without handles of its own draws nothing and takes no pointer.
QRectF InPreviewParameterControl::boundingRect() const {
    return QRectF();
}

void InPreviewParameterControl::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

void InPreviewParameterControl::ShowPanel() {
    QWidget::show();
}

void InPreviewParameterControl::HidePanel() {
    QWidget::hide();
}

void InPreviewParameterControl::SetValueWithKey(int, QVariant) {}

}  // namespace pigmora
