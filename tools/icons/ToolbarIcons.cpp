// The 24-pixel toolbar drawings. Coordinates are pixel units on the 24 x 24 grid; straight
// strokes of even width sit on whole coordinates, so their edges fall on pixel edges.
#include <QPainterPath>
#include <cmath>

#include "IconTable.h"

namespace pigmora::icons {

namespace {

constexpr double kStroke = 1.75;

QPen Line(const QColor& ink, double width) {
    return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Fills the shape in ink and clears its inside, so that a shape drawn later stands in front
// of the ones before it with only its own outline showing.
void OutlineInFront(QPainter& p, const QPainterPath& outer, const QPainterPath& inner,
                    const QColor& ink) {
    p.fillPath(outer, ink);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(inner, Qt::black);
    p.restore();
}

QPainterPath Capsule(QPointF from, QPointF to, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath line(from);
    line.lineTo(to);
    return stroker.createStroke(line).simplified();
}

void CapsuleOutline(QPainter& p, QPointF from, QPointF to, double width, double line,
                    const QColor& ink) {
    OutlineInFront(p, Capsule(from, to, width), Capsule(from, to, width - 2 * line), ink);
}

void Lens(QPainter& p, const QColor& ink) {
    p.setPen(Line(ink, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 10), 6.25, 6.25);
    p.setPen(Line(ink, 3.25));
    p.drawLine(QPointF(15.1, 15.1), QPointF(19.75, 19.75));
}

// A framed picture with its rendered part shaded; the rest is where the original shows.
void SplitFrame(QPainter& p, const QColor& ink, const QRectF& rendered, bool vertical, double at) {
    const QRectF frame(3, 5, 18, 14);
    QColor shade = ink;
    shade.setAlphaF(0.42);
    p.fillRect(rendered, shade);
    p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::FlatCap));
    if (at > 0) {
        if (vertical) {
            p.drawLine(QPointF(at, frame.top()), QPointF(at, frame.bottom()));
        } else {
            p.drawLine(QPointF(frame.left(), at), QPointF(frame.right(), at));
        }
    }
    p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
}

void FeedArcs(QPainter& p, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(6.5, 17.5), 2.0, 2.0);
    p.setPen(Line(ink, 2.25));
    p.setBrush(Qt::NoBrush);
    QPainterPath arcs;
    for (const double r : {6.75, 12.25}) {
        const QPointF centre(5.25, 18.75);
        arcs.moveTo(centre + QPointF(0, -r));
        arcs.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 90, -90);
    }
    p.drawPath(arcs);
}

}  // namespace

void PaintHand(QPainter& p, const QColor& ink, int) {
    // Thumb, then the four fingers from the little finger inwards, then the palm in front:
    // each shape clears what lies behind its inside, so only the front outlines remain.
    // Thinner lines than the other icons: five shapes share the 24 pixels.
    const double line = 1.5;
    const double w = 4.5;
    CapsuleOutline(p, {8.5, 17.5}, {4.0, 12.5}, w, line, ink);
    CapsuleOutline(p, {17.75, 14.0}, {17.75, 7.5}, w, line, ink);
    CapsuleOutline(p, {14.5, 13.0}, {14.5, 3.75}, w, line, ink);
    CapsuleOutline(p, {11.0, 13.0}, {11.0, 3.0}, w, line, ink);
    CapsuleOutline(p, {7.5, 13.5}, {7.5, 4.75}, w, line, ink);
    const QRectF palmBox(5.25, 11.5, 14.75, 10.25);
    QPainterPath palm;
    palm.addRoundedRect(palmBox, 4.5, 4.5);
    QPainterPath inside;
    inside.addRoundedRect(palmBox.adjusted(line, line, -line, -line), 4.5 - line, 4.5 - line);
    // The fingers run on into the palm: its top edge is not drawn between them.
    QPainterPath top;
    top.addRect(QRectF(5.25 + 2 * line, 11.0, 14.75 - 4 * line, 3.0));
    OutlineInFront(p, palm, inside.united(top), ink);
}

void PaintMagnifier(QPainter& p, const QColor& ink, int) {
    Lens(p, ink);
}

void PaintZoomIn(QPainter& p, const QColor& ink, int) {
    Lens(p, ink);
    p.setPen(Line(ink, 2.0));
    p.drawLine(QPointF(7, 10), QPointF(13, 10));
    p.drawLine(QPointF(10, 7), QPointF(10, 13));
}

void PaintZoomOut(QPainter& p, const QColor& ink, int) {
    Lens(p, ink);
    p.setPen(Line(ink, 2.0));
    p.drawLine(QPointF(7, 10), QPointF(13, 10));
}

void PaintInPreviewBrush(QPainter& p, const QColor& ink, int) {
    // A brush and the stroke it left: the tool works on the picture itself.
    QPainterPath trail(QPointF(6.0, 20.75));
    trail.cubicTo(QPointF(10.5, 19.0), QPointF(14.5, 22.25), QPointF(20.5, 19.75));
    p.setPen(Line(ink, kStroke));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trail);
    p.setPen(Line(ink, 2.0));
    p.drawLine(QPointF(20.25, 3.75), QPointF(13.75, 10.25));
    p.setPen(Line(ink, 4.0));
    p.drawLine(QPointF(13.0, 11.0), QPointF(11.75, 12.25));
    // The bristles: a teardrop from the ferrule to a fine tip.
    const QPointF d(-std::sqrt(0.5), std::sqrt(0.5));  // down the handle
    const QPointF n(std::sqrt(0.5), std::sqrt(0.5));   // across it
    const QPointF base(10.6, 13.4);
    const QPointF tip(4.25, 18.25);
    QPainterPath bristles(base + 2.1 * n);
    bristles.cubicTo(base + 2.6 * n + 3.2 * d, tip + 1.4 * n, tip);
    bristles.cubicTo(tip - 0.4 * n - 1.4 * d + QPointF(0.0, -0.6), base - 2.9 * n + 1.6 * d,
                     base - 2.1 * n);
    bristles.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(bristles);
}

void PaintHelp(QPainter& p, const QColor& ink, int) {
    p.setPen(Line(ink, kStroke));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 8.75, 8.75);
    QPainterPath hook(QPointF(9.25, 9.75));
    hook.arcTo(QRectF(9.25, 7.0, 5.5, 5.5), 180, -225);
    hook.quadTo(QPointF(12.0, 12.4), QPointF(12.0, 14.0));
    p.setPen(Line(ink, 2.0));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(12.0, 17.0), 1.25, 1.25);
}

void PaintUpload(QPainter& p, const QColor& ink, int) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(7.25, 12), 4.5, 4.5);
    QColor second = ink;
    second.setAlphaF(0.55);
    p.setBrush(second);
    p.drawEllipse(QPointF(16.75, 12), 4.5, 4.5);
}

void PaintUploadActive(QPainter& p, const QColor&, int) {
    // Under the mouse the service's mark shows in its own two colours.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0x63, 0xdc));
    p.drawEllipse(QPointF(7.25, 12), 4.5, 4.5);
    p.setBrush(QColor(0xff, 0x00, 0x84));
    p.drawEllipse(QPointF(16.75, 12), 4.5, 4.5);
}

void PaintFeed(QPainter& p, const QColor& ink, int) {
    FeedArcs(p, ink);
}

void PaintFeedWithNews(QPainter& p, const QColor& ink, int) {
    FeedArcs(p, ink);
    // The badge is the same in both modes: it says that there is news, whatever the mouse does.
    const QPointF centre(18.0, 6.0);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(centre, 5.25, 5.25);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0x6a, 0x10));
    p.drawEllipse(centre, 3.75, 3.75);
}

void PaintSplitNone(QPainter& p, const QColor& ink, int) {
    SplitFrame(p, ink, QRectF(3, 5, 18, 14), false, 0);
}

void PaintSplitTopOriginal(QPainter& p, const QColor& ink, int) {
    SplitFrame(p, ink, QRectF(3, 12, 18, 7), false, 12);
}

void PaintSplitLeftOriginal(QPainter& p, const QColor& ink, int) {
    SplitFrame(p, ink, QRectF(12, 5, 9, 14), true, 12);
}

void PaintSplitBottomOriginal(QPainter& p, const QColor& ink, int) {
    SplitFrame(p, ink, QRectF(3, 5, 18, 7), false, 12);
}

void PaintSplitRightOriginal(QPainter& p, const QColor& ink, int) {
    SplitFrame(p, ink, QRectF(3, 5, 9, 14), true, 12);
}

}  // namespace pigmora::icons
