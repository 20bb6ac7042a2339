#include "styles/colorpencil/PencilOperation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "image/ImageImpl.h"
#include "image/RandomGenerator.h"
#include "strokes/RenderStrokeQuadsWithOperations.h"
#include "styles/colorpencil/ColorPencilStrokeRenderer.h"
#include "tests/support/StageDriver.h"
#include "tests/support/TestProgress.h"

namespace pigmora {
namespace {

const PixelFormat kDabFormat(kColorSpaceGray, 1, true, 0, 1);
const PixelFormat kLayerFormat(kColorSpaceRGB, 3, true, 0, 1);

template <typename T>
constexpr unsigned kMax = sizeof(T) == 1 ? 255u : 32768u;

// A dab whose texel (x, y) holds grey g(x, y) <= alpha a(x, y).
std::shared_ptr<Image<unsigned short>> MakeDab(int w, int h) {
    auto dab = std::make_shared<Image<unsigned short>>(kDabFormat, Rect(0, 0, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned short* p = dab->PixelPointer(x, y);
            p[1] = (unsigned short)(std::min(32768, 3000 + 6100 * x + 4700 * y));
            p[0] = (unsigned short)(p[1] * (x + 2) / (x + 3));
        }
    return dab;
}

// The rule as written, in plain arithmetic, with the point held inside the dab.
void ReferenceSample(const Image<unsigned short>& dab, long long x, long long y, unsigned out[2]) {
    const Rect r = dab.GetRect();
    x = std::clamp(x, 0LL, r.x1 * 65536LL - 50);
    y = std::clamp(y, 0LL, r.y1 * 65536LL - 50);
    const int ix = int(x >> 16), iy = int(y >> 16);
    const long long fx = x & 0xFFFF, fy = y & 0xFFFF;
    const long long w11 = (fx * fy) >> 16, w01 = fy - w11, w10 = fx - w11, w00 = 65536 - fx - w01;
    const auto at = [&](int px, int py, int c) {
        return (long long)dab.PixelPointer(std::min(px, r.x1 - 1), std::min(py, r.y1 - 1))[c];
    };
    for (int c = 0; c < 2; ++c)
        out[c] = unsigned((at(ix, iy, c) * w00 + at(ix + 1, iy, c) * w10 + at(ix, iy + 1, c) * w01 +
                           at(ix + 1, iy + 1, c) * w11) >>
                          16);
}

template <typename T>
class PencilOperationTest : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(PencilOperationTest, ChannelTypes);

// Every pixel gets the dab's bilinear sample times the premultiplied colour, laid 'over' it.
TYPED_TEST(PencilOperationTest, LaysTheColourThroughTheDabSample) {
    using T = TypeParam;
    const unsigned M = kMax<T>;
    Image<T> target(kLayerFormat, Rect(0, 0, 1, 1));
    PencilOperation<T> op(target);
    const auto dab = MakeDab(5, 4);
    op.SetDabImage(dab);
    Pixel<T> colour(PixelFormat(kColorSpaceRGB, 3, true, 1, 1));  // straight
    colour[0] = T(M * 9 / 10), colour[1] = T(M / 3), colour[2] = T(M / 7), colour[3] = T(M * 3 / 4);
    op.SetColor(colour);
    const Pixel<T>& c = op.color;  // premultiplied by SetColor
    for (long long y = -70000; y < 5 * 65536; y += 23456)
        for (long long x = -70000; x < 6 * 65536; x += 19999) {
            const T start[4] = {T(M / 5), T(M / 2), T(M / 9), T(M * 3 / 5)};
            std::memcpy(target.PixelPointer(0, 0), start, sizeof(start));
            op.Apply({int(x), int(y)}, {0, 0});
            unsigned s[2];
            ReferenceSample(*dab, x, y, s);
            const unsigned pa = (s[1] * unsigned(c[3])) >> 15;
            for (int i = 0; i < 4; ++i) {
                const unsigned p = i == 3 ? pa : (s[0] * unsigned(c[i])) >> 15;
                const unsigned want = p + start[i] - unsigned(start[i]) * pa / M;
                ASSERT_EQ(target.PixelPointer(0, 0)[i], want) << x << "," << y << " channel " << i;
            }
        }
}

TYPED_TEST(PencilOperationTest, NoCoverageLeavesThePixelAndFullCoverageReplacesIt) {
    using T = TypeParam;
    const T M = T(kMax<T>);
    Image<T> target(kLayerFormat, Rect(0, 0, 2, 1));
    PencilOperation<T> op(target);
    auto dab = std::make_shared<Image<unsigned short>>(kDabFormat, Rect(0, 0, 2, 1));
    const unsigned short texels[4] = {20000, 0, 32768, 32768};  // (grey, alpha) per texel
    std::memcpy(dab->PixelPointer(0, 0), texels, sizeof(texels));
    op.SetDabImage(dab);
    // A colour without alpha is painted opaque.
    Pixel<T> colour(PixelFormat::RGB());
    colour[0] = T(M / 4), colour[1] = T(M / 2), colour[2] = M;
    op.SetColor(colour);
    const T start[8] = {T(M / 3), T(M / 3), T(M / 3), T(M / 2),
                        T(M / 3), T(M / 3), T(M / 3), T(M / 2)};
    std::memcpy(target.PixelPointer(0, 0), start, sizeof(start));
    op.Apply({0, 0}, {0, 0});
    op.Apply({65536, 0}, {1, 0});
    const T* p = target.PixelPointer(0, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[i], start[i]) << "alpha 0 leaves channel " << i;
    const T want[4] = {T(M / 4), T(M / 2), M, M};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[4 + i], want[i]) << "a full dab paints channel " << i;
}

// The quads hand the dab's last texel; what lies beyond it in memory is never read.
TYPED_TEST(PencilOperationTest, SamplesOnAndPastTheLastTexelReadOnlyTheDab) {
    using T = TypeParam;
    Image<unsigned short> wide(kDabFormat, Rect(0, 0, 6, 5));
    wide.Fill(0);  // the column and row beyond the dab are empty
    auto dab = std::make_shared<Image<unsigned short>>(wide.View(Rect(0, 0, 4, 3)));
    dab->Fill(32768);
    Image<T> target(kLayerFormat, Rect(0, 0, 1, 1));
    PencilOperation<T> op(target);
    op.SetDabImage(dab);
    Pixel<T> colour(PixelFormat::RGB());
    colour.Fill(T(kMax<T> / 2));
    op.SetColor(colour);
    for (const IntPoint t : {IntPoint{3 * 65536 + 40000, 2 * 65536 + 50000},
                             IntPoint{3 * 65536 + 65535, 0}, IntPoint{9 * 65536, 7 * 65536}}) {
        target.Fill(0);
        op.Apply(t, {0, 0});
        EXPECT_EQ(target.PixelPointer(0, 0)[3], T(kMax<T>)) << t.x << "," << t.y;
        EXPECT_EQ(target.PixelPointer(0, 0)[0], T(kMax<T> / 2)) << t.x << "," << t.y;
    }
}

// A span laid at once against the same pixels laid one by one, over targets with and without
// alpha (alpha first or last, one or three colours), with an RGB and a grey colour. The dab is
// a view into a larger image whose other texels are full, so a span that reads past the dab's
// last column or row shows; its empty column and partial texels take both of Apply's ways.
template <typename T>
void ExpectSpansMatchPixels() {
    const unsigned M = kMax<T>;
    Image<unsigned short> wide(kDabFormat, Rect(0, 0, 8, 6));
    wide.Fill(32768);
    auto dab = std::make_shared<Image<unsigned short>>(wide.View(Rect(0, 0, 6, 4)));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            unsigned short* p = dab->PixelPointer(x, y);
            p[1] = (unsigned short)(x == 2 ? 0 : (x * 3571 + y * 6007 + 9000) % 32769);
            p[0] = (unsigned short)((x * 7919 + y * 4729) % (p[1] + 1));
        }
    const PixelFormat targets[] = {kLayerFormat, PixelFormat::RGB(),
                                   PixelFormat(kColorSpaceRGB, 3, true, 0, 0),
                                   PixelFormat(kColorSpaceGray, 1, true, 0, 1)};
    Pixel<T> rgb(PixelFormat(kColorSpaceRGB, 3, true, 1, 1));  // straight
    rgb[0] = T(M * 9 / 10), rgb[1] = T(M / 3), rgb[2] = T(M - 1), rgb[3] = T(M * 3 / 4);
    Pixel<T> grey(PixelFormat(kColorSpaceGray, 1, false));
    grey[0] = T(M / 5);
    constexpr int U = 65536;
    const struct {
        int x0, x1, row;
        IntPoint texture, step;
    } spans[] = {
        {0, 9, 0, {U + 300, U + 5000}, {U / 2, U / 5}},           // inside the dab
        {2, 7, 1, {4 * U + 60000, 2 * U + 100}, {1, 0}},          // just short of the last column
        {0, 30, 2, {-70000, -30000}, {20000, 9000}},              // from outside into the corner
        {3, 28, 3, {7 * U, 5 * U}, {-15000, -12345}},             // from beyond the corner back
        {4, 5, 4, {5 * U + 40000, 3 * U + 50000}, {0, 0}},        // on the last texel
        {1, 20, 5, {2 * U + 777, 3 * U + 65535}, {7001, -3001}},  // along the last row
        {6, 6, 6, {0, 0}, {1, 1}},                                // empty
    };
    for (const PixelFormat& format : targets) {
        const Rect r(0, 0, 30, 7);
        Image<T> spanned(format, r), pixels(format, r), start(format, r);
        for (int y = 0; y < r.y1; ++y)
            for (int x = 0; x < r.x1; ++x)
                for (int c = 0; c < format.totalChannels; ++c) {
                    // Premultiplied: no colour above the alpha, which comes last or first.
                    const bool alpha = format.hasAlpha && c == format.AlphaIndex();
                    const unsigned v = (x * 37 + y * 11 + c * 5) % (M / 2);
                    start.PixelPointer(x, y)[c] = T(alpha ? M - v : v);
                }
        // One pair of operations for both colours: a span must lay the colour set last.
        PencilOperation<T> a(spanned), b(pixels);
        a.SetDabImage(dab);
        b.SetDabImage(dab);
        for (const Pixel<T>* colour : {&rgb, &grey}) {
            spanned.CopyFrom(start);
            pixels.CopyFrom(start);
            a.SetColor(*colour);
            b.SetColor(*colour);
            for (const auto& s : spans) {
                const int n = s.x1 - s.x0;
                a.ApplySpan(s.texture, s.step, {s.x0, s.row}, n);
                for (int k = 0; k < n; ++k)
                    b.Apply({s.texture.x + k * s.step.x, s.texture.y + k * s.step.y},
                            {s.x0 + k, s.row});
            }
            int differences = 0, changed = 0;
            for (int y = 0; y < r.y1; ++y)
                for (int x = 0; x < r.x1; ++x)
                    for (int c = 0; c < format.totalChannels; ++c) {
                        const T v = pixels.PixelPointer(x, y)[c];
                        differences += spanned.PixelPointer(x, y)[c] != v;
                        changed += start.PixelPointer(x, y)[c] != v;
                    }
            EXPECT_GT(changed, 40);
            EXPECT_EQ(differences, 0)
                << format.totalChannels << " channels, alpha " << format.AlphaIndex()
                << ", colour of " << colour->format.colorChannels;
        }
    }
}

TEST(PencilOperationSpans, GiveThePixelsOfApplyOneByOne) {
    ExpectSpansMatchPixels<unsigned char>();
    ExpectSpansMatchPixels<unsigned short>();
}

TEST(PencilDabs, CycleTheBrushesAndDrawStrengthThenToneMix) {
    std::vector<std::shared_ptr<Image<unsigned char>>> brushes;
    for (int i = 0; i < 3; ++i)
        brushes.push_back(std::make_shared<Image<unsigned char>>(
            PixelFormat(kColorSpaceGray, 1, true, 1, 1), Rect(0, 0, 8, 8)));
    for (const float grain : {0.0f, 1.0f}) {
        const auto recipes = PencilDabRecipesFor(20, 7.2f, 0.8, 41, grain, brushes);
        ASSERT_EQ(recipes.size(), 20u);
        RandomGenerator generator(41);
        double largestMix = 0.0;
        for (std::size_t i = 0; i < recipes.size(); ++i) {
            const DabRecipe& r = recipes[i];
            EXPECT_EQ(r.kind, DabKind::kPencil);
            EXPECT_EQ(r.texture, brushes[i % 3]) << i;
            EXPECT_EQ(r.side, 8);
            const double h = generator.NextDoubleInRange(0.75, 1.0);
            EXPECT_EQ(r.coverageScale, 0.8 * h) << i;
            EXPECT_EQ(r.greyMix, generator.NextDouble(double(grain) * 0.75 + 0.25)) << i;
            largestMix = std::max(largestMix, r.greyMix);
        }
        EXPECT_LE(largestMix, grain == 0.0f ? 0.25 : 1.0);
        if (grain == 1.0f) {
            EXPECT_GT(largestMix, 0.25) << "the whole grain shows on some dabs";
        }
    }
    EXPECT_TRUE(PencilDabRecipesFor(20, 5.0f, 1.0, 1, 1.0f, {}).empty());
}

// A side beyond the 16.16 texture range, or none at all, is held to 3..32767.
TEST(PencilDabs, SidesAreHeldToTheTextureRange) {
    const std::vector<std::shared_ptr<Image<unsigned char>>> brush = {
        std::make_shared<Image<unsigned char>>(PixelFormat(kColorSpaceGray, 1, true, 1, 1),
                                               Rect(0, 0, 4, 4))};
    const struct {
        float size;
        int side;
    } cases[] = {{0.5f, 3}, {3.2f, 4}, {40000.0f, 32767}, {1e30f, 32767}, {std::nanf(""), 3}};
    for (const auto& c : cases)
        EXPECT_EQ(PencilDabRecipesFor(1, c.size, 1.0, 1, 1.0f, brush)[0].side, c.side) << c.size;
}

// A stroke narrower than the minimum is drawn 1.5 pixels wide, and one without a vector as a
// square along +x.
TEST(PencilQuads, NarrowStrokesAreDrawnAtTheMinimumWidth) {
    Image<unsigned char> layer(kLayerFormat, Rect(0, 0, 20, 20));
    std::vector<std::shared_ptr<PencilOperation<unsigned char>>> ops;
    auto dab = std::make_shared<Image<unsigned short>>(kDabFormat, Rect(0, 0, 4, 4));
    dab->Fill(32768);
    BindDabOperations(layer, std::vector<std::shared_ptr<Image<unsigned short>>>{dab}, ops);
    StrokeRecord stroke;
    stroke.x = 10.0f, stroke.y = 10.0f, stroke.size = 0.1f;
    stroke.color.format = PixelFormat::RGB();
    stroke.color.Fill(200);
    test::CountingAbortTester abort;
    test::NoProgress progress;
    const ColorOperationList<unsigned char> list(ops.begin(), ops.end());
    for (const float minimum : {0.0f, kPencilMinimumWidth}) {
        layer.Fill(0);
        RenderStrokeQuadsWithOperations(std::vector<StrokeRecord>{stroke}, layer, layer.GetRect(),
                                        list, 1.0f, abort, progress, nullptr, minimum);
        int painted = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                painted += layer.PixelPointer(x, y)[3] != 0;
        if (minimum == 0.0f) {
            EXPECT_EQ(painted, 0) << "a tenth of a pixel covers no pixel centre";
        } else {
            EXPECT_GE(painted, 1);
            EXPECT_LE(painted, 4) << "a square of 1.5 pixels";
        }
    }
}

}  // namespace
}  // namespace pigmora
