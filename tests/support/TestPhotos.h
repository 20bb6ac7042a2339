// Test photographs as the render code takes them: a KVImageBuffer of 8-bit or 16-bit
// (0..32768) RGB, optionally scaled down so that renders stay fast.
#pragma once

#include <QImage>
#include <QString>
#include <cstring>
#include <memory>

#include "image/KVImageBuffer.h"

namespace pigmora::test {

// ../shared/testdata/photos/<name>, scaled to `width` pixels wide when width > 0; null when
// the photo cannot be read.
inline std::shared_ptr<KVImageBuffer> LoadPhotoBuffer(const QString& name, int bytesPerChannel,
                                                      int width = 0) {
    QImage q(QString(PIGMORA_TESTDATA_DIR) + "/photos/" + name);
    if (q.isNull())
        return nullptr;
    if (width > 0)
        q = q.scaledToWidth(width, Qt::SmoothTransformation);
    q = q.convertToFormat(QImage::Format_RGB888);
    const Rect r(0, 0, q.width(), q.height());
    auto buffer = std::make_shared<KVImageBuffer>(r, bytesPerChannel, 3);
    for (int y = 0; y < q.height(); ++y) {
        const unsigned char* s = q.constScanLine(y);
        unsigned char* d = buffer->PixelAddress(0, y);
        for (int i = 0; i < q.width() * 3; ++i) {
            if (bytesPerChannel == 1) {
                d[i] = s[i];
            } else {
                const auto v = static_cast<unsigned short>((s[i] * 32768 + 127) / 255);
                std::memcpy(d + 2 * i, &v, 2);
            }
        }
    }
    return buffer;
}

inline bool SameBytes(const KVImageBuffer& a, const KVImageBuffer& b) {
    if (!(a.rect == b.rect) || a.pixelBytes != b.pixelBytes)
        return false;
    for (int y = a.rect.y0; y < a.rect.y1; ++y) {
        if (std::memcmp(a.PixelAddress(a.rect.x0, y), b.PixelAddress(b.rect.x0, y),
                        std::size_t(a.rect.Width()) * std::size_t(a.pixelBytes)) != 0)
            return false;
    }
    return true;
}

}  // namespace pigmora::test
