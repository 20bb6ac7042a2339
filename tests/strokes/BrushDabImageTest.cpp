/*
 * Checks how a brush texture of grey and alpha bytes becomes a 16-bit dab in which 32768 stands
 * for full. MakeBrushDabImage writes strength, height and coverage inside a zero border, while
 * ResampleBrushTexture writes only strength and coverage, right up to the edges. Both resize the
 * texture first and then apply the coverage scale and the grey mix to each pixel. The last test
 * reaches the two kinds of dab through recipes and the cache that keeps them.
 */
#include "strokes/BrushDabImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "image/RenderException.h"
#include "image/Resampler.h"
#include "strokes/DabImageCache.h"

namespace pigmora {
namespace {

// Texture pixels hold two channels, grey and then alpha. A paint dab has two colour channels,
// strength and height, with coverage as its alpha in channel 2.
const PixelFormat kTextureFormat(kColorSpaceGray, 1, true, 1, 1);
const PixelFormat kDabFormat(kColorSpaceGray, 2, true, 0, 1);

Image<unsigned char> Texture(int w, int h, const std::function<int(int, int)>& grey,
                             const std::function<int(int, int)>& alpha) {
    Image<unsigned char> t(kTextureFormat, Rect(0, 0, w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            t.PixelPointer(x, y)[0] = (unsigned char)grey(x, y);
            t.PixelPointer(x, y)[1] = (unsigned char)alpha(x, y);
        }
    }
    return t;
}

Image<unsigned char> Uniform(int g, int a, int w = 6, int h = 5) {
    return Texture(
        w, h, [g](int, int) { return g; }, [a](int, int) { return a; });
}

// The fill of 4321 is no expected value, so a pixel the code forgets to write shows up, even where
// 0 is wanted.
Image<unsigned short> Dab(int side, const PixelFormat& f = kDabFormat, int fill = 4321) {
    Image<unsigned short> d(f, Rect(0, 0, side, side));
    d.Fill((unsigned short)fill);
    return d;
}

std::vector<int> At(const Image<unsigned short>& d, int x, int y) {
    const unsigned short* p = d.PixelPointer(x, y);
    return std::vector<int>(p, p + d.format.totalChannels);
}

// True for the outermost pixels. In a dab of side 1 or 2 that is all of them.
bool OnRing(const Rect& r, int x, int y) {
    return x == r.x0 || y == r.y0 || x == r.x1 - 1 || y == r.y1 - 1;
}

TEST(MakeBrushDabImageTest, UniformTexturesGiveTheWorkedValuesInsideAZeroRing) {
    struct Case {
        const char* name;
        int grey, alpha;
        double coverageScale, greyMix;
        int heightScale, base;
        std::vector<int> expected;  // strength, height, coverage
    };
    // With k = alpha / 255 * coverage scale, coverage is k held to 0..1, times 32768: alpha 128
    // gives 16448. Strength multiplies that by u * G + 1 - u, so black at u 0.25 keeps three
    // quarters, 24576. Height is k times the lift, base plus G * height scale, which is capped at
    // 32768. There k is not held to 1: coverage scale 3 makes it 1.5059, and a lift of 10000
    // becomes 15058.
    const std::vector<Case> cases = {
        {"opaque white, u 0", 255, 255, 1.0, 0.0, 20000, 5000, {32768, 25000, 32768}},
        {"opaque white, u 0.6", 255, 255, 1.0, 0.6, 20000, 5000, {32768, 25000, 32768}},
        {"opaque white, u 1, lift saturates",
         255,
         255,
         1.0,
         1.0,
         30000,
         10000,
         {32768, 32768, 32768}},
        {"transparent", 255, 0, 1.0, 0.3, 30000, 10000, {0, 0, 0}},
        {"black, u 0.25", 0, 255, 1.0, 0.25, 30000, 1000, {24576, 1000, 32768}},
        {"base 32768: height follows k", 90, 128, 1.0, 0.0, 0, 32768, {16448, 16448, 16448}},
        {"coverage scale 3 raises the height", 255, 128, 3.0, 0.0, 10000, 0, {32768, 15058, 32768}},
        {"negative coverage scale", 255, 255, -1.0, 0.0, 30000, 30000, {0, 0, 0}},
        {"grey mix above 1", 0, 255, 1.0, 2.0, 0, 0, {0, 0, 32768}},
        {"not a number", 255, 255, std::nan(""), 0.5, 100, 100, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image<unsigned char> texture = Uniform(c.grey, c.alpha);
        Image<unsigned short> dab = Dab(7);
        // The function takes the base before the height scale, the reverse of their order in Case.
        // Both are plain numbers, so a swap would compile.
        MakeBrushDabImage(texture, dab, (unsigned short)c.base, (unsigned short)c.heightScale,
                          c.coverageScale, c.greyMix);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 7; ++x) {
                const auto expected =
                    OnRing(dab.GetRect(), x, y) ? std::vector<int>{0, 0, 0} : c.expected;
                ASSERT_EQ(At(dab, x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(MakeBrushDabImageTest, MatchesAPlainReferenceOnAVaryingTexture) {
    // Fully transparent pixels along the left column and the bottom row sit beside opaque ones, so
    // the resized alpha varies steeply there. The other alphas range from 108 to 235.
    const Image<unsigned char> texture = Texture(
        7, 5, [](int x, int y) { return (x * 37 + y * 11) % 256; },
        [](int x, int y) { return x == 0 || y == 4 ? 0 : 255 - x * 20 - y * 9; });
    const double c = 0.9, u = 0.3;
    const unsigned scale = 30000, base = 2000;
    Image<unsigned short> dab = Dab(10);
    MakeBrushDabImage(texture, dab, base, scale, c, u);

    // The texture is fitted to the 8 x 8 inside, not to the whole 10 x 10 dab, so the border costs
    // the picture no edge pixels.
    const Rect inner(1, 1, 9, 9);
    Image<unsigned char> resampled(kTextureFormat, inner);
    resampled.ResampleFrom(texture, texture.GetRect(), inner, kKernelCubic);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            std::vector<int> expected = {0, 0, 0};
            if (!OnRing(dab.GetRect(), x, y)) {
                const double G = resampled.PixelPointer(x, y)[0] / 255.0;
                const double k = resampled.PixelPointer(x, y)[1] / 255.0 * c;
                const int coverage = int(std::min(std::max(k, 0.0), 1.0) * 32768.0);
                // The steps follow the order of truncation. Strength starts from coverage already
                // cut to an integer, whereas height uses the unrounded k; swapping the two could
                // shift results by one.
                const int strength = std::min(32768, int((u * G + (1.0 - u)) * coverage));
                const int lift = std::min(32768, int(G * scale) + int(base));
                expected = {strength, std::min(32768, int(k * lift)), coverage};
            }
            ASSERT_EQ(At(dab, x, y), expected) << x << "," << y;
        }
    }
}

TEST(MakeBrushDabImageTest, DabsWithoutAnInsideAndEmptyTexturesStayZero) {
    // These sides leave no pixel within the border, so the inside has zero or negative width. The
    // dab must still be cleared of its fill.
    for (int side : {0, 1, 2}) {
        Image<unsigned short> dab = Dab(side);
        MakeBrushDabImage(Uniform(255, 255), dab, 100, 100, 1.0, 0.0);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x)
                EXPECT_EQ(At(dab, x, y), (std::vector<int>{0, 0, 0})) << side;
        }
    }
    Image<unsigned short> dab = Dab(5);
    // A texture without pixels is not an error here: the dab comes out all zero.
    // ResampleBrushTexture throws for the same input.
    MakeBrushDabImage(Image<unsigned char>(kTextureFormat, Rect()), dab, 100, 100, 1.0, 0.0);
    EXPECT_EQ(At(dab, 2, 2), (std::vector<int>{0, 0, 0}));
    // Tiny textures are read inside their pixels.
    Image<unsigned short> fromOnePixel = Dab(6);
    MakeBrushDabImage(Uniform(255, 255, 1, 1), fromOnePixel, 0, 32768, 1.0, 0.0);
    EXPECT_EQ(At(fromOnePixel, 3, 3), (std::vector<int>{32768, 32768, 32768}));
}

TEST(MakeBrushDabImageTest, ADabWithoutTheThreeChannelsIsRefused) {
    // This dab does have three channels, but none of them is alpha, so counting channels is not
    // enough. The next one has alpha but no channel for the height.
    Image<unsigned short> noAlpha = Dab(5, PixelFormat(kColorSpaceGray, 3, false));
    EXPECT_THROW(MakeBrushDabImage(Uniform(255, 255), noAlpha, 0, 0, 1.0, 0.0), RenderException);
    Image<unsigned short> oneColour = Dab(5, PixelFormat(kColorSpaceGray, 1, true, 0, 1));
    EXPECT_THROW(MakeBrushDabImage(Uniform(255, 255), oneColour, 0, 0, 1.0, 0.0), RenderException);
}

TEST(ResampleBrushTextureTest, WritesStrengthAndCoverageOnly) {
    struct Case {
        const char* name;
        int grey, alpha;
        double coverageScale, greyMix;
        int strength, coverage;
    };
    // The strength formula is that of the paint dab. Grey 51 is 0.2 of full, and at grey mix 1
    // that gives 6553.6, cut to 6553. Alpha 128 at half scale gives 0.251 * 32768, cut to 8224.
    const std::vector<Case> cases = {
        {"opaque", 255, 255, 1.0, 0.0, 32768, 32768},
        {"alpha 128", 255, 128, 1.0, 0.0, 16448, 16448},
        {"alpha 128 at half scale", 255, 128, 0.5, 0.0, 8224, 8224},
        {"scale 2 saturates", 255, 128, 2.0, 0.0, 32768, 32768},
        {"grey mix 1 follows the grey", 51, 255, 1.0, 1.0, 6553, 32768},
        {"transparent", 200, 0, 1.0, 0.5, 0, 0},
        {"negative grey mix held at full", 255, 255, 1.0, -1.0, 32768, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A three-channel dab: channel 1 is someone else's and keeps its value. The texture has
        // the dab's size, so the resize copies it and the values are the formula's alone.
        Image<unsigned short> dab(kDabFormat, Rect(2, 3, 7, 9));
        dab.Fill(777);
        ResampleBrushTexture(Uniform(c.grey, c.alpha, 5, 6), dab, c.coverageScale, c.greyMix);
        // The loop includes the border pixels, since this function clears no ring. The rectangle
        // starts at (2, 3), so pixels are addressed by the dab's own coordinates.
        for (int y = 3; y < 9; ++y) {
            for (int x = 2; x < 7; ++x)
                ASSERT_EQ(At(dab, x, y), (std::vector<int>{c.strength, 777, c.coverage}));
        }
    }
}

TEST(ResampleBrushTextureTest, TwoChannelDabAndFailures) {
    // Coverage goes to the alpha channel wherever that lies: index 1 here, index 2 in the
    // three-channel dab above.
    Image<unsigned short> dab = Dab(4, PixelFormat(kColorSpaceGray, 1, true, 0, 1));
    ResampleBrushTexture(Uniform(255, 255), dab, 1.0, 0.0);
    EXPECT_EQ(At(dab, 3, 3), (std::vector<int>{32768, 32768}));
    // An empty texture cannot be resized: the failure surfaces as a render failure.
    EXPECT_THROW(ResampleBrushTexture(Image<unsigned char>(kTextureFormat, Rect()), dab, 1.0, 0.0),
                 RenderException);
    Image<unsigned short> noAlpha = Dab(4, PixelFormat(kColorSpaceGray, 1, false));
    EXPECT_THROW(ResampleBrushTexture(Uniform(255, 255), noAlpha, 1.0, 0.0), RenderException);
    // A dab without pixels leaves nothing to do and is accepted, unlike a texture without pixels.
    Image<unsigned short> empty = Dab(0);
    EXPECT_NO_THROW(ResampleBrushTexture(Uniform(255, 255), empty, 1.0, 0.0));
}

// A pencil recipe names the two-channel dab of the resampler; a paint recipe of the same
// numbers is another dab, and the cache keeps the two apart.
TEST(DabImageCacheTest, PencilDabsAreResampledAndHeldApartFromPaintDabs) {
    auto texture = std::make_shared<Image<unsigned char>>(kTextureFormat, Rect(0, 0, 9, 7));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            // Grey reaches at most 166 and alpha falls no lower than 153, so the casts to a byte
            // lose nothing.
            texture->PixelPointer(x, y)[0] = (unsigned char)(x * 20 + y);
            texture->PixelPointer(x, y)[1] = (unsigned char)(255 - x * 9 - y * 5);
        }
    DabRecipe pencil;
    pencil.kind = DabKind::kPencil;
    pencil.texture = texture;
    pencil.side = 5;
    pencil.coverageScale = 0.8;
    pencil.greyMix = 0.0;
    // Copying the recipe makes the kind the only difference, so the two can be told apart by
    // nothing else.
    DabRecipe paint = pencil;
    paint.kind = DabKind::kPaint;
    EXPECT_FALSE(pencil.SameDab(paint));

    const auto made = MakeDabImage(pencil);
    // Checked first because the expected dab is built in this format and read with its channel
    // count.
    ASSERT_EQ(made->format, PixelFormat(kColorSpaceGray, 1, true, 0, 1));
    Image<unsigned short> expected = Dab(5, made->format);
    ResampleBrushTexture(*texture, expected, 0.8, 0.0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(At(*made, x, y), At(expected, x, y)) << x << "," << y;

    DabImageCache cache;
    // The pencil recipe is given twice but must be held once, hence two entries for three recipes.
    // The channel counts below show that each lookup returns the dab of its own kind.
    cache.Hold({pencil, paint, pencil});
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(cache.Find(pencil)->format.totalChannels, 2);
    EXPECT_EQ(cache.Find(paint)->format.totalChannels, 3);
}

}  // namespace
}  // namespace pigmora
