// The controls' 16- and 12-pixel icons, the thumbnail placeholder and the application icon.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "IconTable.h"

namespace pigmora::icons {

namespace {

QPen Line(const QColor& ink, double width) {
    return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Clear(QPainter& p, const QPainterPath& shape) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(shape, Qt::black);
    p.restore();
}

// An artist's palette in a box of the given size: a rounded blob with a thumb hole on the
// lower right, as a path.
QPainterPath Palette(const QRectF& box) {
    const double w = box.width();
    const double h = box.height();
    auto at = [&](double x, double y) { return QPointF(box.left() + x * w, box.top() + y * h); };
    QPainterPath path(at(0.50, 0.0));
    path.cubicTo(at(0.82, 0.0), at(1.0, 0.20), at(1.0, 0.46));
    path.cubicTo(at(1.0, 0.62), at(0.86, 0.66), at(0.74, 0.64));
    path.cubicTo(at(0.62, 0.62), at(0.56, 0.72), at(0.62, 0.84));
    path.cubicTo(at(0.68, 0.96), at(0.60, 1.0), at(0.48, 1.0));
    path.cubicTo(at(0.20, 1.0), at(0.0, 0.78), at(0.0, 0.50));
    path.cubicTo(at(0.0, 0.22), at(0.22, 0.0), at(0.50, 0.0));
    path.closeSubpath();
    return path;
}

QPainterPath Triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

}  // namespace

void PaintColourMenu(QPainter& p, const QColor& ink, int) {
    const QRectF box(1.25, 1.75, 13.5, 12.5);
    p.setPen(Line(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Palette(box));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (const QPointF& c : {QPointF(4.9, 7.6), QPointF(7.4, 4.8), QPointF(10.9, 5.4)}) {
        p.drawEllipse(c, 1.35, 1.35);
    }
}

void PaintEyedropper(QPainter& p, const QColor& ink, int) {
    // Also the eyedropper's cursor, whose hot spot is the pixel (0, 15): the tip ends there,
    // and a white inside keeps the shape visible over dark pictures.
    const QPointF tip(0.6, 15.4);
    const QPointF end(9.0, 7.0);
    p.setPen(QPen(ink, 3.6, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.drawLine(QPointF(2.2, 13.8), end);
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.drawLine(QPointF(3.2, 12.8), end - QPointF(0.7, -0.7));
    p.setPen(Line(ink, 1.5));
    p.drawLine(tip, QPointF(2.6, 13.4));
    // The collar and the bulb.
    p.setPen(Line(ink, 2.0));
    p.drawLine(QPointF(7.0, 5.8), QPointF(10.2, 9.0));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPainterPath bulb;
    bulb.moveTo(QPointF(9.0, 5.0));
    bulb.lineTo(QPointF(11.4, 2.6));
    bulb.arcTo(QRectF(10.6, 0.6, 4.8, 4.8), 135, -270);
    bulb.lineTo(QPointF(11.0, 7.0));
    bulb.closeSubpath();
    p.drawPath(bulb);
}

void PaintPresetGear(QPainter& p, const QColor& ink, int) {
    const QPointF c(8, 8);
    constexpr int kTeeth = 8;
    constexpr double kPi = 3.14159265358979323846;
    QPainterPath gear;
    for (int i = 0; i < kTeeth * 4; ++i) {
        // Each tooth is a flat top between two flanks: out, out, in, in around the circle.
        const double angle = (i - 0.5) * 2 * kPi / (kTeeth * 4) + kPi / kTeeth / 4;
        const double r = (i % 4 == 0 || i % 4 == 1) ? 7.4 : 5.3;
        const QPointF pt = c + QPointF(std::cos(angle) * r, std::sin(angle) * r);
        if (i == 0) {
            gear.moveTo(pt);
        } else {
            gear.lineTo(pt);
        }
    }
    gear.closeSubpath();
    p.fillPath(gear, ink);
    QPainterPath hole;
    hole.addEllipse(c, 2.4, 2.4);
    Clear(p, hole);
}

void PaintDisclosureClosed(QPainter& p, const QColor& ink, int) {
    p.fillPath(Triangle({4.0, 2.5}, {9.0, 6.0}, {4.0, 9.5}), ink);
}

void PaintDisclosureOpened(QPainter& p, const QColor& ink, int) {
    p.fillPath(Triangle({2.5, 4.0}, {9.5, 4.0}, {6.0, 9.0}), ink);
}

// The mask tool's two tools: a soft dab that a plus adds, an eraser that a minus takes away.
void PaintAddToMask(QPainter& p, const QColor& ink, int) {
    QRadialGradient dab(QPointF(6.0, 10.0), 5.5);
    dab.setColorAt(0.0, ink);
    dab.setColorAt(0.6, ink);
    QColor rim = ink;
    rim.setAlpha(0);
    dab.setColorAt(1.0, rim);
    p.setPen(Qt::NoPen);
    p.setBrush(dab);
    p.drawEllipse(QPointF(6.0, 10.0), 5.5, 5.5);
    p.setPen(Line(ink, 1.5));
    p.drawLine(QPointF(12.5, 1.25), QPointF(12.5, 6.25));
    p.drawLine(QPointF(10.0, 3.75), QPointF(15.0, 3.75));
}

void PaintEraseFromMask(QPainter& p, const QColor& ink, int) {
    p.save();
    p.translate(6.0, 10.0);
    p.rotate(-45);
    const QRectF body(-4.75, -2.75, 9.5, 5.5);
    QPainterPath outline;
    outline.addRoundedRect(body, 1.25, 1.25);
    p.setPen(Line(ink, 1.25));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    // The rubber end, on the lower left where it meets the paper.
    QPainterPath rubber;
    rubber.addRect(QRectF(-4.75, -2.75, 3.5, 5.5));
    p.fillPath(outline.intersected(rubber), ink);
    p.restore();
    p.setPen(Line(ink, 1.5));
    p.drawLine(QPointF(10.0, 3.75), QPointF(15.0, 3.75));
}

void PaintTransparentChecker(QPainter& p, const QColor&, int size) {
    // The usual picture of "nothing here yet": light checks, four across, which stay square
    // when the strip stretches the image to its item size without smoothing.
    const int check = size / 4;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            p.fillRect(x * check, y * check, check, check,
                       (x + y) % 2 == 0 ? QColor(0xfc, 0xfc, 0xfc) : QColor(0xdd, 0xdd, 0xdd));
        }
    }
}

void PaintApplication(QPainter& p, const QColor& accent, int size) {
    // Drawn on a 128-unit grid and scaled: a tile in the accent colour holding a white
    // palette with four paints. The smallest sizes lose the tile's shine, not the palette.
    const double s = size / 128.0;
    p.scale(s, s);
    const QRectF tile(4, 4, 120, 120);
    QLinearGradient ground(tile.topLeft(), tile.bottomLeft());
    ground.setColorAt(0.0, accent.lighter(135));
    ground.setColorAt(1.0, accent.darker(135));
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 26, 26);
    p.fillPath(tilePath, ground);
    if (size >= 48) {
        QRadialGradient shine(QPointF(40, 20), 90);
        shine.setColorAt(0.0, QColor(255, 255, 255, 70));
        shine.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.fillPath(tilePath, shine);
    }
    const QRectF box(17, 22, 94, 84);
    QPainterPath palette = Palette(box);
    if (size >= 24) {
        p.fillPath(palette.translated(0, 4), QColor(0, 0, 0, 50));
    }
    p.fillPath(palette, QColor(0xfb, 0xf8, 0xf2));
    const double well = size >= 48 ? 9.5 : 12.5;
    const struct {
        QPointF at;
        QColor colour;
    } paints[] = {
        {{38, 57}, QColor(0xe0, 0x3c, 0x31)},
        {{50, 37}, QColor(0xf2, 0xb1, 0x1b)},
        {{72, 35}, QColor(0x2f, 0xa0, 0x4e)},
        {{91, 48}, QColor(0x6b, 0x3f, 0xb8)},
    };
    p.setPen(Qt::NoPen);
    for (const auto& paint : paints) {
        p.setBrush(paint.colour);
        p.drawEllipse(paint.at, well, well);
    }
}

}  // namespace pigmora::icons
