/*
 * Converts engine pixel buffers to 8-bit QImages, and reads the host's current image as a
 * display-ready preview. ReadDisplayImage is the full path: it fits the size, reads the scaled
 * pixels, converts them and lets the host correct the colours. Each failure on the way ends in a
 * null image, so callers test isNull() rather than catch exceptions.
 */
#include "ui/preview/DisplayImage.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "filter/IHostAdapter.h"
#include "image/Image.h"

namespace pigmora {

namespace {

template <typename T>
int To8Bit(T v) {
    // Bytes pass unchanged. For wider values 16384 rounds to nearest: 16384 gives 128 and 32768
    // gives 255. A value above 32768, such as 65535, would come to 510 and is capped at 255.
    if constexpr (sizeof(T) == 1)
        return v;
    else
        return std::min(255, (int(v) * 255 + 16384) >> 15);
}

template <typename T>
QImage Convert(const KVImageBuffer& buffer, const PixelFormat& format) {
    const int w = buffer.rect.Width(), h = buffer.rect.Height();
    const int colors = buffer.channels >= 3 ? 3 : 1;
    const bool alpha = buffer.channels == 2 || buffer.channels == 4;
    // Alpha sits at one end of the pixel. With four channels and alpha first, alphaIndex is 0 and
    // the colours start at 1; with alpha last they are 3 and 0. Without alpha the index of -1 is
    // not used.
    const int alphaIndex = alpha ? (format.alphaLast ? buffer.channels - 1 : 0) : -1;
    const int colorOffset = alpha && !format.alphaLast ? 1 : 0;
    QImage image(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull())
        return image;
    for (int y = 0; y < h; ++y) {
        // Rows are found through rowBytes because they may be padded; the ptrdiff_t keeps the
        // product from overflowing int on large buffers.
        const T* in = reinterpret_cast<const T*>(buffer.data + std::ptrdiff_t(y) * buffer.rowBytes);
        // scanLine is asked for each row, since QImage pads rows to 4 bytes and RGB888 rows do not
        // simply follow each other.
        uchar* out = image.scanLine(y);
        for (int x = 0; x < w; ++x, in += buffer.channels) {
            // A grey buffer repeats its one value in all three colour channels.
            for (int c = 0; c < 3; ++c)
                *out++ = uchar(To8Bit(in[colorOffset + (colors == 3 ? c : 0)]));
            if (alpha)
                *out++ = uchar(To8Bit(in[alphaIndex]));
        }
    }
    return image;
}

}  // namespace

QImage DisplayImageFromBuffer(const KVImageBuffer& buffer, const PixelFormat& format) {
    if (!buffer.data || buffer.rect.IsEmpty() || buffer.channels < 1 || buffer.channels > 4)
        return QImage();
    if (buffer.bytesPerChannel == 1)
        return Convert<unsigned char>(buffer, format);
    if (buffer.bytesPerChannel == 2)
        return Convert<unsigned short>(buffer, format);
    return QImage();
}

// The factor is capped at 1, so small images keep their size. With maxSide 1000, 4000 x 3000
// becomes 1000 x 750, and 4000 x 1 becomes 1000 x 1 because a side never rounds down to 0.
QSize FittedSize(int width, int height, int maxSide) {
    if (width <= 0 || height <= 0)
        return QSize(1, 1);
    const double s = std::min(1.0, double(maxSide) / double(std::max(width, height)));
    return QSize(std::max(1, int(std::lround(width * s))),
                 std::max(1, int(std::lround(height * s))));
}

void ColorCorrectForDisplay(IHostAdapter* host, QImage& image) {
    if (!host || image.isNull())
        return;
    // The buffer lies over the image's own bytes, so the host's correction changes the image in
    // place. The channel count follows the two formats Convert makes: RGBA8888 or RGB888.
    KVImageBuffer view(image.bits(), int(image.bytesPerLine()), 1, image.hasAlphaChannel() ? 4 : 3,
                       Rect(0, 0, image.width(), image.height()));
    host->ColorCorrectForDisplay(view);
}

QImage ReadDisplayImage(IHostAdapter* host, int maxSide) {
    if (!host)
        return QImage();
    const Rect imageRect = host->GetImageRect();
    if (imageRect.IsEmpty())
        return QImage();
    const PixelFormat format = host->GetPixelFormat(nullptr);
    const QSize size = FittedSize(imageRect.Width(), imageRect.Height(), maxSide);
    // Allocation and host errors inside the block become a null image.
    try {
        // Read at the image's own depth: not every host reduces 16-bit pixels while scaling.
        KVImageBuffer buffer(Rect(0, 0, size.width(), size.height()), host->GetBytesPerChannel(),
                             format.totalChannels);
        if (!host->ReadScaledInputPixels(buffer, IntPoint(size.width(), size.height())).IsSuccess())
            return QImage();
        QImage image = DisplayImageFromBuffer(buffer, format);
        ColorCorrectForDisplay(host, image);
        return image;
    } catch (...) {
        return QImage();
    }
}

}  // namespace pigmora
