/*
 * Describes the canvas to the stroke painter in whole-picture coordinates and gives the picture's
 * size in whole pixels.
 */
#include "ui/mask/MaskCanvas.h"

namespace pigmora {

// The target points at this canvas's own image, so it must not outlive or outlast a move of the
// canvas.
MaskPaintTarget MaskCanvas::Target() {
    MaskPaintTarget target;
    target.image = &image;
    target.area = visibleInFullRect;
    target.viewArea = visibleInFullRect;
    target.offset = QPointF(0, 0);
    target.imageSize = fullRect.size();
    return target;
}

Rect MaskCanvas::FullImageRect() const {
    return Rect(0, 0, TruncateToPixel(double(float(fullRect.width()))),
                TruncateToPixel(double(float(fullRect.height()))));
}

void MaskCanvas::Clear() {
    if (!image.isNull())
        image.fill(Qt::transparent);
}

}  // namespace pigmora
