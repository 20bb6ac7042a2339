// Pixels of the render engine turned into images the widgets can draw: 8- or 16-bit buffers
// of one (grey), three (RGB) or four (RGB and alpha) channels, 16-bit values (0..32768)
// reduced as (v * 255 + 16384) >> 15. GUI thread.
#pragma once

#include <QImage>

#include "image/KVImageBuffer.h"
#include "image/PixelFormat.h"

namespace pigmora {

class IHostAdapter;

// A deep copy; null for a layout it cannot show.
QImage DisplayImageFromBuffer(const KVImageBuffer& buffer, const PixelFormat& format);
// The host's display correction applied to an image made by DisplayImageFromBuffer.
void ColorCorrectForDisplay(IHostAdapter* host, QImage& image);
// The host adapter's current image scaled to fit maxSide on its longer side (never enlarged)
// and colour corrected for the display; null without an image or when it cannot be read.
QImage ReadDisplayImage(IHostAdapter* host, int maxSide);
// The size of a width x height image fitted into maxSide, at least 1 x 1.
QSize FittedSize(int width, int height, int maxSide);

}  // namespace pigmora
