// The Huffman coding of a baseline JPEG's coefficients, in strips of MCU rows over the threads.
//
// A compressor set up for jpeg_write_coefficients with one sequential Huffman scan of all its
// components (libjpeg's defaults: the tables as set, not optimised; no restart markers; 8-bit
// samples) writes entropy-coded data that the coefficients and the tables alone decide. Each
// strip is coded on a thread of ParallelFor, its DC predictions starting from the last block of
// each component in the MCU row above; the strips' bits are then shifted to their place in the
// stream and stuffed, again on the threads. WriteJpegEntropyCode lets the compressor write its
// own headers, stops it where its entropy coding would begin, and writes the strips and the end
// marker through the compressor's destination: the file has the bytes jpeg_finish_compress
// would have written.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace pigmora {

class JpegEntropyCode;

// The entropy code of the compressor's coefficients: rows[c][r] is block row r of component c
// (info.comp_info[c].height_in_blocks rows of width_in_blocks blocks, as the compressor has
// them after jpeg_write_coefficients). stripMcuRows MCU rows make a strip (at least 1).
// Reads only; throws std::bad_alloc.
JpegEntropyCode CodeJpegEntropy(const jpeg_compress_struct& info,
                                const std::vector<JBLOCKARRAY>& rows, int stripMcuRows = 4);

// Finishes the compression of a coded compressor as jpeg_finish_compress does, with its
// error manager: a failure of the destination exits through it, as from libjpeg. Call it where
// jpeg_finish_compress would be called, with code.Coded().
void WriteJpegEntropyCode(jpeg_compress_struct& info, JpegEntropyCode& code);

// Where the compressor is stopped after its headers.
struct JpegEntropyStop {
    jpeg_progress_mgr pub;
    std::jmp_buf jump;
};

class JpegEntropyCode {
public:
    // False where the compressor's settings or coefficients are not ones this coder writes
    // (optimised tables, progressive or arithmetic coding, restarts, a coefficient outside the
    // baseline range): jpeg_finish_compress then writes the file as it would anyway.
    bool Coded() const { return coded_; }
    // The bytes of the entropy-coded data, stuffed and padded.
    std::size_t Size() const;

private:
    friend JpegEntropyCode CodeJpegEntropy(const jpeg_compress_struct&,
                                           const std::vector<JBLOCKARRAY>&, int);
    friend void WriteJpegEntropyCode(jpeg_compress_struct&, JpegEntropyCode&);

    bool coded_ = false;
    std::vector<std::vector<unsigned char>> strips_;
    // Lives here, with the caller, so that no frame that an error exit of libjpeg jumps over
    // owns anything.
    JpegEntropyStop stop_{};
};

}  // namespace pigmora
