#include "imageio/JpegEntropyCoder.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "imageio/JpegCoefficientFixtures.h"

namespace pigmora {
namespace {

struct Case {
    const char* name;
    Compression compression;
};

// The coder's file equals libjpeg's own, byte for byte, over sizes that fill their last MCU
// row and column or not, three samplings, the kinds of coefficients and of strips: one, a few
// (whose boundaries fall at any bit of a byte), one per MCU row.
TEST(JpegEntropyCoderTest, WritesTheBytesOfLibjpeg) {
    const auto make = MakeCompression;
    Compression incomplete = make(200, 150, 2, 2, 90, [](int c, int bx, int by, int k) {
        return std::clamp(Natural(c, bx, by, k), -31, 31);
    });
    incomplete.adjust = [](jpeg_compress_struct& info) { KeepCategoriesUpTo(info, 6); };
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
        {"every run", make(512, 512, 1, 1, 90, Runs)},
        {"every run 2x2", make(512, 512, 2, 2, 90, Runs)},
        // Tables without the codes of the largest categories, which the values do not need.
        {"tables in part", incomplete},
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
    // A value whose category the tables have no code for: libjpeg fails.
    Compression missingCode = tooLarge;
    missingCode.coefficient = [](int c, int bx, int by, int k) {
        return c == 0 && bx == 3 && by == 4 && k == 9 ? 100
                                                      : std::clamp(Natural(c, bx, by, k), -31, 31);
    };
    missingCode.adjust = [](jpeg_compress_struct& info) { KeepCategoriesUpTo(info, 6); };
    for (const Compression& s : {optimized, restarts, tooLarge, missingCode}) {
        bool coded = true;
        const std::vector<unsigned char> expected = Compress(s, 0, coded);
        EXPECT_TRUE(Compress(s, 2, coded) == expected);
        EXPECT_FALSE(coded);
    }
}

}  // namespace
}  // namespace pigmora
