#include "styles/comics/ComicsShading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "strokes/TextureTestSupport.h"
#include "support/TestImages.h"
#include "support/TestProgress.h"

namespace pigmora {
namespace {

using test::MakeImage;
using test::MakeNoise;
using test::RecordingProgress;
using test::SamePixels;

template <typename T>
constexpr int kMax = std::is_same_v<T, unsigned char> ? 255 : 32768;

const PixelFormat kGreyAlpha(kColorSpaceGray, 1, true);

template <typename F>
std::shared_ptr<Image<unsigned char>> Texture(int w, int h, F f) {
    return MakeImage<unsigned char>(kGreyAlpha, Rect(0, 0, w, h),
                                    [&](int x, int y, int c) { return c == 0 ? f(x, y) : 255; });
}

template <typename T>
struct RunFor {
    StageRunInfo<T> info;
    explicit RunFor(const Rect& image) { info.imageRect = image; }
};

template <typename T>
SingleChannelImage<T> Copy(const Image<T>& from) {
    SingleChannelImage<T> out(from.GetRect());
    out.CopyFrom(from);
    return out;
}

// Two kinds of small synthetic screens: three variants of stripes and one checker.
BrushTexture SyntheticScreens(int size) {
    BrushTexture textures(2);
    for (int k = 0; k < 3; ++k)
        textures.AppendTexture(0, Texture(size, size, [k](int x, int y) {
                                   return (x + k * y) % 4 < 2 ? 40 * k : 255;
                               }));
    textures.AppendTexture(
        1, Texture(size, size, [](int x, int y) { return (x / 2 + y / 2) % 2 ? 128 : 255; }));
    return textures;
}

// The pass written out plainly: grids drawn cell by cell, texels sampled on the fly.
template <typename T>
std::shared_ptr<Image<T>> ReferenceShading(const Rect& image, const Image<T>& ink,
                                           const Image<unsigned short>& tone, int n, int seed,
                                           float amount, const BrushTexture& textures) {
    const int gw = int(std::ceil(image.Width() / double(n)));
    const int gh = int(std::ceil(image.Height() / double(n)));
    std::vector<int> cells[2];
    for (int kind = 0; kind < 2; ++kind) {
        const int count = int(textures.GetTextures(kind).size());
        RandomGenerator random(seed);
        for (int k = 0; k < gw * gh; ++k)
            cells[kind].push_back(count > 1 ? random.NextInt(count) : 0);
    }
    auto texel = [&](int kind, IntPoint p) {
        const auto& t = *textures.GetTextures(kind)[cells[kind][std::clamp(
            int(std::floor(p.x / double(n))) + int(std::floor(p.y / double(n))) * gw, 0,
            gw * gh - 1)]];
        const int sx = int(std::floor(PositiveModulo(p.x, n) * (t.Width() / double(n))));
        const int sy = int(std::floor(PositiveModulo(p.y, n) * (t.Height() / double(n))));
        const int v = t.PixelPointer(sx, sy)[0];
        return std::is_same_v<T, unsigned char> ? v / 255.0 : (v * 32768 + 128) / 255 / 32768.0;
    };
    const double t1 = 0.5f * amount, t2 = 0.65f * amount, t0 = amount * 0.1;
    auto out = MakeImage<T>(ink.format, ink.GetRect(), [&](int x, int y, int) {
        const IntPoint p = image.ClampPoint({x, y});
        const double g = tone.PixelPointer(x, y)[0] / 32768.0;
        double v = ink.PixelPointer(x, y)[0];
        if (t1 > g)
            v = std::trunc(v * ((texel(0, p) - 1) * std::clamp((t1 - g) / 0.01, 0.0, 1.0) + 1));
        if (t2 > g)
            v = std::trunc(v * ((texel(1, p) - 1) * std::clamp((t2 - g) / 0.01, 0.0, 1.0) + 1));
        return t0 > g ? 0.0 : v;
    });
    return out;
}

TEST(ShadingTextureGrid, ResamplesEachTextureToOneCellAndCountsPartialCells) {
    ShadingTextureGrid grid(Rect(0, 0, 100, 31), 16);
    EXPECT_EQ(grid.GridWidth(), 7);
    EXPECT_EQ(grid.GridHeight(), 2);
    // Each texel names its own column and row, so the cell shows where it was sampled.
    const auto wide = Texture(64, 32, [](int x, int y) { return x + 64 * (y % 4); });
    ASSERT_EQ(grid.AddTexture(wide), 0);
    ASSERT_EQ(grid.textures.size(), 1u);
    const Image<unsigned char>& cell = *grid.textures[0];
    ASSERT_EQ(cell.GetRect(), Rect(0, 0, 16, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(cell.PixelPointer(x, y)[0], 4 * x + 64 * ((2 * y) % 4)) << x << "," << y;
        }
    }
    // A texture of another size is refused and nothing is added.
    EXPECT_EQ(grid.AddTexture(Texture(32, 32, [](int, int) { return 0; })), -1);
    EXPECT_EQ(grid.AddTexture(nullptr), -1);
    EXPECT_EQ(grid.textures.size(), 1u);
}

template <typename T>
void ShadingMatchesThePlainRule() {
    // A tile grown past the picture's left and top edges: outside points take the border's
    // pattern. The tone runs through every threshold and its fade.
    const Rect image(0, 0, 90, 70);
    const Rect tile(-6, -4, 53, 47);
    const auto tone = MakeImage<unsigned short>(
        PixelFormat::SingleChannel(), tile,
        [](int x, int y, int) { return std::max(0, (x + 6) * 330 + y * 40); });
    const auto ink = MakeNoise<T>(PixelFormat::SingleChannel(), tile, 9);
    const BrushTexture textures = SyntheticScreens(20);
    for (float amount : {1.0f, 0.7f, 1.6f}) {
        RunFor<T> run(image);
        SingleChannelImage<T> shaded = Copy(*ink);
        RecordingProgress progress;
        DummyAbortTester abort;
        ApplyShadingTextures(run.info, shaded, Copy(*tone), 12.3, 77, amount, textures, abort,
                             &progress);
        EXPECT_TRUE(
            SamePixels<T>(shaded, *ReferenceShading(image, *ink, *tone, 13, 77, amount, textures)))
            << "amount " << amount;
        ASSERT_FALSE(progress.values.empty());
        EXPECT_DOUBLE_EQ(progress.values.back(), 1.0);
    }
}

TEST(ComicsShading, MatchesThePlainRuleAtBothDepths) {
    ShadingMatchesThePlainRule<unsigned char>();
    ShadingMatchesThePlainRule<unsigned short>();
}

// One pixel of full paper under flat textures: thresholds are strict, each layer fades in
// over 0.01 of the tone, and below a tenth of the amount the ink is solid.
TEST(ComicsShading, ThresholdsFadeAndSolidInk) {
    struct Case {
        int darkTexel;
        int lightTexel;
        int tone;
        int ink8;
        int ink16;
    };
    const Case cases[] = {
        {0, 255, 16384, 255, 32768},  // exactly 0.5: the first layer stays off
        {0, 255, 16303, 191, 24668},  // a quarter into its fade
        {0, 255, 16000, 0, 0},        // past the fade: full strength
        {255, 0, 21300, 255, 32768},  // above 0.65
        {255, 0, 20900, 0, 0},        // the second layer alone
        {9, 255, 8192, 8, 1157},      // 16-bit reads the texel on its own scale
        {255, 255, 3276, 0, 0},       // below 0.1: solid ink whatever the textures
        {255, 255, 3277, 255, 32768},
    };
    for (const Case& c : cases) {
        BrushTexture textures(2);
        textures.AppendTexture(0, Texture(8, 8, [&](int, int) { return c.darkTexel; }));
        textures.AppendTexture(1, Texture(8, 8, [&](int, int) { return c.lightTexel; }));
        const Rect r(0, 0, 1, 1);
        SingleChannelImage<unsigned short> tone(r);
        tone.Fill((unsigned short)c.tone);
        DummyAbortTester abort;
        SingleChannelImage<unsigned char> ink8(r);
        ink8.Fill(255);
        ApplyShadingTextures(RunFor<unsigned char>(r).info, ink8, tone, 15.0, 1, 1.0f, textures,
                             abort, nullptr);
        EXPECT_EQ(*ink8.ValuePointer(0, 0), c.ink8) << "tone " << c.tone;
        SingleChannelImage<unsigned short> ink16(r);
        ink16.Fill(32768);
        ApplyShadingTextures(RunFor<unsigned short>(r).info, ink16, tone, 15.0, 1, 1.0f, textures,
                             abort, nullptr);
        EXPECT_EQ(*ink16.ValuePointer(0, 0), c.ink16) << "tone " << c.tone;
    }
}

// The medium's own screens: two adjacent tiles shaded on their own give the bytes of one
// pass over their union, at both depths, so shared cells show one variant and the pattern
// runs on across the seam.
template <typename T>
void TilesJoinWithoutSeams(const BrushTexture& textures) {
    const Rect image(0, 0, 300, 200);
    const Rect whole(0, 0, 300, 200);
    const auto tone =
        MakeImage<unsigned short>(PixelFormat::SingleChannel(), whole,
                                  [](int x, int y, int) { return (x * 97 + y * 61) % 300 * 90; });
    const auto ink =
        MakeImage<T>(PixelFormat::SingleChannel(), whole, [](int, int, int) { return kMax<T>; });
    RunFor<T> run(image);
    DummyAbortTester abort;
    SingleChannelImage<T> one = Copy(*ink);
    ApplyShadingTextures(run.info, one, Copy(*tone), 41.0, 5, 0.9f, textures, abort, nullptr);
    bool same = true;
    for (const Rect& part : {Rect(0, 0, 137, 200), Rect(137, 0, 300, 200)}) {
        SingleChannelImage<T> piece(part);
        piece.CopyFrom(*ink);
        SingleChannelImage<unsigned short> partTone(part);
        partTone.CopyFrom(*tone);
        ApplyShadingTextures(run.info, piece, partTone, 41.0, 5, 0.9f, textures, abort, nullptr);
        for (int y = part.y0; y < part.y1; ++y)
            same = same && std::equal(piece.ValuePointer(part.x0, y),
                                      piece.ValuePointer(part.x0, y) + part.Width(),
                                      one.ValuePointer(part.x0, y));
    }
    EXPECT_TRUE(same);
    // The screens really shade: some ink, some paper.
    int inked = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            inked += *one.ValuePointer(x, y) < kMax<T>;
    EXPECT_GT(inked, 300 * 200 / 10);
    EXPECT_LT(inked, 300 * 200);
}

TEST(ComicsShading, TilesOfTheMediumsScreensJoinWithoutSeams) {
    testing::BuildFactory factory;
    BrushTexture textures(2);
    KVResult result;
    for (const char* name : {"Comics2-00.png", "Comics2-01.png", "Comics2-10.png"}) {
        textures.LoadTexture(result, name, 0);
        ASSERT_EQ(result, 0) << name;
    }
    textures.LoadTexture(result, "Comics2-11.png", 1);
    ASSERT_EQ(result, 0);
    TilesJoinWithoutSeams<unsigned char>(textures);
    TilesJoinWithoutSeams<unsigned short>(textures);
}

// Textures the pass cannot use end it with a render error before the ink changes; amount 0
// returns before looking at them. An abort leaves at a row start.
TEST(ComicsShading, RefusesUnusableTexturesBeforeTouchingTheInk) {
    const Rect r(0, 0, 30, 30);
    RunFor<unsigned char> run(r);
    const auto noise = MakeNoise<unsigned char>(PixelFormat::SingleChannel(), r, 3);
    SingleChannelImage<unsigned char> ink = Copy(*noise);
    SingleChannelImage<unsigned short> tone(r);
    tone.Fill(0);
    DummyAbortTester abort;

    BrushTexture mixed = SyntheticScreens(20);
    mixed.AppendTexture(0, Texture(24, 20, [](int, int) { return 0; }));
    BrushTexture oneKind(1);
    oneKind.AppendTexture(0, Texture(20, 20, [](int, int) { return 0; }));
    BrushTexture emptyKind(2);
    emptyKind.AppendTexture(0, Texture(20, 20, [](int, int) { return 0; }));
    for (const BrushTexture* textures : {&mixed, &oneKind, &emptyKind}) {
        EXPECT_THROW(
            ApplyShadingTextures(run.info, ink, tone, 15.0, 1, 1.0f, *textures, abort, nullptr),
            RenderException);
        RecordingProgress progress;
        ApplyShadingTextures(run.info, ink, tone, 15.0, 1, 0.0f, *textures, abort, &progress);
        EXPECT_TRUE(progress.values.empty());
    }
    const BrushTexture good = SyntheticScreens(20);
    for (double cell : {0.0, -4.0, std::nan("")})
        EXPECT_THROW(ApplyShadingTextures(run.info, ink, tone, cell, 1, 1.0f, good, abort, nullptr),
                     RenderException);
    EXPECT_TRUE(SamePixels<unsigned char>(ink, *noise));

    test::AlwaysAbort stop;
    EXPECT_THROW(ApplyShadingTextures(run.info, ink, tone, 15.0, 1, 1.0f, good, stop, nullptr),
                 RenderAbortException);
}

}  // namespace
}  // namespace pigmora
