/*
 * Lays a request's parameters over the filter's defaults, runs the final render on the whole
 * picture and hands back the painting or a worded error. PaintImage wraps PaintBuffer for QImage
 * callers: it copies the photo into an 8-bit buffer, paints, and turns the result back with
 * ToQImage. InputAtDepth stands at both ends, bringing the photo to the render's depth and the
 * painting back to 8 bits. The parameter map is built anew in each call, so no value carries over
 * from one painting to the next.
 */
#include "tools/paint/PaintFile.h"

#include <cstring>
#include <new>

#include "filter/FilterFactory.h"
#include "image/ParallelFor.h"
#include "render/FinalRender.h"
#include "render/Pigmora.h"
#include "render/RenderContext.h"

namespace pigmora {

namespace {

// Maps 0..255 onto 0..32768, rounded to the nearest step: 255 gives 32768 and 128 gives 16448,
// which Narrow turns back into 128.
unsigned short Widen(unsigned char v) {
    return static_cast<unsigned short>((v * 32768 + 127) / 255);
}
// The 16384 is half of 1 << 15, so the shift rounds instead of cutting off. Samples must stay
// within 0..32768: 32768 gives 255, but 32833 would come to 256 and wrap to 0 in the cast.
unsigned char Narrow(unsigned short v) {
    return static_cast<unsigned char>((v * 255 + 16384) >> 15);
}

// The buffer at another depth, converted in bands of rows over the threads: on the command's
// one thread it would hold up the whole command. A copy at the same depth.
std::shared_ptr<KVImageBuffer> AtDepth(const KVImageBuffer& source, int bytes) {
    auto buffer = std::make_shared<KVImageBuffer>(source.rect, bytes, 3);
    const int samples = source.rect.Width() * 3;
    ParallelForRows(source.rect, 64, nullptr, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const unsigned char* s = source.PixelAddress(source.rect.x0, y);
            unsigned char* d = buffer->PixelAddress(source.rect.x0, y);
            // Rows are copied singly because the two buffers need not have the same row length in
            // bytes.
            if (source.bytesPerChannel == bytes) {
                std::memcpy(d, s, std::size_t(samples) * bytes);
                continue;
            }
            for (int i = 0; i < samples; ++i) {
                if (bytes == 2) {
                    const unsigned short v = Widen(s[i]);
                    std::memcpy(d + 2 * i, &v, 2);
                } else {
                    unsigned short v;
                    std::memcpy(&v, s + 2 * i, 2);
                    d[i] = Narrow(v);
                }
            }
        }
    });
    return buffer;
}

// The photo as the render's input: its own pixels where they already have the depth and
// layout (the render only reads its input), else a converted copy.
std::shared_ptr<KVImageBuffer> InputAtDepth(const KVImageBuffer& photo, int bytes) {
    if (photo.bytesPerChannel != bytes || photo.channels != 3 || !photo.data)
        return AtDepth(photo, bytes);
    // The new buffer object is laid over the photo's own data with its row length, so writing to
    // the result would change the photo.
    return std::make_shared<KVImageBuffer>(photo.data, photo.rowBytes, photo.bytesPerChannel,
                                           photo.channels, photo.rect);
}

std::shared_ptr<Filter> MakeFilter() {
    InstallPigmoraFilterMaker();
    return CreateFilter(0);
}

}  // namespace

ParameterMap DefaultParameters() {
    ParameterMap parameters;
    // Without a filter the map comes back empty.
    if (const std::shared_ptr<Filter> filter = MakeFilter())
        filter->ResetParameters(parameters);
    return parameters;
}

std::shared_ptr<KVImageBuffer> PaintBuffer(const KVImageBuffer& photo, const PaintRequest& request,
                                           QString& error) {
    std::shared_ptr<Filter> filter = MakeFilter();
    if (!filter) {
        error = QStringLiteral("no filter");
        return nullptr;
    }
    ParameterMap parameters;
    // Later inserts replace earlier ones, so the order sets the rank: a FiMO in the overrides
    // beats the request's medium, which beats the setting's.
    filter->ResetParameters(parameters);
    for (auto it = request.setting.cbegin(); it != request.setting.cend(); ++it)
        parameters.insert(it.key(), it.value());
    if (request.medium != 0)
        parameters.insert("FiMO"_key, request.medium);
    for (auto it = request.overrides.cbegin(); it != request.overrides.cend(); ++it)
        parameters.insert(it.key(), it.value());
    const int bytes = request.bytesPerChannel;
    std::shared_ptr<KVImageBuffer> output;
    // Starts as OutOfMemory so that a std::bad_alloc, whose handler is empty, leads to the memory
    // message below.
    KVResult result = KVResult::OutOfMemory;
    try {
        auto input = InputAtDepth(photo, bytes);
        output = std::make_shared<KVImageBuffer>(input->rect, bytes, 3);
        RenderContext context(nullptr, nullptr, filter, 1.0, true, parameters, PixelFormat::RGB(),
                              input->rect, input->rect, input->rect, kPurposeFinal, input, output,
                              nullptr, nullptr);
        result = RenderFinalImage(context);
    } catch (const std::bad_alloc&) {
    }
    if (!result.IsSuccess()) {
        // Said in words: a user cannot look the render's result codes up.
        if (result.Code() == KVResult::OutOfMemory)
            error = QStringLiteral(
                        "not enough memory to paint %1 x %2 pixels at %3 bits per "
                        "channel")
                        .arg(photo.rect.Width())
                        .arg(photo.rect.Height())
                        .arg(8 * bytes);
        else if (result.Code() == KVResult::Cancelled)
            error = QStringLiteral("the render was stopped");
        else
            error = QStringLiteral("the render failed");
        return nullptr;
    }
    return output;
}

QImage ToQImage(const KVImageBuffer& buffer) {
    const auto bytes8 = InputAtDepth(buffer, 1);
    QImage q(buffer.rect.Width(), buffer.rect.Height(), QImage::Format_RGB888);
    // QImage pads each line to a multiple of four bytes, so rows are copied one by one and without
    // the padding: 5 pixels fill 15 of 16 bytes.
    for (int y = 0; y < q.height(); ++y)
        std::memcpy(q.scanLine(y), bytes8->PixelAddress(buffer.rect.x0, buffer.rect.y0 + y),
                    std::size_t(q.width()) * 3);
    return q;
}

QImage PaintImage(const QImage& photo, const PaintRequest& request, QString& error) {
    const QImage q = photo.convertToFormat(QImage::Format_RGB888);
    KVImageBuffer buffer(Rect(0, 0, q.width(), q.height()), 1, 3);
    for (int y = 0; y < q.height(); ++y)
        std::memcpy(buffer.PixelAddress(0, y), q.constScanLine(y), std::size_t(q.width()) * 3);
    const auto painting = PaintBuffer(buffer, request, error);
    return painting ? ToQImage(*painting) : QImage();
}

}  // namespace pigmora
