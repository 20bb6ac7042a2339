// A drawing target of the mask tool: an ARGB32 premultiplied image over the part of the
// picture visible in the preview. Units are view pixels at zooms up to 1 and image pixels
// above, so a canvas never holds more pixels than the view shows or the image has.
// visibleRect is where the image lies relative to the view, fullRect the whole picture in the
// same units (it may reach outside the view), visibleInFullRect the visible part relative to
// the picture's top-left corner. Every stroke, mask and selection is painted through Target(),
// so the tool and the render share one dab rule. GUI thread only.
#pragma once

#include <QImage>
#include <QRectF>

#include "filter/MaskPaintTarget.h"
#include "image/Rect.h"

namespace pigmora {

struct MaskCanvas {
    QImage image;
    QRectF visibleRect;
    QRectF visibleInFullRect;
    QRectF fullRect;

    // The paint target over `image`; strokes are fractions of fullRect's size.
    MaskPaintTarget Target();
    // The whole picture in canvas pixels, as strokes painted into Target() measure it: the
    // rectangle dabs are made for.
    Rect FullImageRect() const;
    bool HasImage() const { return !image.isNull(); }
    void Clear();
};

}  // namespace pigmora
