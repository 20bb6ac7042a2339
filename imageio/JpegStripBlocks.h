// The quantised blocks of a strip handed straight between libjpeg's transform and our arrays.
//
// A large image is compressed and decompressed in strips over the threads, each by a libjpeg
// codec of its own that must see exactly the whole image's blocks. Passing them through the
// strip codec's Huffman coder and back is lossless but costs as much again as the transform;
// these hooks put libjpeg's own entropy coder aside and move the blocks in place of its codes.
// The colour conversion, sampling and transform stay libjpeg's, so the pixels and blocks are
// the ones a codec fed through its Huffman coder gives.
//
// Each hook is set on a codec between its start and its first row, and is good for one
// baseline scan with all components (as libjpeg writes by default and as the strip files are).
#pragma once

#include <cstdio>

#include <jpeglib.h>

namespace pigmora {

// Where a strip's blocks are: for each component of the codec (by component index), the row
// pointers of its block rows from the strip's first one, and how many of them there are.
struct JpegStripBlocks {
    JBLOCKROW* rows[MAX_COMPONENTS] = {};
    JDIMENSION rowCount[MAX_COMPONENTS] = {};
    // The MCUs moved so far, in scan order; the hook's own count.
    JDIMENSION mcu = 0;
};

// After jpeg_start_compress: each MCU's blocks go into `into` instead of to the Huffman coder,
// which writes no scan data. `into` must outlive the compression. Throws nothing; a block
// outside `into` is a libjpeg error on the codec.
void DivertCompressedBlocks(jpeg_compress_struct& info, JpegStripBlocks& into);

// After jpeg_write_coefficients: the compressor writes the file's headers and no scan data, so
// that a decompressor reads the frame, tables and scan it describes.
void WriteHeadersOnly(jpeg_compress_struct& info);

// After jpeg_start_decompress on such a file: each MCU the decompressor asks for is taken from
// `from` instead of from the Huffman decoder. `from` must outlive the decompression.
void SupplyDecompressedBlocks(jpeg_decompress_struct& info, JpegStripBlocks& from);

}  // namespace pigmora
