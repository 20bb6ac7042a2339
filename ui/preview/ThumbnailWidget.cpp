#include "ui/preview/ThumbnailWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "filter/IHostAdapter.h"
#include "ui/preview/DisplayImage.h"

namespace pigmora {

ThumbnailWidget::ThumbnailWidget(IHostAdapter* host, QWidget* parent)
    : QWidget(parent), host_(host) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMinimumSize(kSide, kSide);
    NewImage();
}

ThumbnailWidget::~ThumbnailWidget() = default;

QSize ThumbnailWidget::sizeHint() const {
    return QSize(kSide, kSide);
}

void ThumbnailWidget::NewImage() {
    image_ = ReadDisplayImage(host_, kSide);
    const Rect r = host_ ? host_->GetImageRect() : Rect();
    imageRect_ = r.IsEmpty() ? QRectF() : QRectF(0, 0, r.Width(), r.Height());
    current_ = imageRect_;
    update();
}

QRectF ThumbnailWidget::ImageArea() const {
    if (image_.isNull())
        return QRectF();
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                  fitted);
}

void ThumbnailWidget::setCurrentRectangle(QRectF rect) {
    current_ = rect;
    update();
}

void ThumbnailWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = ImageArea();
    if (area.isEmpty() || imageRect_.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, image_);
    const double sx = area.width() / imageRect_.width(), sy = area.height() / imageRect_.height();
    const QRectF box(area.x() + current_.x() * sx, area.y() + current_.y() * sy,
                     current_.width() * sx, current_.height() * sy);
    painter.setPen(QPen(Qt::red, 2));
    painter.drawRect(box.intersected(area).adjusted(1, 1, -1, -1));
}

void ThumbnailWidget::mousePressEvent(QMouseEvent* event) {
    const QRectF area = ImageArea();
    if (event->button() != Qt::LeftButton || area.isEmpty() || imageRect_.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const double sx = area.width() / imageRect_.width(), sy = area.height() / imageRect_.height();
    const QPointF centre(area.x() + current_.center().x() * sx,
                         area.y() + current_.center().y() * sy);
    const QRectF box(area.x() + current_.x() * sx, area.y() + current_.y() * sy,
                     current_.width() * sx, current_.height() * sy);
    const QPointF p = event->position();
    // Grabbing the box keeps the grip; a click beside it brings the box's centre there.
    dragOffset_ = box.contains(p) ? p - centre : QPointF();
    dragging_ = true;
    if (!box.contains(p))
        RecentreAt(p);
}

void ThumbnailWidget::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        RecentreAt(event->position() - dragOffset_);
}

void ThumbnailWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton)
        dragging_ = false;
}

void ThumbnailWidget::RecentreAt(const QPointF& widgetPoint) {
    const QRectF area = ImageArea();
    if (area.isEmpty() || imageRect_.isEmpty())
        return;
    const double x = std::clamp((widgetPoint.x() - area.x()) / area.width() * imageRect_.width(),
                                0.0, imageRect_.width());
    const double y = std::clamp((widgetPoint.y() - area.y()) / area.height() * imageRect_.height(),
                                0.0, imageRect_.height());
    current_.moveCenter(QPointF(x, y));
    update();
    emit viewRecentered(x, y);
}

}  // namespace pigmora
