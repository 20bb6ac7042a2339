/*
 * Checks, to the exact integer, how one dab texel is painted onto a colour layer and a height map.
 * A fixture joins the two small images to an operation; a test sets the stroke colour, the canvas
 * colour and the texel, applies the operation to one pixel and reads both images back. The cases
 * cover mixing with the canvas colour, partial coverage, the height map and the limits of the
 * 8-bit and 16-bit scales.
 */
#include "styles/impasto/ImpastoOperation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ImpastoTestSupport.h"

namespace pigmora {
namespace {

using namespace impasto_test;

// The operation is built from the two images, so it has to be declared after them: members are
// constructed in that order.
template <typename T>
struct OperationFixture {
    Image<T> target{kLayerFormat, Rect(0, 0, 2, 2)};
    Image<unsigned short> height{kHeightFormat, Rect(0, 0, 2, 2)};
    ImpastoOperation<T> op{target, height};

    OperationFixture() {
        target.Fill(0);
        height.Fill(0);
    }
    // A uniform dab, so that every sample is exactly (value, height, alpha).
    void SetTexel(int value, int h, int alpha) {
        auto dab = std::make_shared<Image<unsigned short>>(kDabFormat, Rect(0, 0, 2, 2));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                unsigned short* p = dab->PixelPointer(x, y);
                p[0] = (unsigned short)value;
                p[1] = (unsigned short)h;
                p[2] = (unsigned short)alpha;
            }
        }
        op.SetDabImage(dab);
    }
    // Nothing is multiplied here: the caller passes channels that already include their alpha.
    static Pixel<T> Premultiplied(std::vector<int> c) {
        Pixel<T> p(kLayerFormat);
        for (int i = 0; i < 4; ++i)
            p[i] = T(c[std::size_t(i)]);
        return p;
    }
    // The dab is uniform, so the sampling position does not affect the result. The second argument
    // is the pixel that Target() and Height() read.
    void Apply() { op.Apply({32768, 32768}, {1, 0}); }
    std::vector<int> Target() const {
        const T* p = target.PixelPointer(1, 0);
        return {p[0], p[1], p[2], p[3]};
    }
    std::vector<int> Height() const {
        const unsigned short* p = height.PixelPointer(1, 0);
        return {p[0], p[1]};
    }
};

TEST(ImpastoOperation, EightBitWorkedCases) {
    struct Case {
        const char* name;
        std::vector<int> canvas;  // premultiplied
        int value, alpha;         // of the texel
        std::vector<int> before;  // the target pixel
        std::vector<int> after;
    };
    const std::vector<int> colour = {200, 100, 50, 255};
    // The texel value already includes its alpha, so c is value / alpha. In "blend 0 half" c =
    // 8192 / 16384 = 0.5, which gives red (20 + 200) / 2 = 110, and the coverage of 0.5 then makes
    // it 55.
    const std::vector<Case> cases = {
        // Empty canvas: blend 1, the stroke colour whatever the texture value.
        {"blend 1", {0, 0, 0, 0}, 8192, 32768, {0, 0, 0, 0}, {200, 100, 50, 255}},
        // Opaque canvas: blend 0; c = 0.5 gives the halfway colour, then the coverage.
        {"blend 0 opaque", {20, 40, 60, 255}, 16384, 32768, {0, 0, 0, 0}, {110, 70, 55, 255}},
        {"blend 0 half", {20, 40, 60, 255}, 8192, 16384, {0, 0, 0, 0}, {55, 35, 27, 127}},
        // An opaque dab replaces the destination exactly.
        {"opaque replace", {0, 0, 0, 0}, 32768, 32768, {90, 180, 30, 255}, {200, 100, 50, 255}},
        // Half a canvas: blend 1 - 128 / 255; mix = blend 0.5 + 0.5.
        {"half canvas", {40, 40, 40, 128}, 16384, 32768, {0, 0, 0, 0}, {159, 84, 47, 223}},
        // A partial dab keeps 1 - A / 255 of what was there.
        {"over", {0, 0, 0, 0}, 16384, 16384, {100, 50, 25, 127}, {151, 76, 38, 191}},
    };
    // Each case gets a new fixture, so the neighbouring pixel is still zero when it is checked.
    for (const Case& c : cases) {
        OperationFixture<unsigned char> f;
        f.op.SetColor(OperationFixture<unsigned char>::Premultiplied(colour));
        f.op.SetCanvasColor(OperationFixture<unsigned char>::Premultiplied(c.canvas));
        f.SetTexel(c.value, 16384, c.alpha);
        for (int i = 0; i < 4; ++i)
            f.target.PixelPointer(1, 0)[i] = (unsigned char)c.before[std::size_t(i)];
        f.Apply();
        EXPECT_EQ(f.Target(), c.after) << c.name;
        // The height takes the texel's own coverage.
        EXPECT_EQ(f.Height(), (std::vector<int>{16384, c.alpha})) << c.name;
        // The pixel next to it is never touched.
        EXPECT_EQ(f.target.PixelPointer(0, 0)[3], 0) << c.name;
        EXPECT_EQ(f.height.PixelPointer(0, 0)[1], 0) << c.name;
    }
}

// The value and height are not zero on purpose. Height is added without scaling by alpha, so
// painting this texel would give 99 + 30000 instead of leaving 99.
TEST(ImpastoOperation, AZeroAlphaTexelLeavesBothTargetsAlone) {
    OperationFixture<unsigned char> f;
    f.op.SetColor(Colour(200, 100, 50));
    f.SetTexel(32768, 30000, 0);
    f.target.Fill(77);
    f.height.Fill(99);
    f.Apply();
    EXPECT_EQ(f.Target(), (std::vector<int>{77, 77, 77, 77}));
    EXPECT_EQ(f.Height(), (std::vector<int>{99, 99}));
}

TEST(ImpastoOperation, HeightIsPaintedOverWithTheTexelCoverage) {
    OperationFixture<unsigned char> f;
    f.op.SetColor(Colour(10, 20, 30));
    f.SetTexel(16384, 20000, 16384);
    f.Apply();
    EXPECT_EQ(f.Height(), (std::vector<int>{20000, 16384}));
    f.Apply();
    // h = 20000 + 20000 - floor(20000 * 16384 / 32768), alpha 16384 + 16384 - 8192.
    EXPECT_EQ(f.Height(), (std::vector<int>{30000, 24576}));
}

TEST(ImpastoOperation, CanvasColourIsStoredPremultipliedWithAlpha) {
    OperationFixture<unsigned char> f;
    // Straight: (c a + 127) / 255.
    Pixel<unsigned char> straight(PixelFormat(kColorSpaceRGB, 3, true, 1, 1));
    // Red gives (100 * 128 + 127) / 255 = 50 and green (255 * 128 + 127) / 255 = 128, both rounded
    // down by the integer division.
    straight[0] = 100, straight[1] = 255, straight[2] = 0, straight[3] = 128;
    f.op.SetCanvasColor(straight);
    EXPECT_EQ(f.op.canvasColor[0], 50);
    EXPECT_EQ(f.op.canvasColor[1], 128);
    EXPECT_EQ(f.op.canvasColor[3], 128);
    EXPECT_DOUBLE_EQ(f.op.blend, 1.0 - 128.0 / 255.0);
    // Without alpha: opaque, blend 0.
    Pixel<unsigned char> rgb(PixelFormat::RGB());
    rgb[0] = 1, rgb[1] = 2, rgb[2] = 3;
    // The same operation is used again, so this also shows that a new canvas colour replaces the
    // earlier alpha and blend.
    f.op.SetCanvasColor(rgb);
    EXPECT_EQ(f.op.canvasColor[2], 3);
    EXPECT_EQ(f.op.canvasColor[3], 255);
    EXPECT_DOUBLE_EQ(f.op.blend, 0.0);

    OperationFixture<unsigned short> g;
    Pixel<unsigned short> wide(PixelFormat(kColorSpaceRGB, 3, true, 1, 1));
    // The odd 10001 shows the rounding: half of it is 5000.5, which is stored as 5001, while plain
    // truncation would give 5000.
    wide[0] = 32768, wide[1] = 10001, wide[2] = 0, wide[3] = 16384;
    g.op.SetCanvasColor(wide);
    EXPECT_EQ(g.op.canvasColor[0], 16384);
    EXPECT_EQ(g.op.canvasColor[1], (10001 * 16384 + 16384) >> 15);
    EXPECT_DOUBLE_EQ(g.op.blend, 0.5);
}

TEST(ImpastoOperation, SixteenBitStaysOnItsScale) {
    OperationFixture<unsigned short> f;
    f.op.SetColor(OperationFixture<unsigned short>::Premultiplied({30000, 20000, 10000, 32768}));
    f.op.SetCanvasColor(OperationFixture<unsigned short>::Premultiplied({0, 0, 0, 0}));
    f.SetTexel(32768, 32768, 32768);
    f.target.Fill(32768);
    f.Apply();
    // An opaque dab over an opaque pixel becomes exactly the dab.
    EXPECT_EQ(f.Target(), (std::vector<int>{30000, 20000, 10000, 32768}));

    // Full white over full white, many times, partly covering: never above 32768.
    OperationFixture<unsigned short> g;
    g.op.SetColor(OperationFixture<unsigned short>::Premultiplied({32768, 32768, 32768, 32768}));
    g.op.SetCanvasColor(OperationFixture<unsigned short>::Premultiplied({32768, 0, 32768, 32768}));
    // The height is larger than the alpha, so the sum needs a limit: a second dab would otherwise
    // give 32768 + 32768 - 30000 = 35536. That still fits an unsigned short, so only the check
    // against 32768 would show it.
    g.SetTexel(20000, 32768, 30000);
    for (int i = 0; i < 50; ++i)
        g.Apply();
    EXPECT_LE(MaxComponent(g.target), 32768);
    EXPECT_LE(MaxComponent(g.height), 32768);
    EXPECT_EQ(g.Target()[3], 32768);
}

}  // namespace
}  // namespace pigmora
