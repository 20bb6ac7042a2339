// The pixel sink of a pen: a polyline rasteriser's IDrawPixel that draws into one image and
// tells its callers the rect they may draw in (the image's own). What a pixel's coverage does
// to the image is the pen's (drawPixel); the drawer owns nothing, and its image must outlive
// it. One drawer belongs to one thread. T = unsigned char, unsigned short.
#pragma once

#include "image/Image.h"
#include "strokes/PolylineRasterizer.h"

namespace pigmora {

template <typename T>
class PenDrawer : public KVRasterize::IDrawPixel {
public:
    explicit PenDrawer(Image<T>& target) : target(&target) {}

    virtual Rect GetClipRect() const { return target->GetRect(); }

protected:
    Image<T>* target;
};

}  // namespace pigmora
