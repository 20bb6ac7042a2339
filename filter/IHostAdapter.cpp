/*
 * Gives adapters a default way to show an image: convert it in place through their own override,
 * then reorder its bytes for display if a destination was passed.
 */
#include "filter/IHostAdapter.h"

namespace pigmora {

IHostAdapter::~IHostAdapter() = default;

void IHostAdapter::ColorCorrectForDisplay(KVImageBuffer& image, const IntPoint& origin,
                                          unsigned char* destination) {
    (void)origin;
    ColorCorrectForDisplay(image);
    if (destination)
        PackDisplayPixels(image, destination);
}

void PackDisplayPixels(const KVImageBuffer& image, unsigned char* destination) {
    const int width = image.rect.Width(), height = image.rect.Height();
    // Unsuitable images leave destination exactly as the caller filled it.
    if (!image.data || image.bytesPerChannel != 1 || image.channels < 3 || width <= 0)
        return;
    for (int y = 0; y < height; ++y) {
        // Source rows step by rowBytes and may be padded; destination rows are packed, so a width
        // of 5 takes 20 bytes.
        const unsigned char* p = image.data + std::ptrdiff_t(y) * image.rowBytes;
        unsigned char* t = destination + std::ptrdiff_t(y) * width * 4;
        for (int x = 0; x < width; ++x, p += image.pixelBytes, t += 4) {
            t[0] = p[2];
            t[1] = p[1];
            t[2] = p[0];
            t[3] = image.channels > 3 ? p[3] : 255;
        }
    }
}

ProgressAbortDelegate::~ProgressAbortDelegate() = default;

}  // namespace pigmora
