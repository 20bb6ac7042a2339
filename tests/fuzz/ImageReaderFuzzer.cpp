// libFuzzer target for the image file reader: the codec layer's decoders over arbitrary bytes
// (frame, metadata blocks, pixels), the EXIF orientation entry of any APP1 payload, and the
// XMP read of every input that decodes. Frames beyond 4 megapixels are refused, so that a
// header alone cannot ask for more memory than the fuzzer allows.
#include <cstddef>
#include <cstdint>
#include <new>

#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include "image/KVImageBuffer.h"
#include "imageio/ByteSource.h"
#include "imageio/ExifBlock.h"
#include "imageio/ImageDecoder.h"
#include "imageio/ImageIOException.h"
#include "imageio/ImageMetadata.h"

namespace {

constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 22;

void ReadMetadata(const std::uint8_t* data, std::size_t size, const pigmora::ImageFrame& frame) {
    const char* suffix = frame.container == pigmora::ImageFrame::Container::Jpeg ? "jpg" : "tif";
    const QString path =
        QDir::tempPath() + QStringLiteral("/pigmora-fuzz-%1.%2").arg(getpid()).arg(suffix);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    pigmora::ImageMetadata xmp;
    xmp.ReadFromFile(path);
    xmp.Serialize();
    QFile::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> payload(data, data + size);
    pigmora::ExifBlock::Orientation(payload);
    pigmora::ExifBlock::SetOrientation(payload, 1);

    pigmora::MemoryByteSource source(data, size);
    try {
        auto decoder = pigmora::OpenImageDecoder(source, kMaxPixels);
        const pigmora::ImageFrame& frame = decoder->Frame();
        for (const pigmora::ImageBlock& block : frame.blocks) {
            if (pigmora::ExifBlock::IsExif(block.bytes))
                pigmora::ExifBlock::Orientation(block.bytes);
        }
        pigmora::KVImageBuffer image(pigmora::Rect(0, 0, frame.width, frame.height),
                                     frame.pixelFormat.bitsPerPixel / 24, 3);
        decoder->ReadPixels(image);
        ReadMetadata(data, size, frame);
    } catch (const pigmora::ImageIOException&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
