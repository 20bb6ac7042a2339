// The preview's own pictures: the shadow corner the scene draws at each image corner, the
// zoom and in-preview tool cursors, and the two frames the batch strip lays behind each
// thumbnail.
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "IconTable.h"

namespace pigmora::icons {

namespace {

// The greys of the scene's straight shadow edges, 1 .. 14 pixels outside the image, and the
// grey surround beyond them.
constexpr int kEdgeGreys[] = {144, 151, 157, 163, 168, 173, 177, 180, 183, 185, 187, 188, 189, 190};
constexpr int kEdgeCount = int(std::size(kEdgeGreys));
constexpr int kCornerInside = 15;  // the corner's pixels that lie over the image, each way

// The edge grey at a fractional distance from the image (0 next to it).
double EdgeGrey(double d) {
    if (d <= 0)
        return kEdgeGreys[0];
    const int i = std::min(int(d), kEdgeCount - 1);
    const int j = std::min(i + 1, kEdgeCount - 1);
    return kEdgeGreys[i] + (kEdgeGreys[j] - kEdgeGreys[i]) * (d - i);
}

// The lens of a 16-pixel cursor, centred on pixel (6, 5), with its handle to the lower right,
// outlined in white so it shows on dark and light pictures alike.
void PaintLens(QPainter& p, bool plus) {
    const QPointF centre(6.5, 5.5);
    const double radius = 4.5;
    const QLineF handle(9.8, 8.8, 14.2, 13.2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 4.0, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(centre, radius, radius);
    p.drawLine(handle);
    p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handle);
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, radius - 0.8, radius - 0.8);
    // The sign on whole pixels, so it stays crisp.
    p.fillRect(QRect(4, 5, 5, 1), Qt::black);
    if (plus)
        p.fillRect(QRect(6, 3, 1, 5), Qt::black);
}

// A rounded card with a soft shadow below; the strip scales it to each item.
void PaintFrame(QPainter& p, int size, const QColor& fill, const QColor& border, double width) {
    const QRectF card(4.5, 3.5, size - 9.0, size - 9.0);
    for (int i = 4; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 9 * (5 - i)));
        p.drawRoundedRect(card.adjusted(-i + 0.5, -i + 1.5, i - 0.5, i + 0.5), 6 + i, 6 + i);
    }
    p.setBrush(fill);
    p.setPen(QPen(border, width));
    p.drawRoundedRect(card, 6, 6);
}

}  // namespace

void PaintShadowCorner(QPainter& p, const QColor&, int size) {
    QImage corner(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance beyond the image's right and bottom edges, in whole edge lines.
            const double dx = x - kCornerInside;
            const double dy = y - kCornerInside;
            double d;
            if (dx < 0 && dy < 0)
                d = 0;
            else if (dx < 0)
                d = dy;
            else if (dy < 0)
                d = dx;
            else
                d = std::hypot(dx + 0.5, dy + 0.5) - 0.5;
            // Past the last edge line the surround shows through, with one soft pixel.
            const double alpha = std::clamp(kEdgeCount - d, 0.0, 1.0);
            const int grey = int(std::lround(EdgeGrey(std::min(d, kEdgeCount - 1.0))));
            corner.setPixel(x, y, qRgba(grey, grey, grey, int(std::lround(alpha * 255))));
        }
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, corner);
}

void PaintZoomInCursor(QPainter& p, const QColor&, int) {
    PaintLens(p, true);
}

void PaintZoomOutCursor(QPainter& p, const QColor&, int) {
    PaintLens(p, false);
}

void PaintArrowCursor(QPainter& p, const QColor&, int size) {
    // Four arrows pointing out from the centre pixel, the cursor's hot spot, with the centre
    // itself left open so the painted pixel shows; black on a white outline, on whole pixels.
    const int c = size / 2;
    const int reach = c - 1;
    p.setRenderHint(QPainter::Antialiasing, false);
    auto arms = [&](const QColor& colour, int grow) {
        for (int sign : {-1, 1}) {
            // The shafts, from 2 pixels off the centre to the tips.
            const int from = c + sign * 2;
            const int to = c + sign * reach;
            const int lo = std::min(from, to) - grow;
            const int hi = std::max(from, to) + grow;
            p.fillRect(QRect(lo, c - grow, hi - lo + 1, 1 + 2 * grow), colour);
            p.fillRect(QRect(c - grow, lo, 1 + 2 * grow, hi - lo + 1), colour);
            // The heads: two more rows of 3 and 5 pixels behind each tip.
            for (int k = 1; k <= 2; ++k) {
                const int at = c + sign * (reach - k);
                p.fillRect(QRect(at - grow, c - k - grow, 1 + 2 * grow, 2 * k + 1 + 2 * grow),
                           colour);
                p.fillRect(QRect(c - k - grow, at - grow, 2 * k + 1 + 2 * grow, 1 + 2 * grow),
                           colour);
            }
        }
        p.fillRect(QRect(c - grow, c - grow, 1 + 2 * grow, 1 + 2 * grow), colour);
    };
    arms(Qt::white, 1);
    arms(Qt::black, 0);
    // The open centre: a white ring around the black hot-spot pixel.
    p.fillRect(QRect(c - 1, c - 1, 3, 3), Qt::white);
    p.fillRect(QRect(c, c, 1, 1), Qt::black);
}

void PaintThumbnailFrameNormal(QPainter& p, const QColor&, int size) {
    PaintFrame(p, size, QColor(0xfb, 0xfb, 0xfb), QColor(0xcf, 0xd2, 0xd6), 1.0);
}

void PaintThumbnailFrameSelected(QPainter& p, const QColor& ink, int size) {
    PaintFrame(p, size, QColor(0xdc, 0xeb, 0xf9), ink, 2.5);
}

const std::vector<IconEntry>& PreviewPictureTable() {
    static const std::vector<IconEntry> table = {
        {"corner.png", 30, PaintShadowCorner, kInk},
        {"cursors/magnifying_glass_zoom_in_16_cursor.png", 16, PaintZoomInCursor, kInk},
        {"cursors/magnifying_glass_zoom_out_16_cursor.png", 16, PaintZoomOutCursor, kInk},
        {"cursors/arrow_16_cursor.png", 16, PaintArrowCursor, kInk},
        {"icons/BatchThumbnailBase_Normal.png", 96, PaintThumbnailFrameNormal, kInk},
        {"icons/BatchThumbnailBase_Selected.png", 96, PaintThumbnailFrameSelected, kAccent},
    };
    return table;
}

}  // namespace pigmora::icons
