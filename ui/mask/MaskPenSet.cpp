/*
 * Builds the mask tool's whole set of pens and brushes from one colour. SetColour derives a darker
 * tone and two halved tones, and the small helpers turn them into pens and gradients.
 */
#include "ui/mask/MaskPenSet.h"

#include <QLinearGradient>
#include <QVector>

namespace pigmora {

namespace {

QPen CosmeticPen(const QColor& colour, int width) {
    QPen pen(colour);
    pen.setWidth(width);
    pen.setCosmetic(true);
    return pen;
}

// Dash lengths are in pen widths: 5 at width 2 draws the same 10-pixel dashes as 10 at width 1.
QPen DashedPen(const QColor& colour, int width, qreal dash) {
    QPen pen = CosmeticPen(colour, width);
    pen.setDashPattern(QVector<qreal>{dash, dash});
    return pen;
}

QPen RoundPen(const QColor& colour) {
    QPen pen = CosmeticPen(colour, 1);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// In ObjectBoundingMode the coordinates 0 to 1 span the painted shape, so one brush fits dots of
// every size.
std::shared_ptr<QBrush> Gradient(const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return std::make_shared<QBrush>(gradient);
}

// Alpha is halved too: an opaque (200, 100, 50) becomes (100, 50, 25) with alpha 127.
QColor Halved(const QColor& c) {
    return QColor(c.red() / 2, c.green() / 2, c.blue() / 2, c.alpha() / 2);
}

}  // namespace

// Replaces the complete set at once; until the first call both gradient pointers are null.
void MaskPenSet::SetColour(const QColor& c) {
    // Channels are cut to whole numbers (255 gives 178), and the dark tone is opaque even for a
    // translucent colour.
    const QColor dark(int(0.7 * c.red()), int(0.7 * c.green()), int(0.7 * c.blue()), 255);
    const QColor darkHalf = Halved(dark);
    const QColor half = Halved(c);
    darkSolid = CosmeticPen(dark, 1);
    solid = CosmeticPen(c, 1);
    darkHalfSolid = CosmeticPen(darkHalf, 2);
    halfSolid = CosmeticPen(half, 2);
    darkDashed = DashedPen(dark, 1, 10);
    dashed = DashedPen(c, 1, 10);
    darkHalfDashed = DashedPen(darkHalf, 2, 5);
    halfDashed = DashedPen(half, 2, 5);
    blackRound = RoundPen(Qt::black);
    greyRound = RoundPen(Qt::gray);
    darkGradient = Gradient(dark, darkHalf);
    gradient = Gradient(c, half);
}

}  // namespace pigmora
