/*
 * Tints a canvas image with a mask: it clears the image, finds the part both share in mask
 * coordinates, and writes that part row by row.
 */
#include "filter/RenderMaskOverlay.h"

#include <QImage>
#include <QtMath>

#include "image/KVImageBuffer.h"
#include "image/Rect.h"

namespace pigmora {

void RenderMaskOverlay(const MaskPaintTarget& canvas, const KVImageBuffer* mask,
                       const QColor& colour) {
    QImage* image = canvas.image;
    if (!image || image->isNull())
        return;
    image->fill(Qt::transparent);
    if (!mask || !mask->data || mask->bytesPerChannel != 1 || mask->channels != 1)
        return;
    // Canvas pixel (0, 0) shows mask pixel (-c, -d).
    const int c = qRound(canvas.offset.x() - canvas.area.x());
    const int d = qRound(canvas.offset.y() - canvas.area.y());
    Rect overlap = mask->rect;
    // The second rectangle is the canvas in mask coordinates: with c = 10 and an image 100 pixels
    // wide it spans x from -10 to 90, so mask column 0 lands on canvas column 10.
    overlap.Intersect(Rect(-c, -d, image->width() - c, image->height() - d));
    if (overlap.IsEmpty())
        return;
    const float red = float(colour.red());
    const float green = float(colour.green());
    const float blue = float(colour.blue());
    for (int i = 0; i < overlap.Height(); ++i) {
        const unsigned char* src = mask->PixelAddress(overlap.x0, overlap.y0 + i);
        QRgb* row = reinterpret_cast<QRgb*>(image->scanLine(overlap.y0 + d + i)) + overlap.x0 + c;
        for (int j = 0; j < overlap.Width(); ++j) {
            const float w = float(src[j]) / 255.0f;
            // qRgba does not premultiply, so the products do it here: red 200 under mask value 128
            // gives 100.
            row[j] = qRgba(int(red * w), int(green * w), int(blue * w), int(255.0f * w));
        }
    }
}

}  // namespace pigmora
