#include "imageio/ImageDecoder.h"

#include "imageio/ImageIOException.h"
#include "imageio/JpegCodec.h"
#include "imageio/TiffCodec.h"

namespace pigmora {

ImageDecoder::~ImageDecoder() = default;

void ThrowIfTooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels) {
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
