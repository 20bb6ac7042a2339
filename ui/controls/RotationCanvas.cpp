/*
 * Translates cursor positions into whole degrees and paints the result as a line with a knob. A
 * left press installs the canvas as an event filter on the application, so the drag goes on
 * outside the widget until a button is released. Each step emits newRotation, and the release adds
 * sendUndoStep. The two dials share this tracking and differ in their pivot and painting.
 */
#include "ui/controls/RotationCanvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace pigmora {
namespace {
// The exact pi: with a rounded 3.141592654 the truncated angle straight below the pivot
// comes out as 269 and straight right of it as 359.
constexpr double kPi = std::numbers::pi;
// Used for painting only, where the rounding shifts the knob by far less than a pixel.
constexpr double kRadiansPerDegree = 0.017453292;
}  // namespace

// Emits nothing, so the owner can push an angle here without getting it back as newRotation.
void RotationCanvas::SetAngle(int angle) {
    angle_ = angle;
    update();
}

QPoint RotationCanvas::Pivot() const {
    return QPoint((width() - 1) / 2, (height() - 1) / 2);
}

QPoint InclinationCanvas::Pivot() const {
    return QPoint(12, height() - 13);
}

void RotationCanvas::UpdateAngleFromCursor(const QPoint& global) {
    const QPoint pivot = mapToGlobal(Pivot());
    const double dx = double(global.x()) - pivot.x();
    const double dy = double(global.y()) - pivot.y();
    if (std::abs(dx) <= 1e-12 && std::abs(dy) <= 1e-12)
        return;
    // Adding pi moves atan2's range to 0..2 pi, and negating dx puts zero on the right. Straight
    // below the pivot, atan2 gives pi/2, the sum is 3 pi/2 and the angle 270.
    angle_ = int((std::atan2(dy, -dx) + kPi) * 180.0 / kPi);
    update();
    emit newRotation(angle_);
}

void RotationCanvas::mousePressEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (!tracking_) {
        tracking_ = true;
        qApp->installEventFilter(this);
    }
    UpdateAngleFromCursor(event->globalPosition().toPoint());
}

bool RotationCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (!tracking_)
        return QWidget::eventFilter(watched, event);
    // Consumed at its first receiver (the window), so each move counts once.
    switch (event->type()) {
        case QEvent::MouseMove:
            UpdateAngleFromCursor(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            // The release of any button ends the drag. The last angle is taken before the undo
            // step is announced, so that step covers the final value.
            tracking_ = false;
            qApp->removeEventFilter(this);
            UpdateAngleFromCursor(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            emit sendUndoStep();
            return true;
        default:
            // Everything else, painting included, must pass through, because the filter sees the
            // events of the whole application.
            return false;
    }
}

void RotationCanvas::BeginPainting(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(isEnabled() ? Qt::black : Qt::gray, 2, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
}

void RotationCanvas::DrawKnob(QPainter& painter, const QPointF& at) {
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(at - QPointF(4, 4), QSizeF(8, 8)));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(at - QPointF(3.5, 3.5), QSizeF(7, 7)));
}

void RotationCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    BeginPainting(painter);
    // Screen y grows downwards, so the angle is negated to turn counter-clockwise.
    const double theta = -angle_ * kRadiansPerDegree;
    const int r = width() / 2 - 10;
    const QPointF c(width() * 0.5, height() * 0.5);
    const QPointF knob(c.x() + r * std::cos(theta), c.y() + r * std::sin(theta));
    painter.drawEllipse(c, double(r), double(r));
    painter.drawLine(c, knob);
    DrawKnob(painter, knob);
}

void InclinationCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    BeginPainting(painter);
    const double theta = -angle_ * kRadiansPerDegree;
    const int rx = width() - 24;
    const int ry = height() - 24;
    const QPointF p(12, height() - 12);
    const QPointF knob(12 + rx * std::cos(theta), (height() - 12) + rx * std::sin(theta));
    // The rectangle holds the full ellipse around p: at 55 x 55, rx and ry are 31, so it starts at
    // (-19, 12), measures 62 x 62 and is centred on (12, 43). drawPie counts sixteenths of a
    // degree, so 1440 is 90 degrees.
    painter.drawPie(QRectF(12 - rx, 12, 2 * rx, 2 * ry), 0, 1440);
    painter.drawLine(p, knob);
    DrawKnob(painter, knob);
}

}  // namespace pigmora
