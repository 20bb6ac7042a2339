#include "imageio/ExifBlock.h"

#include <gtest/gtest.h>

#include "tests/imageio/ImageFileFixtures.h"

namespace pigmora {
namespace {

TEST(ExifBlockTest, ReadsAndRewritesBothByteOrders) {
    for (const bool bigEndian : {false, true}) {
        std::vector<unsigned char> block = test::ExifWithOrientation(6, bigEndian);
        EXPECT_EQ(ExifBlock::Orientation(block), 6);
        EXPECT_TRUE(ExifBlock::SetOrientation(block, 1));
        EXPECT_EQ(ExifBlock::Orientation(block), 1);
        EXPECT_EQ(block.size(), test::ExifWithOrientation(6, bigEndian).size());
    }
}

// Damaged blocks are left alone: no entry is reported and nothing is written.
TEST(ExifBlockTest, DamagedBlocksAreLeftAlone) {
    const std::vector<unsigned char> good = test::ExifWithOrientation(3);
    std::vector<std::vector<unsigned char>> bad;
    bad.push_back({});
    bad.push_back(std::vector<unsigned char>(good.begin(), good.begin() + 20));  // cut entry
    bad.push_back(good);
    bad.back()[0] = 'X';  // not EXIF
    bad.push_back(good);
    bad.back()[10] = 0xFF;  // first IFD far outside
    bad.push_back(good);
    bad.back()[18] = 4;  // orientation stored as LONG
    bad.push_back(good);
    bad.back()[16] = 0x13;  // no orientation tag
    for (std::size_t i = 0; i < bad.size(); ++i) {
        std::vector<unsigned char> block = bad[i];
        EXPECT_FALSE(ExifBlock::Orientation(block)) << i;
        EXPECT_FALSE(ExifBlock::SetOrientation(block, 1)) << i;
        EXPECT_EQ(block, bad[i]) << i;
    }
}

}  // namespace
}  // namespace pigmora
