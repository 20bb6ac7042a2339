/*
 * Draws a labelled slider and changes how the mouse sets its value. A press first moves the handle
 * under the cursor, then QSlider takes over the drag, except near the centre of a symmetric range,
 * where moves are caught at 0.
 */
#include "ui/controls/CustomSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <cmath>

namespace pigmora {

CustomSlider::CustomSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setFocusPolicy(Qt::NoFocus);
}

void CustomSlider::SetText(const QString& text) {
    text_ = text;
    update();
}

QSize CustomSlider::sizeHint() const {
    return QSlider::sizeHint() + QSize(0, 15);
}

void CustomSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, text_);

    QStyleOptionSlider option;
    initStyleOption(&option);
    // Groove and handle are drawn in separate passes so that the zero line lies over the groove
    // but under the handle.
    option.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    if (IsSymmetric()) {
        painter.setPen(QPen(Qt::black, 1));
        const int x = width() / 2 - 1;
        painter.drawLine(x, 13, x, (height() - 10) / 4 + 10);
    }
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

void CustomSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        // The handle's centre travels between start and end, half a handle inside the groove. With
        // a groove from 0 to 199 and a handle 20 wide, that is 10 to 189: a press at 10 or less
        // gives the minimum, at 189 or more the maximum.
        const int half = handle.width() / 2;
        const int start = groove.left() + half;
        const int end = groove.right() - half;
        const int x = int(std::floor(event->position().x()));
        setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x - start, end - start,
                                                 option.upsideDown));
        event->accept();
    }
    // With the handle now under the cursor, QSlider starts a drag from here.
    QSlider::mousePressEvent(event);
}

void CustomSlider::mouseMoveEvent(QMouseEvent* event) {
    if (IsSymmetric() && (event->buttons() & Qt::LeftButton)) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const int centre = (groove.left() + groove.right()) / 2;
        // With a groove from 0 to 199 the centre is 99, so positions above 94 and below 104 give
        // 0. QSlider does not see these moves, but its drag stays active and resumes outside them.
        if (std::abs(event->position().x() - centre) < 5) {
            setValue(0);
            event->accept();
            return;
        }
    }
    QSlider::mouseMoveEvent(event);
}

void CustomSlider::mouseReleaseEvent(QMouseEvent* event) {
    // On a release, buttons() no longer contains the button that was let go.
    if (!(event->buttons() & Qt::LeftButton))
        emit AddUndoStep();
    QSlider::mouseReleaseEvent(event);
}

void CustomSlider::mouseDoubleClickEvent(QMouseEvent*) {
    // The release that ends the double click adds the undo step.
    setValue(0);
}

void CustomSlider::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

}  // namespace pigmora
