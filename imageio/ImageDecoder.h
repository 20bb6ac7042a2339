// The codec layer's reading side: a decoder over the bytes of a JPEG or TIFF file that first
// reports the file's first frame (size, resolution, pixel format, TIFF compression, ICC
// profile, metadata blocks) and then decodes its pixels.
//
// Failures are ImageIOException with the reader's kinds: 3 for a damaged or unrecognised file,
// 4 for anything but 3-channel RGB, 5 for a depth other than 8 or 16 bits per channel, 6 for a
// TIFF compression this build cannot decode; std::bad_alloc when memory runs out. A frame
// above the pixel limit is refused from its header alone, with a message naming its size and
// the limit. Decoders never print: the libraries' messages go to handlers of our own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/KVImageBuffer.h"
#include "imageio/ByteSource.h"
#include "imageio/FilePixelFormat.h"

namespace pigmora {

// A metadata block to carry into a file of the same container: for JPEG an APPn or COM
// marker (id = marker code, bytes = payload); for TIFF a tag (id = tag number, type = TIFF
// data type, count = value count, bytes = values in native byte order).
struct ImageBlock {
    int id = 0;
    int type = 0;
    std::uint32_t count = 0;
    std::vector<unsigned char> bytes;
};

struct ImageFrame {
    enum class Container { Jpeg, Tiff };
    Container container = Container::Jpeg;
    int width = 0;
    int height = 0;
    double resolutionX = 72.0;  // dots per inch
    double resolutionY = 72.0;
    FilePixelFormat pixelFormat;
    int tiffCompression = 0;                // tag 259; 0 when the file has none
    std::vector<unsigned char> iccProfile;  // empty: no profile, or one that could not be read
    std::vector<ImageBlock> blocks;         // except the ICC profile and the JFIF header
};

class ImageDecoder {
public:
    virtual ~ImageDecoder();
    virtual const ImageFrame& Frame() const = 0;
    // Fills image (rect 0, 0, width, height; 3 or more channels of the frame's depth) with
    // the file's samples, red first; 16-bit samples become floor((v * 32768 + 32768) / 65535).
    virtual void ReadPixels(KVImageBuffer& image) = 0;
};

// A fresh buffer's pages are cleared by the kernel at their first write, which a decoder that
// fills rows from one thread would pay alone. A decoder calls Reach(end) before it writes rows
// below `end`: the rows from there on are first written a byte a page over the threads, a band
// of at most 64 MB at a time, so the memory taken follows the rows that the file's data reach
// and never runs ahead of them by more than one band. Small buffers are left alone.
class PixelRowPreparer {
public:
    explicit PixelRowPreparer(const KVImageBuffer& image);
    void Reach(int end);

private:
    const KVImageBuffer& image_;
    int ready_ = 0;
    int band_ = 0;  // rows; 0: nothing to do
};

// The most pixels a photo may have: what 3 GiB hold at 16 bits per channel. Rendering needs
// several buffers of the photo's size, so a larger one could not be painted anyway.
constexpr std::uint64_t kMaxPhotoPixels = (std::uint64_t(3) << 30) / 6;

// Picks the codec by the bytes' signature and reads the frame. Frames of more than maxPixels
// are refused (ThrowIfTooLarge) before any pixel memory is taken. The source must outlive
// the decoder.
std::unique_ptr<ImageDecoder> OpenImageDecoder(ByteSource& source,
                                               std::uint64_t maxPixels = kMaxPhotoPixels);

// The decoders' size check: an ImageIOException that names the size and the limit.
void ThrowIfTooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels);

}  // namespace pigmora
