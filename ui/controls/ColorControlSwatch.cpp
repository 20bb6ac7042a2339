/*
 * Paints the colour and turns a left press and release into a call of the host's picker.
 * SetColor() repaints without a signal, so an owner can push colours in without hearing them back.
 */
#include "ui/controls/ColorControlSwatch.h"

#include <QMouseEvent>
#include <QPainter>

#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"

namespace pigmora {

ColorControlSwatch::ColorControlSwatch(QWidget* parent) : QWidget(parent) {
    setFixedSize(32, 24);
}

void ColorControlSwatch::SetColor(const KVColor& color) {
    color_ = color;
    update();
}

void ColorControlSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(isEnabled() ? Qt::black : Qt::lightGray);
    // drawRect() reaches one pixel past the rectangle: corners 0,0 and 30,22 outline the full 32 x
    // 24. The fill covers columns 2 to 29, leaving a one-pixel gap.
    painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
    if (isEnabled())
        painter.fillRect(QRect(QPoint(2, 2), QPoint(width() - 3, height() - 3)), color_.ToQColor());
}

void ColorControlSwatch::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
}

void ColorControlSwatch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed_ && !busy_) {
        GeneralFilter* general = GeneralFilter::Instance();
        if (general && general->hostAdapter) {
            busy_ = true;
            // The host writes into a copy, so a cancelled pick leaves color_ untouched.
            KVColor picked = color_;
            const KVResult result =
                general->hostAdapter->PickColor(picked.space, picked.components);
            busy_ = false;
            if (result == KVResult::Success) {
                color_ = picked;
                emit ColorPicked(color_);
                update();
            }
        }
    }
    pressed_ = false;
}

}  // namespace pigmora
