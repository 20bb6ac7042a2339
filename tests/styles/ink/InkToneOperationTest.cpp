#include "styles/ink/InkToneOperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "image/RenderException.h"
#include "strokes/InkDab.h"
#include "styles/ink/InkStrokeRenderer.h"
#include "tests/support/TestImages.h"

namespace pigmora {
namespace {

using test::SamePixels;

std::shared_ptr<Image<unsigned short>> OneTexelDab(unsigned short coverage) {
    auto dab = std::make_shared<Image<unsigned short>>(PixelFormat(kColorSpaceGray, 1, false),
                                                       Rect(0, 0, 1, 1));
    *dab->PixelPointer(0, 0) = coverage;
    return dab;
}

// The ink pixel (grey, alpha) after dabs of these coverages, from a cleared pixel.
template <typename T>
std::pair<int, int> InkAfter(std::initializer_list<unsigned short> coverages, T grey = 0) {
    Image<T> ink(InkImageFormat(), Rect(3, 4, 4, 5));
    ink.PixelPointer(3, 4)[0] = grey;
    ink.PixelPointer(3, 4)[1] = 0;
    InkToneOperation<T> op(ink);
    for (unsigned short c : coverages) {
        op.SetDabImage(OneTexelDab(c));
        op.Apply({0, 0}, {3, 4});
    }
    return {ink.PixelPointer(3, 4)[0], ink.PixelPointer(3, 4)[1]};
}

TEST(InkToneOperation, LaysBlackOfTheDabsCoverageOver) {
    EXPECT_EQ(InkAfter<unsigned char>({0}), std::make_pair(0, 0));
    // An 8-bit coverage below 65 rounds to 0 and leaves even a grey pixel alone.
    EXPECT_EQ(InkAfter<unsigned char>({64}, 200), std::make_pair(200, 0));
    EXPECT_EQ(InkAfter<unsigned char>({65}, 200).second, 1);
    EXPECT_EQ(InkAfter<unsigned char>({32768}), std::make_pair(0, 255));
    EXPECT_EQ(InkAfter<unsigned short>({32768}), std::make_pair(0, 32768));
    // Coverages unite: 128 + 128 - 128 * 128 / 255.
    EXPECT_EQ(InkAfter<unsigned char>({16448, 16448}).second, 192);
    EXPECT_EQ(InkAfter<unsigned short>({16384, 16384}).second, 24576);
    // Colour is darkened towards black by the coverage.
    EXPECT_EQ(InkAfter<unsigned char>({16448}, 200).first, 200 - 200 * 128 / 255);
}

TEST(InkToneOperation, SamplesAreClampedIntoTheDab) {
    Image<unsigned char> ink(InkImageFormat(), Rect(0, 0, 1, 1));
    ink.Fill(0);
    InkToneOperation<unsigned char> op(ink);
    auto dab = std::make_shared<Image<unsigned short>>(PixelFormat(kColorSpaceGray, 1, false),
                                                       Rect(0, 0, 3, 3));
    dab->Fill(0);
    *dab->PixelPointer(2, 2) = 32768;
    op.SetDabImage(dab);
    // The quad drawer hands the last texel's corner and beyond; the read stays in the dab.
    op.Apply({2 << 16, 2 << 16}, {0, 0});
    EXPECT_EQ(ink.PixelPointer(0, 0)[1], 255);
}

// Between texels the coverage is the fixed-point blend of the four around the point: at
// (0.5, 0.25) the weights are 24576, 8192 (below), 24576 (right) and 8192 (diagonal), so
// (32768 * 24576 + 8192 * 24576 + 16384 * 8192) >> 16 = 17408.
TEST(InkToneOperation, BlendsTheFourTexelsAroundThePoint) {
    auto dab = std::make_shared<Image<unsigned short>>(PixelFormat(kColorSpaceGray, 1, false),
                                                       Rect(0, 0, 2, 2));
    *dab->PixelPointer(0, 0) = 32768;
    *dab->PixelPointer(1, 0) = 8192;
    *dab->PixelPointer(0, 1) = 0;
    *dab->PixelPointer(1, 1) = 16384;
    Image<unsigned short> deep(InkImageFormat(), Rect(0, 0, 1, 1));
    deep.Fill(0);
    InkToneOperation<unsigned short> deepOp(deep);
    deepOp.SetDabImage(dab);
    deepOp.Apply({32768, 16384}, {0, 0});
    EXPECT_EQ(deep.PixelPointer(0, 0)[1], 17408);
    Image<unsigned char> ink(InkImageFormat(), Rect(0, 0, 1, 1));
    ink.Fill(0);
    InkToneOperation<unsigned char> op(ink);
    op.SetDabImage(dab);
    op.Apply({32768, 16384}, {0, 0});
    EXPECT_EQ(ink.PixelPointer(0, 0)[1], (17408 * 255 + 0x4000) >> 15);
}

// Spans laid by ApplySpan leave the bytes of the same pixels laid one by one through Apply, in
// the ink image's format and in one the span has no loop of its own for (alpha first).
template <typename T>
void ExpectSpansMatchPixels() {
    // A 9 x 7 dab: bare left columns (0 and 64: none of their coverage reaches 8 bits), then
    // two of 65, which just does on their texels, texel values that round both ways at 8 bits,
    // full coverage in the middle.
    auto dab = std::make_shared<Image<unsigned short>>(PixelFormat(kColorSpaceGray, 1, false),
                                                       Rect(0, 0, 9, 7));
    const int left[4] = {0, 64, 65, 65};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            *dab->PixelPointer(x, y) =
                (unsigned short)(x < 4 ? left[x]
                                       : (x == 4 ? 32768 : (x * 7919 + y * 4099) % 32769));
    constexpr int k = 65536;
    const struct Span {
        IntPoint texture, step;
        int row, x0, x1;
    } spans[] = {
        {{2 * k + 123, k + 999}, {3001, 4000}, 1, 0, 40},  // inside the dab
        {{7 * k, k}, {2000, 0}, 2, -3, 44},                // into the last column, which is clamped
        {{5 * k, 5 * k + 1}, {0, 3000}, 3, 3, 30},         // into the last row
        {{-3 * k, -2 * k}, {20000, 9000}, 4, -3, 44},      // across the dab from outside it
        {{k / 2, 3 * k}, {100, 700}, 5, 0, 40},            // its bare columns: no coverage
        {{2 * k, 0}, {0, k / 4}, 8, 0, 30},                // down the column of 65
        {{0, 0}, {std::int32_t(0x80000000u), 3 * k}, 6, 1, 5},  // wrapping sums
        {{4 * k, 2 * k}, {0, 0}, 7, 10, 11},
        {{4 * k, 2 * k}, {0, 0}, 7, 20, 20},
    };
    const Rect r(-3, 0, 44, 10);
    for (const PixelFormat& format :
         {InkImageFormat(), PixelFormat(kColorSpaceGray, 1, true, 0, 0)}) {
        Image<T> spanned(format, r), pixels(format, r);
        const auto start = [](int x, int y, int c) {
            return T(c ? (x * 53 + y * 29) % 200 : (x * 37 + y * 11) % 250);
        };
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                for (int c = 0; c < 2; ++c)
                    spanned.PixelPointer(x, y)[c] = pixels.PixelPointer(x, y)[c] = start(x, y, c);
        InkToneOperation<T> a(spanned), b(pixels);
        a.SetDabImage(dab);
        b.SetDabImage(dab);
        for (const Span& s : spans) {
            a.ApplySpan(s.texture, s.step, {s.x0, s.row}, s.x1 - s.x0);
            std::uint32_t u = std::uint32_t(s.texture.x), v = std::uint32_t(s.texture.y);
            for (int x = s.x0; x < s.x1;
                 ++x, u += std::uint32_t(s.step.x), v += std::uint32_t(s.step.y))
                b.Apply({std::int32_t(u), std::int32_t(v)}, {x, s.row});
        }
        int differences = 0, changed = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                for (int c = 0; c < 2; ++c) {
                    differences += spanned.PixelPointer(x, y)[c] != pixels.PixelPointer(x, y)[c];
                    changed += pixels.PixelPointer(x, y)[c] != start(x, y, c);
                }
        EXPECT_EQ(differences, 0) << format.alphaLast;
        EXPECT_GT(changed, 200) << format.alphaLast;
        // The bare columns' span leaves its row alone at 8 bits.
        if constexpr (sizeof(T) == 1) {
            for (int x = 0; x < 40; ++x)
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ(spanned.PixelPointer(x, 5)[c], start(x, 5, c)) << x;
        }
    }
}

TEST(InkToneOperation, SpansGiveThePixelsOfApplyOneByOne) {
    ExpectSpansMatchPixels<unsigned char>();
    ExpectSpansMatchPixels<unsigned short>();
}

std::shared_ptr<Image<unsigned char>> Texture(int w, int h, unsigned char alpha) {
    auto t = std::make_shared<Image<unsigned char>>(PixelFormat(kColorSpaceGray, 1, true),
                                                    Rect(0, 0, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            t->PixelPointer(x, y)[0] = 0;
            t->PixelPointer(x, y)[1] = x < w / 2 ? alpha : 0;
        }
    return t;
}

TEST(InkDabs, SideFollowsTheTextureAndTheSizeWithinTheFixedPointRange) {
    const auto t = Texture(64, 32, 255);
    const struct {
        float size;
        int side;
    } cases[] = {{10.0f, 32}, {40.5f, 41}, {0.0f, 32}, {1e9f, 32767}, {NAN, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(InkDabSide(*t, c.size), c.side) << c.size;
    EXPECT_EQ(InkDabSide(*Texture(2, 1, 255), 1.0f), 3) << "at least 3";
}

TEST(InkDabs, TheWholeTextureIsSqueezedIntoTheDab) {
    const auto t = Texture(64, 32, 200);
    t->PixelPointer(20, 6)[1] = 51;
    std::vector<std::shared_ptr<Image<unsigned short>>> dabs =
        MakeDabImages(InkDabRecipes(1, 10.0f, {t}), nullptr);
    ASSERT_EQ(dabs.size(), 1u);
    const Image<unsigned short>& dab = *dabs[0];
    EXPECT_EQ(dab.GetRect(), Rect(0, 0, 32, 32));
    EXPECT_EQ(dab.format.totalChannels, 1);
    // Dab (x, y) reads the texture at (2x, y).
    EXPECT_EQ(*dab.PixelPointer(10, 6), (51 * 32768 + 128) / 255);
    EXPECT_EQ(*dab.PixelPointer(3, 20), (200 * 32768 + 128) / 255);
    EXPECT_EQ(*dab.PixelPointer(20, 20), 0);
    // A texture without alpha is read as ink on white.
    auto plain = std::make_shared<Image<unsigned char>>(PixelFormat(kColorSpaceGray, 1, false),
                                                        Rect(0, 0, 8, 8));
    plain->Fill(55);
    const auto inked = MakeDabImages(InkDabRecipes(1, 2.0f, {plain}), nullptr);
    EXPECT_EQ(*inked[0]->PixelPointer(1, 1), (200 * 32768 + 128) / 255);
}

TEST(InkDabs, SetsDealTheTexturesInTurnAndShareTheCachedDabs) {
    const std::vector<std::shared_ptr<Image<unsigned char>>> three = {
        Texture(64, 16, 255), Texture(64, 16, 128), Texture(64, 16, 64)};
    const std::vector<DabRecipe> recipes = InkDabRecipes(20, 5.0f, three);
    ASSERT_EQ(recipes.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(recipes[i].texture, three[i % 3]) << i;
        EXPECT_EQ(recipes[i].kind, DabKind::kInk);
    }
    DabImageCache cache;
    cache.Hold(recipes);
    EXPECT_EQ(cache.Size(), 3u);
    Image<unsigned char> ink(InkImageFormat(), Rect(0, 0, 4, 4));
    InkOperationList<unsigned char> ops, fresh;
    CreateInkToneOperations(ink, ops, 20, 5.0f, three, &cache);
    CreateInkToneOperations(ink, fresh, 20, 5.0f, three);
    ASSERT_EQ(ops.size(), 20u);
    EXPECT_EQ(ops[4]->dabImage, cache.Find(recipes[1])) << "the setup's dab, not a new one";
    EXPECT_TRUE(SamePixels(*ops[4]->dabImage, *fresh[4]->dabImage));
    EXPECT_TRUE(InkDabRecipes(20, 5.0f, {}).empty());
    EXPECT_THROW(InkDabRecipes(2, 5.0f, {nullptr}), RenderException);
}

// The alpha of a one-pixel ink image after the modulation under this tone and source alpha.
template <typename T>
int Modulated(int alpha, unsigned short tone, int sourceAlpha = -1, double weight = 1.0) {
    Image<T> ink(InkImageFormat(), Rect(0, 0, 1, 1));
    ink.PixelPointer(0, 0)[0] = 0;
    ink.PixelPointer(0, 0)[1] = T(alpha);
    SingleChannelImage<unsigned short> toneImage(Rect(0, 0, 1, 1));
    *toneImage.ValuePointer(0, 0) = tone;
    Image<T> source(sourceAlpha < 0 ? PixelFormat::RGB() : PixelFormat::RGBA(), Rect(0, 0, 1, 1));
    source.Fill(T(sourceAlpha < 0 ? 0 : sourceAlpha));
    ModulateInkAlphaByTone(ink, toneImage, source, nullptr, nullptr, weight);
    EXPECT_EQ(ink.format.straightAlpha, 1);
    return ink.PixelPointer(0, 0)[1];
}

TEST(ModulateInkAlphaByTone, BendsTheCoverageTwiceByTheTone) {
    // White tone (b = 0): the first curve takes 127 to 0 and 128 to 1, the second both to 0.
    EXPECT_EQ(Modulated<unsigned char>(127, 32768), 0);
    EXPECT_EQ(Modulated<unsigned char>(128, 32768), 0);
    EXPECT_EQ(Modulated<unsigned char>(255, 32768), 255);
    // Black tone (b = 255) pushes 200 to 255.
    EXPECT_EQ(Modulated<unsigned char>(200, 0), 255);
    EXPECT_EQ(Modulated<unsigned short>(25000, 0), 32768);
    EXPECT_EQ(Modulated<unsigned short>(16000, 32768), 0);
    // Mid grey barely changes the coverage.
    EXPECT_NEAR(Modulated<unsigned char>(100, 16384), 100, 2);
    // The source's alpha scales the result; a transparent source leaves no ink.
    EXPECT_EQ(Modulated<unsigned char>(200, 0, 255), 255);
    EXPECT_EQ(Modulated<unsigned char>(200, 0, 0), 0);
    EXPECT_EQ(Modulated<unsigned char>(200, 0, 51), 51);
    EXPECT_EQ(Modulated<unsigned short>(200, 0, 0), 0);
    // Weight 0 skips the curve.
    EXPECT_EQ(Modulated<unsigned char>(100, 32768, -1, 0.0), 100);
    EXPECT_EQ(Modulated<unsigned char>(100, 32768, 102, 0.0), 40);
}

// The modulation written out plainly, pixel by pixel, each read through the rects.
template <typename T>
void ReferenceModulate(Image<T>& ink, const SingleChannelImage<unsigned short>& tone,
                       const Image<T>& source, double weight) {
    constexpr unsigned kMax = sizeof(T) == 1 ? 255 : 32768;
    const auto overlay = [](unsigned x, unsigned b) {
        if constexpr (sizeof(T) == 1)
            return x < 128 ? 2 * b * x / 255 : 255 - 2 * (255 - b) * (255 - x) / 255;
        else
            return x < 16384 ? (2 * b * x) >> 15 : 32768 - ((2 * (32768 - b) * (32768 - x)) >> 15);
    };
    const Rect& r = ink.GetRect();
    const float wf = float(weight);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            T* p = ink.PixelPointer(x, y);
            const unsigned a = p[ink.format.AlphaIndex()];
            for (int c = 0; c < ink.format.colorChannels && a > 0; ++c) {
                T& v = p[ink.format.ColorIndex(c)];
                v = T(std::min<unsigned>((unsigned(v) * kMax + a / 2) / a, kMax));
            }
            const IntPoint tp = tone.GetRect().ReflectPoint(IntPoint{x, y});
            const unsigned t = *tone.ValuePointer(tp.x, tp.y);
            const unsigned b =
                sizeof(T) == 1 ? 255 - ((t * 255 + 0x4000) >> 15) : 32768 - std::min(t, 32768u);
            double alpha = std::trunc(double(a) * (1.0 - double(wf)) +
                                      double(float(overlay(overlay(a, b), b)) * wf));
            if (source.format.hasAlpha) {
                const IntPoint sp = source.GetRect().ClampPoint(IntPoint{x, y});
                const float s = float(source.PixelPointer(sp.x, sp.y)[source.format.AlphaIndex()]);
                alpha = sizeof(T) == 1 ? std::trunc(float(alpha) * (s / 255.0f))
                                       : std::trunc(float(alpha) * (1.0f / 32768.0f) * s);
            }
            p[ink.format.AlphaIndex()] = T(std::clamp(alpha, 0.0, double(kMax)));
        }
}

// Over a tone smaller than the ink, mirrored on every side and clamped beyond the mirror, and
// a source clamped into its own smaller rect, with or without alpha, the colour before or after
// the alpha and a third of it black: the bytes of the plain rule.
template <typename T>
void ExpectModulationMatchesReference() {
    const Rect r(-9, 1, 14, 12);
    SingleChannelImage<unsigned short> toneImage(Rect(0, 3, 6, 7));
    RandomGenerator random(3);
    for (int y = 3; y < 7; ++y)
        for (int x = 0; x < 6; ++x)
            *toneImage.ValuePointer(x, y) = (unsigned short)random.NextInt(32769);
    for (const PixelFormat& format :
         {InkImageFormat(), PixelFormat(kColorSpaceGray, 1, true, 0, 0)})
        for (const PixelFormat& sourceFormat : {PixelFormat::RGBA(), PixelFormat::RGB()})
            for (double weight : {1.0, 0.37}) {
                auto noise = test::MakeNoise<T>(format, r, 5);
                Image<T> fast(format, r), plain(format, r);
                for (int y = r.y0; y < r.y1; ++y)
                    for (int x = r.x0; x < r.x1; ++x)
                        for (int c = 0; c < 2; ++c) {
                            const T v = c == format.ColorIndex(0) && (x + y) % 3 == 0
                                            ? T(0)
                                            : noise->PixelPointer(x, y)[c];
                            fast.PixelPointer(x, y)[c] = plain.PixelPointer(x, y)[c] = v;
                        }
                auto source = test::MakeNoise<T>(sourceFormat, Rect(1, 2, 8, 5), 7);
                ModulateInkAlphaByTone(fast, toneImage, *source, nullptr, nullptr, weight);
                ReferenceModulate(plain, toneImage, *source, weight);
                EXPECT_TRUE(SamePixels(fast, plain))
                    << format.alphaLast << " " << sourceFormat.hasAlpha << " " << weight;
            }
}

TEST(ModulateInkAlphaByTone, GivesTheBytesOfThePlainRule) {
    ExpectModulationMatchesReference<unsigned char>();
    ExpectModulationMatchesReference<unsigned short>();
}

TEST(ModulateInkAlphaByTone, ReadsTheToneMirroredAndTheSourceClamped) {
    Image<unsigned char> ink(InkImageFormat(), Rect(0, 0, 3, 1));
    for (int x = 0; x < 3; ++x) {
        ink.PixelPointer(x, 0)[0] = 0;
        ink.PixelPointer(x, 0)[1] = 200;
    }
    SingleChannelImage<unsigned short> tone(Rect(0, 0, 2, 1));
    *tone.ValuePointer(0, 0) = 32768;
    *tone.ValuePointer(1, 0) = 0;
    Image<unsigned char> source(PixelFormat::RGBA(), Rect(0, 0, 1, 1));
    source.Fill(255);
    ModulateInkAlphaByTone(ink, tone, source, nullptr, nullptr, 1.0);
    // White tone: 200 -> 145 -> 35; black tone: 255; the third pixel reads the tone mirrored
    // about the last one, the white again.
    EXPECT_EQ(ink.PixelPointer(0, 0)[1], 35);
    EXPECT_EQ(ink.PixelPointer(1, 0)[1], 255);
    EXPECT_EQ(ink.PixelPointer(2, 0)[1], 35);
}

}  // namespace
}  // namespace pigmora
