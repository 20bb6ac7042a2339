#include "imageio/ImageDecoder.h"

#include "imageio/ImageIOException.h"
#include "imageio/JpegCodec.h"
#include "imageio/TiffCodec.h"

namespace pigmora {

ImageDecoder::~ImageDecoder() = default;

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
