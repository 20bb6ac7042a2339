/*
 * Checks a copy that fills the whole destination, taking positions outside the source from their
 * mirror image inside it. Alpha is copied where both images have it, set to full scale where only
 * the destination does, and dropped where the destination has none. An empty source leaves the
 * destination unchanged.
 */
#include "imageops/CopyImageOpaque.h"

#include <gtest/gtest.h>

#include "support/TestImages.h"

namespace pigmora {
namespace {

using test::MakeImage;

TEST(CopyImageOpaque, MirrorsPositionsOutsideTheSource) {
    const Rect sr(0, 0, 4, 3);
    // Each value encodes its channel, row and column, so a wrong position is visible in the
    // result; the largest, 223, still fits a byte.
    auto source = MakeImage<unsigned char>(
        PixelFormat::RGB(), sr, [](int x, int y, int c) { return 100 * c + 10 * y + x; });
    // One column beyond the source on the left and one row beyond it at the bottom.
    Image<unsigned char> dest(PixelFormat::RGBA(), Rect(-1, 0, 4, 4));
    dest.Fill(7);
    CopyImageOpaque(*source, dest);
    for (int y = 0; y < 4; ++y) {
        for (int x = -1; x < 4; ++x) {
            // Mirroring does not repeat the edge pixel: x = -1 maps to 1, and y = 3 in a source of
            // three rows maps to 1.
            const IntPoint p = sr.ReflectPoint({x, y});
            const unsigned char* d = dest.PixelPointer(x, y);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(d[c], 100 * c + 10 * p.y + p.x) << x << "," << y;
            EXPECT_EQ(d[3], 255);
        }
    }
    // The left column comes from the second source column, the extra row from the second last.
    EXPECT_EQ(dest.PixelPointer(-1, 0)[0], 1);
    EXPECT_EQ(dest.PixelPointer(0, 3)[0], 10);
}

TEST(CopyImageOpaque, CopiesAlphaOrMakesOpaque16Bit) {
    const Rect r(2, 2, 5, 4);
    auto withAlpha = MakeImage<unsigned short>(
        PixelFormat::RGBA(), r, [](int x, int y, int c) { return c * 1000 + x + y; });
    auto withoutAlpha =
        MakeImage<unsigned short>(PixelFormat::RGB(), r, [](int x, int, int c) { return c + x; });
    Image<unsigned short> a(PixelFormat::RGBA(), r), b(PixelFormat::RGBA(), r);
    Image<unsigned short> plain(PixelFormat::RGB(), r);
    CopyImageOpaque(*withAlpha, a);
    CopyImageOpaque(*withoutAlpha, b);
    CopyImageOpaque(*withAlpha, plain);
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            EXPECT_EQ(a.PixelPointer(x, y)[3], 3000 + x + y);
            EXPECT_EQ(a.PixelPointer(x, y)[1], 1000 + x + y);
            // 32768, not 65535, is full opacity for 16-bit channels.
            EXPECT_EQ(b.PixelPointer(x, y)[3], 32768);
            EXPECT_EQ(b.PixelPointer(x, y)[2], 2 + x);
            EXPECT_EQ(plain.PixelPointer(x, y)[0], x + y);
        }
    }
}

TEST(CopyImageOpaque, EmptySourceLeavesTheDestination) {
    // With no source pixel there is nothing to mirror, so the fill value 7 must remain, in alpha
    // as well.
    Image<unsigned char> source(PixelFormat::RGB(), Rect(0, 0, 0, 0));
    Image<unsigned char> dest(PixelFormat::RGBA(), Rect(0, 0, 2, 2));
    dest.Fill(7);
    CopyImageOpaque(source, dest);
    EXPECT_EQ(dest.PixelPointer(1, 1)[0], 7);
    EXPECT_EQ(dest.PixelPointer(1, 1)[3], 7);
}

}  // namespace
}  // namespace pigmora
