// A one-channel 8-bit mask (the host's selection, read at the canvas's full-image scale with
// its rect starting at the image's top-left corner) as a tinted overlay: every canvas pixel
// becomes the colour premultiplied by the mask value, 255 giving the full colour at alpha 255.
// GUI thread; the canvas image is the caller's.
#pragma once

#include <QColor>

#include "filter/MaskPaintTarget.h"

namespace pigmora {

class KVImageBuffer;

// Clears the target's image to transparent, then lays the mask over it where the two overlap.
// Without a mask (or a mask that is not one 8-bit channel) the image is only cleared.
void RenderMaskOverlay(const MaskPaintTarget& canvas, const KVImageBuffer* mask,
                       const QColor& colour);

}  // namespace pigmora
