/*
 * Decodes a photo through Qt and copies it into the program's own RGB image. The 16-bit loader
 * calls the 8-bit one and widens its result, so a channel takes at most 256 different values at
 * either depth. A file that Qt cannot read ends both loaders with an exception.
 */
#include "bench/BenchPhoto.h"

#include <QImage>
#include <stdexcept>

#include "image/ImageImpl.h"

namespace pigmora::bench {

std::shared_ptr<Image<unsigned char>> LoadPhoto8(const std::string& path) {
    QImage q(QString::fromStdString(path));
    if (q.isNull())
        throw std::runtime_error("cannot read " + path);
    q = q.convertToFormat(QImage::Format_RGB888);
    auto image = std::make_shared<Image<unsigned char>>(PixelFormat::RGB(),
                                                        Rect(0, 0, q.width(), q.height()));
    // Copied row by row because QImage pads its lines to four bytes.
    for (int y = 0; y < q.height(); ++y) {
        std::copy_n(q.constScanLine(y), q.width() * 3, image->PixelPointer(0, y));
    }
    return image;
}

std::shared_ptr<Image<unsigned short>> LoadPhoto16(const std::string& path) {
    auto narrow = LoadPhoto8(path);
    auto image = std::make_shared<Image<unsigned short>>(PixelFormat::RGB(), narrow->GetRect());
    const Rect& r = narrow->GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        const unsigned char* s = narrow->PixelPointer(0, y);
        unsigned short* d = image->PixelPointer(0, y);
        // Scales with rounding: 255 gives 32768, 128 gives 16448.
        for (int i = 0; i < r.Width() * 3; ++i)
            d[i] = (unsigned short)((s[i] * 32768 + 127) / 255);
    }
    return image;
}

}  // namespace pigmora::bench
