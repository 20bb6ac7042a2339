// What the window keeps of a batch image between thumbnail renders: the image reduced to the
// thumbnail box (so the next render of the same box does not load the file again), the scale
// that fits it there, its format and rectangles. Copied by value; the images are shared.
#pragma once

#include <memory>

#include "image/Image.h"
#include "image/KVImageBuffer.h"
#include "image/PixelFormat.h"
#include "image/Rect.h"

namespace pigmora {

struct BatchImageRecord {
    double scale = 0;
    std::shared_ptr<Image<unsigned char>> source;
    // Handed to the render as its third and fourth images when present.
    std::shared_ptr<KVImageBuffer> secondImage;
    std::shared_ptr<KVImageBuffer> thirdImage;
    PixelFormat pixelFormat;
    Rect imageRect{0, 0, 0, 0};
    Rect filterRect{0, 0, 0, 0};
    Rect documentRect{0, 0, 0, 0};
};

}  // namespace pigmora
