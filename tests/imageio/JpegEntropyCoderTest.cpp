#include "imageio/JpegEntropyCoder.h"

#include <csetjmp>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QThreadPool>

#include <gtest/gtest.h>

namespace pigmora {
namespace {

// The value of coefficient k (natural order) of block (bx, by) of component c.
using CoefficientFunction = std::function<int(int c, int bx, int by, int k)>;

struct Compression {
    int width = 16;
    int height = 16;
    int hSampling = 2;
    int vSampling = 2;
    int quality = 90;
    CoefficientFunction coefficient;
    bool optimize = false;
    int restartRows = 0;
};

struct TestErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void TestErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TestErrorManager*>(info->err)->jump, 1);
}

// The file libjpeg writes from the coefficients, with jpeg_finish_compress or, where
// stripMcuRows > 0 and the coder takes the settings, through the coder; coded says which.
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
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, s.quality, TRUE);
        info.comp_info[0].h_samp_factor = s.hSampling;
        info.comp_info[0].v_samp_factor = s.vSampling;
        info.optimize_coding = s.optimize ? TRUE : FALSE;
        info.restart_in_rows = s.restartRows;
        jvirt_barray_ptr arrays[3] = {};
        for (int c = 0; c < 3; ++c) {
            const int h = c == 0 ? s.hSampling : 1, v = c == 0 ? s.vSampling : 1;
            const int maxH = s.hSampling, maxV = s.vSampling;
            const JDIMENSION wide = JDIMENSION((s.width * h + 8 * maxH - 1) / (8 * maxH));
            const JDIMENSION tall = JDIMENSION((s.height * v + 8 * maxV - 1) / (8 * maxV));
            arrays[c] = (*info.mem->request_virt_barray)(
                reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, FALSE,
                (wide + JDIMENSION(h) - 1) / JDIMENSION(h) * JDIMENSION(h),
                (tall + JDIMENSION(v) - 1) / JDIMENSION(v) * JDIMENSION(v),
                (tall + JDIMENSION(v) - 1) / JDIMENSION(v) * JDIMENSION(v));
        }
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

// A hash of the block's place: the same coefficients on every run.
unsigned Hash(int c, int bx, int by, int k) {
    unsigned h = unsigned(c) * 0x9E3779B1u ^ unsigned(bx) * 0x85EBCA77u ^
                 unsigned(by) * 0xC2B2AE3Du ^ unsigned(k) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 13);
}

// Flat blocks: a DC that drifts and nothing else (zero differences, runs to the end of block).
int Flat(int c, int bx, int by, int k) {
    return k == 0 ? (bx / 3 + by / 2 + c) % 5 - 2 : 0;
}

// Lone coefficients far apart in the zigzag order: runs of 16 zeros and more, and blocks that
// end on their last coefficient (no end of block).
int Sparse(int c, int bx, int by, int k) {
    static const int kLate[] = {17, 33, 48, 63};
    const unsigned h = Hash(c, bx, by, 0);
    if (k == 0)
        return int(h % 64) - 32;
    return k == kLate[h % 4] || (h & 16 && k == 63) ? int(h >> 24) % 7 - 3 + 4 : 0;
}

// The largest magnitudes a baseline file holds, by sign, and every other one: codes of all
// lengths, DC differences of the eleventh category, many 0xFF bytes to stuff.
int Extreme(int c, int bx, int by, int k) {
    const unsigned h = Hash(c, bx, by, k);
    if (k == 0)
        return (h & 1) ? 1023 : -1023 + int(h % 3);
    if (h % 5 == 0)
        return 0;
    return (h & 2) ? 1023 - int(h >> 8) % 1023 * ((h >> 4) & 1) : -1023 + int(h >> 20) % 200;
}

// Real photo-like energy: most coefficients small, high frequencies mostly zero.
int Natural(int c, int bx, int by, int k) {
    const unsigned h = Hash(c, bx, by, k);
    if (k == 0)
        return (bx * 7 + by * 5) % 200 - 100 + c * 30;
    const int row = k / 8, column = k % 8;
    const int spread = 40 / (1 + row + column);
    return spread == 0 || h % unsigned(2 + row + column) != 0
               ? 0
               : int(h >> 16) % (2 * spread + 1) - spread;
}

struct Case {
    const char* name;
    Compression compression;
};

// The coder's file equals libjpeg's own, byte for byte, over sizes that fill their last MCU
// row and column or not, three samplings, the kinds of coefficients and of strips: one, a few
// (whose boundaries fall at any bit of a byte), one per MCU row.
TEST(JpegEntropyCoderTest, WritesTheBytesOfLibjpeg) {
    const auto make = [](int w, int h, int hs, int vs, int q, CoefficientFunction f) {
        Compression s;
        s.width = w;
        s.height = h;
        s.hSampling = hs;
        s.vSampling = vs;
        s.quality = q;
        s.coefficient = std::move(f);
        return s;
    };
    const Case cases[] = {
        {"one MCU", make(16, 16, 2, 2, 90, Natural)},
        {"one pixel", make(1, 1, 2, 2, 90, Natural)},
        {"MCUs in part", make(37, 71, 2, 2, 90, Natural)},
        {"flat", make(64, 120, 2, 2, 50, Flat)},
        {"flat one column", make(8, 200, 1, 1, 50, Flat)},
        {"sparse", make(90, 66, 2, 1, 100, Sparse)},
        {"extreme", make(45, 50, 2, 2, 1, Extreme)},
        {"extreme 1x1", make(24, 33, 1, 1, 100, Extreme)},
        // Many strip boundaries inside bytes that come out as 0xFF.
        {"extreme column", make(8, 1600, 1, 1, 100, Extreme)},
        {"wide", make(611, 48, 2, 2, 90, Natural)},
    };
    for (const Case& c : cases) {
        bool coded = true;
        const std::vector<unsigned char> expected = Compress(c.compression, 0, coded);
        ASSERT_FALSE(expected.empty()) << c.name;
        for (const int stripMcuRows : {1, 2, 3, 1000}) {
            const std::vector<unsigned char> file = Compress(c.compression, stripMcuRows, coded);
            EXPECT_TRUE(coded) << c.name;
            EXPECT_TRUE(file == expected) << c.name << ", " << stripMcuRows << " rows a strip, "
                                          << file.size() << " against " << expected.size();
        }
    }
}

// Settings the coder does not write, and a coefficient a baseline file cannot hold, are left to
// libjpeg: the file is its own (or its failure).
TEST(JpegEntropyCoderTest, LeavesWhatItDoesNotCodeToLibjpeg) {
    Compression optimized;
    optimized.width = 40;
    optimized.height = 40;
    optimized.coefficient = Natural;
    optimized.optimize = true;
    Compression restarts = optimized;
    restarts.optimize = false;
    restarts.restartRows = 1;
    Compression tooLarge = restarts;
    tooLarge.restartRows = 0;
    tooLarge.coefficient = [](int c, int bx, int by, int k) {
        return c == 1 && bx == 1 && by == 2 && k == 5 ? 1500 : Natural(c, bx, by, k);
    };
    for (const Compression& s : {optimized, restarts, tooLarge}) {
        bool coded = true;
        const std::vector<unsigned char> expected = Compress(s, 0, coded);
        EXPECT_TRUE(Compress(s, 2, coded) == expected);
        EXPECT_FALSE(coded);
    }
}

}  // namespace
}  // namespace pigmora
