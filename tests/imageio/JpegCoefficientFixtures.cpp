/*
 * Builds JPEG files for the tests straight from quantised coefficients, with no pixels or DCT on
 * the way. Compress sets up a libjpeg compressor, fills its block arrays from a coefficient
 * function, then has libjpeg or the coder write the file into memory. The coefficient functions at
 * the end depend on their arguments alone, so repeated calls with the same settings see the same
 * blocks. A libjpeg error jumps back into Compress, which then returns an empty file.
 */
#include "imageio/JpegCoefficientFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <jpeglib.h>

#include "imageio/JpegEntropyCoder.h"
#include "imageio/JpegHuffmanCodes.h"

namespace pigmora {

namespace {

// pub must stay the first member: libjpeg holds only a pointer to it, which TestErrorExit casts
// back to the whole struct.
struct TestErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void TestErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TestErrorManager*>(info->err)->jump, 1);
}

// A hash of the block's place: the same coefficients on every run.
unsigned Hash(int c, int bx, int by, int k) {
    unsigned h = unsigned(c) * 0x9E3779B1u ^ unsigned(bx) * 0x85EBCA77u ^
                 unsigned(by) * 0xC2B2AE3Du ^ unsigned(k) * 0x27D4EB2Fu;
    // The shifts fold high bits into the low ones, which the callers' remainders and masks pick
    // from.
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 13);
}

// The place of coefficient k (natural order) in the zigzag order.
int ZigzagPlace(int k) {
    int place = 0;
    while (kJpegNaturalOrder[place] != k)
        ++place;
    return place;
}

// Compacts the table in place: kept never passes from, so no symbol is overwritten before it is
// read. The low four bits of a symbol are its category, so with largest 6 the AC symbol 0x17 goes,
// while 0x00 and 0xF0 stay.
void KeepCategoriesOf(JHUFF_TBL* table, int largest) {
    if (table == nullptr)
        return;
    // A canonical code without some of its symbols is still a prefix code, none of its codes
    // all ones.
    int from = 0, kept = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = table->bits[length];
        table->bits[length] = 0;
        for (int i = 0; i < count; ++i, ++from) {
            if ((table->huffval[from] & 15) > largest)
                continue;
            table->huffval[kept++] = table->huffval[from];
            ++table->bits[length];
        }
    }
}

}  // namespace

void KeepCategoriesUpTo(jpeg_compress_struct& info, int largest) {
    for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
        KeepCategoriesOf(info.dc_huff_tbl_ptrs[t], largest);
        KeepCategoriesOf(info.ac_huff_tbl_ptrs[t], largest);
    }
}

Compression MakeCompression(int w, int h, int hs, int vs, int quality, CoefficientFunction f) {
    Compression s;
    s.width = w;
    s.height = h;
    s.hSampling = hs;
    s.vSampling = vs;
    s.quality = quality;
    s.coefficient = std::move(f);
    return s;
}

std::vector<unsigned char> Compress(const Compression& s, int stripMcuRows, bool& coded) {
    jpeg_compress_struct info{};
    TestErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = TestErrorExit;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    coded = false;
    // Kept outside the guarded part, which must own nothing.
    std::vector<JBLOCKARRAY> rows;
    JpegEntropyCode code;
    volatile bool ok = true;
    if (setjmp(err.jump) == 0) {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &bytes, &size);
        info.image_width = JDIMENSION(s.width);
        info.image_height = JDIMENSION(s.height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Needs in_color_space, and resets the settings changed below, so it comes before them.
        // RGB input gives YCbCr with chroma at 1x1, so only component 0 needs its sampling set.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, s.quality, TRUE);
        info.comp_info[0].h_samp_factor = s.hSampling;
        info.comp_info[0].v_samp_factor = s.vSampling;
        info.optimize_coding = s.optimize ? TRUE : FALSE;
        info.restart_in_rows = s.restartRows;
        info.restart_interval = unsigned(s.restartMcus);
        if (s.progressive)
            jpeg_simple_progression(&info);
        if (s.adjust)
            s.adjust(info);
        jvirt_barray_ptr arrays[3] = {};
        for (int c = 0; c < 3; ++c) {
            const int h = c == 0 ? s.hSampling : 1, v = c == 0 ? s.vSampling : 1;
            const int maxH = s.hSampling, maxV = s.vSampling;
            // Size in blocks, rounded up: 37 pixels at 2x2 give (74 + 15) / 16 = 5 luma blocks and
            // (37 + 15) / 16 = 3 chroma ones. The request rounds the 5 up to 6, a whole number of
            // MCUs.
            const JDIMENSION wide = JDIMENSION((s.width * h + 8 * maxH - 1) / (8 * maxH));
            const JDIMENSION tall = JDIMENSION((s.height * v + 8 * maxV - 1) / (8 * maxV));
            // Requested before jpeg_write_coefficients, which allocates the arrays. The last
            // argument, the full height, lets one access below reach all rows at once.
            arrays[c] = (*info.mem->request_virt_barray)(
                reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, FALSE,
                (wide + JDIMENSION(h) - 1) / JDIMENSION(h) * JDIMENSION(h),
                (tall + JDIMENSION(v) - 1) / JDIMENSION(v) * JDIMENSION(v),
                (tall + JDIMENSION(v) - 1) / JDIMENSION(v) * JDIMENSION(v));
        }
        // Also computes the block dimensions used below. The coefficients are read only when the
        // scan is written, so they can be filled in afterwards.
        jpeg_write_coefficients(&info, arrays);
        for (int c = 0; c < 3; ++c) {
            const jpeg_component_info& comp = info.comp_info[c];
            const JDIMENSION v = JDIMENSION(comp.v_samp_factor);
            JBLOCKARRAY block =
                (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c], 0,
                                                (comp.height_in_blocks + v - 1) / v * v, TRUE);
            rows.push_back(block);
            for (JDIMENSION by = 0; by < comp.height_in_blocks; ++by)
                for (JDIMENSION bx = 0; bx < comp.width_in_blocks; ++bx)
                    for (int k = 0; k < DCTSIZE2; ++k)
                        block[by][bx][k] = JCOEF(s.coefficient(c, int(bx), int(by), k));
        }
    } else {
        ok = false;
    }
    if (ok && stripMcuRows > 0)
        code = CodeJpegEntropy(info, rows, stripMcuRows);
    // Armed again so that an error while writing lands here and not in the setup branch above.
    if (ok && setjmp(err.jump) == 0) {
        if (code.Coded())
            WriteJpegEntropyCode(info, code);
        else
            jpeg_finish_compress(&info);
    } else {
        ok = false;
    }
    coded = code.Coded();
    jpeg_destroy_compress(&info);
    std::vector<unsigned char> file;
    if (ok)
        file.assign(bytes, bytes + size);
    std::free(bytes);
    return file;
}

int Flat(int c, int bx, int by, int k) {
    return k == 0 ? (bx / 3 + by / 2 + c) % 5 - 2 : 0;
}

int Sparse(int c, int bx, int by, int k) {
    static const int kLate[] = {17, 33, 48, 63};
    // Hashed without k, so all 64 coefficients of a block share one choice of place and value.
    const unsigned h = Hash(c, bx, by, 0);
    if (k == 0)
        return int(h % 64) - 32;
    // The value is 1 to 7, never zero, so the chosen place always ends a run.
    return k == kLate[h % 4] || (h & 16 && k == 63) ? int(h >> 24) % 7 - 3 + 4 : 0;
}

int Extreme(int c, int bx, int by, int k) {
    const unsigned h = Hash(c, bx, by, k);
    if (k == 0)
        return (h & 1) ? 1023 : -1023 + int(h % 3);
    if (h % 5 == 0)
        return 0;
    // The first branch makes the whole expression unsigned; negative values wrap and come back on
    // conversion to int. The results are 1 to 1023 or -1023 to -824.
    return (h & 2) ? 1023 - int(h >> 8) % 1023 * ((h >> 4) & 1) : -1023 + int(h >> 20) % 200;
}

int Runs(int c, int bx, int by, int k) {
    const int place = ZigzagPlace(k);
    // 64 blocks a row: an image 512 wide goes through every gap and first place.
    const int block = bx + 64 * by + 7 * c;
    if (place == 0)
        return block % 9 - 4;
    const int gap = 1 + block % 63;
    // At most gap. Block 130 has gap 1 + 4 = 5 and first 1 + 2 = 3: places 3, 8, 13 and so on to
    // 63, hence no end of block.
    const int first = 1 + block / 63 % gap;
    if (place < first || (place - first) % gap != 0)
        return 0;
    const int category = 1 + (block + place) % 10;
    // Stays within the category: block 130 at place 3 has category 4, magnitude 8 + 4033 % 8 = 9,
    // and is negative as 133 is odd.
    const int magnitude = (1 << (category - 1)) + (block * 31 + place) % (1 << (category - 1));
    return (block + place) % 2 != 0 ? -magnitude : magnitude;
}

int Natural(int c, int bx, int by, int k) {
    const unsigned h = Hash(c, bx, by, k);
    if (k == 0)
        return (bx * 7 + by * 5) % 200 - 100 + c * 30;
    const int row = k / 8, column = k % 8;
    // Both range and density fall with frequency: k = 1 is within 20 of zero and drawn one time in
    // 3, k = 63 within 2 and one time in 16.
    const int spread = 40 / (1 + row + column);
    return spread == 0 || h % unsigned(2 + row + column) != 0
               ? 0
               : int(h >> 16) % (2 * spread + 1) - spread;
}

}  // namespace pigmora
