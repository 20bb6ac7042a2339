// The Huffman decoding of a baseline JPEG's one scan over the threads.
//
// A scan with restart markers comes in intervals that each start on a byte of their own with
// no DC predictions: they are decoded side by side. Without them, the data can only be walked
// from their first bit, so they are cut into chunks, and a decoder starts in each at the
// chunk's first bit as if an MCU began there. Huffman codes fall back into step with the true
// stream after a few codes, so each decoder soon walks the true MCUs; it notes where each MCU
// it decodes begins. The decoder of the chunk before goes on past its chunk's end until it
// reaches an MCU start that a later decoder noted: from there on the two walk the same stream,
// and the counts and DC sums noted on the way give each chunk's first true MCU, its place in
// the image and the DC predictions there. A second walk over the threads then decodes each
// chunk from that MCU into the image's coefficient arrays, and must end exactly where the next
// chunk's walk begins: the coefficients are those that libjpeg's own decoding of the file
// gives.
//
// Anything this decoder does not decode as libjpeg would without a warning (progressive or
// arithmetic coding, a damaged code, data that end early or leave bytes unused, restart
// markers out of order, another marker than the end of the image after the scan, a scan that
// never falls into step) is declined, and libjpeg decodes the file as before.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "platform/LargeBuffer.h"

namespace pigmora {

// The quantised coefficients of every component, in whole MCUs (the rows and columns of
// blocks beyond the component's own, that the scan also codes, included).
struct JpegCoefficients {
    struct Plane {
        JBLOCK* blocks = nullptr;
        int columns = 0;  // blocks a row
        int rows = 0;
        JBLOCKROW Row(int r) const { return blocks + std::size_t(r) * std::size_t(columns); }
    };
    std::vector<Plane> planes;  // in the order of info.comp_info
    LargeBuffer storage;
};

// The bytes the decoder may write after the data it is given.
constexpr std::size_t kJpegEntropyPadding = 4096;

// Decodes the scan that jpeg_read_header stopped at: `data` holds `size` bytes of the file
// from the first byte after the scan's header on, up to the end of the file or at least to
// the first marker after the scan, with kJpegEntropyPadding bytes more to write to (they are
// unstuffed in place: the caller's scratch). True with `out` filled, false where libjpeg must
// decode the file. chunkBytes, the size of the chunks, is for tests; 0 chooses by the data and
// the threads. Throws std::bad_alloc.
bool DecodeJpegEntropy(const jpeg_decompress_struct& info, unsigned char* data, std::size_t size,
                       JpegCoefficients& out, std::size_t chunkBytes = 0);

}  // namespace pigmora
