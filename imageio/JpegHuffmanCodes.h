// The zigzag order and the canonical Huffman codes of a JPEG table, as the coder and the decoder
// both derive them from its counts of codes per length: in the order of the table's symbols, each
// code one more than the last of its length, shifted left at each new length.
#pragma once

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace pigmora {

// The zigzag order in which a block's coefficients are coded, as indices into the block, with
// libjpeg's sixteen entries more: a damaged run that steps past the last coefficient writes
// the last one, as libjpeg's decoder does.
inline constexpr int kJpegNaturalOrder[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

struct CanonicalCodes {
    std::uint32_t code[256] = {};
    int size[257] = {};  // 0 after the last
    int count = 0;
};

// False where libjpeg refuses the table: more than 256 codes, or codes of a length that do not
// fit it (none may be all ones).
bool MakeCanonicalCodes(const JHUFF_TBL& table, CanonicalCodes& codes);

}  // namespace pigmora
