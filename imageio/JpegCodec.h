// JPEG over libjpeg-turbo: the decoder of ImageDecoder.h and the encoder of ImageEncoder.h.
// The frame's blocks are the APP1..APP15 and COM markers except the ICC chunks (reported as
// the profile), the XMP packets (rewritten by the XMP step of a save) and Adobe's colour
// transform marker (which describes the old encoding, not ours).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imageio/ImageDecoder.h"

namespace pigmora {

bool IsJpegSignature(const unsigned char* bytes, std::size_t size);
std::unique_ptr<ImageDecoder> OpenJpegDecoder(ByteSource& source, std::uint64_t maxPixels);

// A warning of libjpeg, as its text reads (libtiff passes on only the text), weighed as this
// reader weighs it in a JPEG file: the damage it refuses the file for (lostData), or bytes that
// the end-of-image marker follows (bytesBeforeEnd), which are padding only where they are
// zeros. Neither: harmless.
struct JpegWarning {
    bool lostData = false;
    unsigned int bytesBeforeEnd = 0;
};
JpegWarning ClassifyJpegWarning(const char* text);

}  // namespace pigmora
