#include "tools/paint/PaintFile.h"

#include <cstring>

#include "filter/FilterFactory.h"
#include "image/KVImageBuffer.h"
#include "render/FinalRender.h"
#include "render/Pigmora.h"
#include "render/RenderContext.h"

namespace pigmora {

namespace {

std::shared_ptr<KVImageBuffer> ToBuffer(const QImage& photo, int bytes) {
    const QImage q = photo.convertToFormat(QImage::Format_RGB888);
    const Rect r(0, 0, q.width(), q.height());
    auto buffer = std::make_shared<KVImageBuffer>(r, bytes, 3);
    for (int y = 0; y < q.height(); ++y) {
        const unsigned char* s = q.constScanLine(y);
        unsigned char* d = buffer->PixelAddress(0, y);
        for (int i = 0; i < q.width() * 3; ++i) {
            if (bytes == 1) {
                d[i] = s[i];
            } else {
                const auto v = static_cast<unsigned short>((s[i] * 32768 + 127) / 255);
                std::memcpy(d + 2 * i, &v, 2);
            }
        }
    }
    return buffer;
}

QImage FromBuffer(const KVImageBuffer& buffer, int bytes) {
    QImage q(buffer.rect.Width(), buffer.rect.Height(), QImage::Format_RGB888);
    for (int y = 0; y < q.height(); ++y) {
        const unsigned char* s = buffer.PixelAddress(buffer.rect.x0, buffer.rect.y0 + y);
        unsigned char* d = q.scanLine(y);
        for (int i = 0; i < q.width() * 3; ++i) {
            if (bytes == 1) {
                d[i] = s[i];
            } else {
                unsigned short v;
                std::memcpy(&v, s + 2 * i, 2);
                d[i] = static_cast<unsigned char>((v * 255 + 16384) >> 15);
            }
        }
    }
    return q;
}

}  // namespace

QImage PaintImage(const QImage& photo, const PaintRequest& request, QString& error) {
    InstallPigmoraFilterMaker();
    std::shared_ptr<Filter> filter = CreateFilter(0);
    if (!filter) {
        error = QStringLiteral("no filter");
        return QImage();
    }
    ParameterMap parameters;
    filter->ResetParameters(parameters);
    parameters.insert("FiMO"_key, request.medium);
    for (auto it = request.overrides.cbegin(); it != request.overrides.cend(); ++it)
        parameters.insert(it.key(), it.value());
    const int bytes = request.bytesPerChannel;
    auto input = ToBuffer(photo, bytes);
    auto output = std::make_shared<KVImageBuffer>(input->rect, bytes, 3);
    RenderContext context(nullptr, nullptr, filter, 1.0, true, parameters, PixelFormat::RGB(),
                          input->rect, input->rect, input->rect, kPurposeFinal, input, output,
                          nullptr, nullptr);
    const KVResult result = RenderFinalImage(context);
    if (!result.IsSuccess()) {
        error = QStringLiteral("render failed with %1").arg(result.Code());
        return QImage();
    }
    return FromBuffer(*output, bytes);
}

}  // namespace pigmora
