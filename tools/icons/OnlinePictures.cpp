// The upload dialog's header: a fanned stack of painted prints, an arrow rising from them to a
// cloud that holds an upload mark, on a pale band. Shapes only, no text, so the picture
// does not depend on the fonts of the machine that builds it.
#include <QLinearGradient>
#include <QPainterPath>

#include "IconTable.h"

namespace pigmora::icons {

namespace {

// One print: a white card with a small painted landscape, turned about its centre.
void Print(QPainter& p, const QPointF& centre, qreal degrees, const QColor& sky,
           const QColor& hill) {
    p.save();
    p.translate(centre);
    p.rotate(degrees);
    const QRectF card(-22, -17, 44, 34);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1.0));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 2, 2);
    const QRectF picture = card.adjusted(3, 3, -3, -7);
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(picture);
    QPainterPath land;
    land.moveTo(picture.bottomLeft());
    land.cubicTo(picture.left() + 10, picture.center().y() - 2, picture.center().x(),
                 picture.center().y() + 6, picture.right(), picture.center().y());
    land.lineTo(picture.bottomRight());
    land.closeSubpath();
    p.setBrush(hill);
    p.drawPath(land);
    p.setBrush(QColor(0xff, 0xd4, 0x5a));
    p.drawEllipse(QPointF(picture.right() - 8, picture.top() + 6), 3.5, 3.5);
    p.restore();
}

}  // namespace

const std::vector<IconEntry>& OnlinePictureTable() {
    static const std::vector<IconEntry> table = {
        {"Flickr-header.png", 300, PaintUploadHeader, kAccent, 64},
    };
    return table;
}

void PaintUploadHeader(QPainter& p, const QColor& ink, int) {
    const QRectF band(0.5, 0.5, 299, 63);
    QLinearGradient ground(band.topLeft(), band.bottomLeft());
    ground.setColorAt(0.0, QColor(0xf7, 0xfa, 0xfd));
    ground.setColorAt(1.0, QColor(0xdc, 0xe8, 0xf4));
    p.setPen(QPen(QColor(0xb8, 0xc8, 0xd8), 1.0));
    p.setBrush(ground);
    p.drawRoundedRect(band, 8, 8);

    Print(p, QPointF(52, 36), -14, QColor(0x9c, 0xc7, 0xec), QColor(0x5f, 0x9e, 0x58));
    Print(p, QPointF(74, 33), 4, QColor(0xf2, 0xb8, 0x8c), QColor(0x8a, 0x6d, 0x9e));
    Print(p, QPointF(97, 36), 16, QColor(0xa9, 0xdb, 0xd9), QColor(0x3f, 0x7f, 0x8c));

    // The arrow from the prints to the cloud.
    QPen arrow(ink, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(arrow);
    p.setBrush(Qt::NoBrush);
    QPainterPath rise;
    rise.moveTo(128, 44);
    rise.cubicTo(150, 44, 162, 34, 180, 30);
    p.drawPath(rise);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPainterPath head;
    head.moveTo(190, 27.5);
    head.lineTo(176, 21);
    head.lineTo(179, 37);
    head.closeSubpath();
    p.drawPath(head);

    // The cloud: overlapping puffs merged into one outline.
    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill);
    cloud.addEllipse(QPointF(222, 38), 20, 15);
    cloud.addEllipse(QPointF(244, 28), 22, 19);
    cloud.addEllipse(QPointF(268, 38), 18, 14);
    cloud.addRoundedRect(QRectF(212, 34, 66, 18), 9, 9);
    p.setPen(QPen(QColor(0xb8, 0xc8, 0xd8), 1.2));
    p.setBrush(Qt::white);
    p.drawPath(cloud.simplified());

    // The upload mark: an arrow pointing up out of a tray.
    p.setPen(QPen(ink, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(245, 45), QPointF(245, 26));
    QPainterPath chevron;
    chevron.moveTo(237, 33);
    chevron.lineTo(245, 25);
    chevron.lineTo(253, 33);
    p.drawPath(chevron);
    QPainterPath tray;
    tray.moveTo(233, 42);
    tray.lineTo(233, 48);
    tray.lineTo(257, 48);
    tray.lineTo(257, 42);
    p.drawPath(tray);
}

}  // namespace pigmora::icons
