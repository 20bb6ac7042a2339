// TIFF over libtiff: the decoder of ImageDecoder.h and the encoder of ImageEncoder.h. The
// frame's blocks are the descriptive text tags, the IPTC and the Photoshop resource blocks;
// the ICC profile is reported apart and the XMP packet is left to the XMP step of a save.
// Strips and tiles, contiguous and separate planes, and every compression this build of
// libtiff decodes are read.
#pragma once

#include <cstddef>
#include <memory>

#include "imageio/ImageDecoder.h"

namespace pigmora {

bool IsTiffSignature(const unsigned char* bytes, std::size_t size);
std::unique_ptr<ImageDecoder> OpenTiffDecoder(ByteSource& source, std::uint64_t maxPixels);

}  // namespace pigmora
