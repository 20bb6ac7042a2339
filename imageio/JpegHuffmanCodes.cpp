/*
 * Expands the counts into one length per code, then numbers the codes from those lengths.
 */
#include "imageio/JpegHuffmanCodes.h"

namespace pigmora {

bool MakeCanonicalCodes(const JHUFF_TBL& table, CanonicalCodes& codes) {
    codes = CanonicalCodes{};
    for (int length = 1; length <= 16; ++length) {
        const int n = table.bits[length];
        if (codes.count + n > 256)
            return false;
        for (int i = 0; i < n; ++i)
            codes.size[codes.count++] = length;
    }
    std::uint32_t code = 0;
    // Zero for an empty table, which skips the loop and succeeds.
    int length = codes.size[0];
    for (int p = 0; p < codes.count;) {
        while (p < codes.count && codes.size[p] == length)
            codes.code[p++] = code++;
        // `code` is one past the last given: two codes of length 1 leave 2, so all ones was used.
        if (code >= (std::uint32_t(1) << length))
            return false;
        code <<= 1;
        ++length;
    }
    return true;
}

}  // namespace pigmora
