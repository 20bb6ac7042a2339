/*
 * Picks a JPEG or TIFF decoder from the first bytes of a source, and gives decoders a size check
 * and a way to touch the pages of a large buffer in parallel. PixelRowPreparer keeps a reference
 * to the image, which must outlive it, and ready_ marks the rows already prepared. Reach has to
 * run before the rows are decoded, because it writes zeros into them.
 */
#include "imageio/ImageDecoder.h"

#include <algorithm>

#include "image/ParallelFor.h"

#include "imageio/ImageIOException.h"
#include "imageio/JpegCodec.h"
#include "imageio/TiffCodec.h"

namespace pigmora {

ImageDecoder::~ImageDecoder() = default;

namespace {
constexpr std::size_t kPage = 4096;
constexpr std::size_t kBandBytes = std::size_t(64) << 20;
}  // namespace

PixelRowPreparer::PixelRowPreparer(const KVImageBuffer& image) : image_(image) {
    const std::size_t rowBytes = std::size_t(std::max(image.rowBytes, 0));
    const int height = std::max(image.rect.Height(), 0);
    // Buffers under 4 MiB keep band_ at 0, which turns Reach off. At 48000 bytes a row a band is
    // 67108864 / 48000 = 1398 rows; a row longer than the band size still gives 1.
    if (image.data && rowBytes > 0 && rowBytes * std::size_t(height) >= 1024 * kPage)
        band_ = int(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, std::size_t(height)));
}

void PixelRowPreparer::Reach(int end) {
    const int height = image_.rect.Height();
    end = std::min(end, height);
    while (band_ > 0 && ready_ < end) {
        const int last = std::min(ready_ + band_, height);
        const std::size_t from = std::size_t(ready_) * std::size_t(image_.rowBytes);
        const std::size_t to = std::size_t(last) * std::size_t(image_.rowBytes);
        // Rounding up skips a page that begins in an earlier band, where decoded samples may
        // already stand. For bytes 10000 to 20000 the pages are 3 and 4, starting at 12288 and
        // 16384.
        const int firstPage = int((from + kPage - 1) / kPage);
        const int pages = int((to + kPage - 1) / kPage) - firstPage;
        ParallelForRange(0, pages, 512, nullptr, [&](int first, int stop) {
            for (int page = first; page < stop; ++page)
                image_.data[(std::size_t(firstPage) + std::size_t(page)) * kPage] = 0;
        });
        ready_ = last;
    }
}

void ThrowIfTooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels) {
    // A limit of 0 means no limit, and a frame of exactly maxPixels passes.
    if (maxPixels == 0 || width * height <= maxPixels)
        return;
    throw ImageIOException(
        ImageIOText("The image is too large: %1 x %2 pixels is more than the limit of %3 "
                    "megapixels.")
            .arg(width)
            .arg(height)
            .arg(maxPixels / 1000000));
}

std::unique_ptr<ImageDecoder> OpenImageDecoder(ByteSource& source, std::uint64_t maxPixels) {
    unsigned char head[4] = {};
    const std::size_t size = source.ReadAt(0, head, sizeof head);
    // The content decides, not the name: a TIFF named .jpg still opens.
    if (IsJpegSignature(head, size))
        return OpenJpegDecoder(source, maxPixels);
    if (IsTiffSignature(head, size))
        return OpenTiffDecoder(source, maxPixels);
    throw ImageIOException(ImageIOException::Corrupt);
}

}  // namespace pigmora
