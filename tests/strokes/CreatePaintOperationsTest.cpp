/*
 * Checks the list of operations that CreatePaintOperations builds from brush textures, down to the
 * exact numbers in their dabs. Targets keeps the layer, the height map and the operation list
 * together; Create refills the list and Centre reads the middle texel of one dab. Textures of one
 * constant value let the expected numbers follow from short formulas. The tests then cover seeded
 * grey mixing, the cycling of textures, empty and failing input, and dabs shared through a
 * DabImageCache.
 */
#include "strokes/CreatePaintOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"

namespace pigmora {
namespace {

const PixelFormat kTextureFormat(kColorSpaceGray, 1, true, 1, 1);
// Two colour channels plus alpha, which hold strength, height and coverage in that order.
const PixelFormat kDabFormat(kColorSpaceGray, 2, true, 0, 1);

std::shared_ptr<Image<unsigned char>> Uniform(int grey, int alpha) {
    auto t = std::make_shared<Image<unsigned char>>(kTextureFormat, Rect(0, 0, 8, 6));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            t->PixelPointer(x, y)[0] = (unsigned char)grey;
            t->PixelPointer(x, y)[1] = (unsigned char)alpha;
        }
    }
    return t;
}

using Textures = std::vector<std::shared_ptr<Image<unsigned char>>>;

// The operations keep the addresses of layer and height, so a Targets object has to stay in place
// while they are used. operations is declared last and therefore destroyed first.
template <typename T>
struct Targets {
    Image<T> layer{PixelFormat::RGBA(), Rect(0, 0, 4, 4)};
    Image<unsigned short> height{PixelFormat(kColorSpaceGray, 1, true), Rect(0, 0, 4, 4)};
    std::vector<std::shared_ptr<PaintOperation<T>>> operations;

    int Create(int count, float size, double c, double d, int seed, float f,
               const Textures& textures, const DabImageCache* cache = nullptr) {
        return CreatePaintOperations<T>(layer, height, operations, count, size, c, d, seed, f,
                                        textures, cache);
    }
    // strength, height, coverage at the middle of operation i's dab
    std::vector<int> Centre(int i) const {
        // In the smallest dab, 3 by 3, this is texel (1, 1), the only one inside the zero ring.
        const Image<unsigned short>& dab = *operations[std::size_t(i)]->dabImage;
        const unsigned short* p = dab.PixelPointer(dab.Width() / 2, dab.Height() / 2);
        return {p[0], p[1], p[2]};
    }
};

template <typename T>
class CreatePaintOperationsTyped : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
// Runs the typed tests for 8-bit and 16-bit layers. Height map and dabs are 16-bit in both, so the
// expected numbers are the same.
TYPED_TEST_SUITE(CreatePaintOperationsTyped, ChannelTypes);

TEST(CreatePaintOperationsTest, DabSideIsTheCeilingOfTheBrushSizeAndAtLeastThree) {
    struct Case {
        float size;
        int side;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {{10.2f, 11}, {10.0f, 10},   {3.0f, 3},  {2.5f, 3},
                                     {1.0f, 3},   {0.5f, 3},     {0.0f, 3},  {-4.0f, 3},
                                     {nan, 3},    {1e9f, 32767}, {-1e30f, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(PaintDabSide(c.size), c.side) << c.size;

    Targets<unsigned char> t;
    // The size 1e9 is tested through PaintDabSide alone: a real dab with sides of 32767 would have
    // more than a billion texels.
    for (float size : {10.2f, 10.0f, 1.0f, 0.0f, -2.0f}) {
        ASSERT_EQ(t.Create(2, size, 1.0, 0.5, 3, 0.2f, {Uniform(255, 255)}), 2);
        for (const auto& op : t.operations) {
            EXPECT_EQ(op->dabImage->GetRect(), Rect(0, 0, PaintDabSide(size), PaintDabSide(size)));
            EXPECT_EQ(op->dabImage->format, kDabFormat);
            EXPECT_EQ(op->sample.format, kDabFormat);
        }
    }
    // The smallest dab still has one painted texel inside its zero ring.
    ASSERT_EQ(t.Create(1, 0.3f, 1.0, 1.0, 3, 0.0f, {Uniform(255, 255)}), 1);
    EXPECT_EQ(t.Centre(0)[2], 32768);
    EXPECT_EQ(t.operations[0]->dabImage->PixelPointer(0, 1)[2], 0);
}

TYPED_TEST(CreatePaintOperationsTyped, HeightScaleRisesOverTheListToFull) {
    Targets<TypeParam> t;
    const double c = 0.8;
    ASSERT_EQ(t.Create(20, 6.0f, c, 1.0, 9, 0.0f, {Uniform(255, 255)}), 20);
    ASSERT_EQ(t.operations.size(), 20u);
    // With base 0 and white opaque texels, height = trunc(k * scale_i), k = 0.8.
    EXPECT_EQ(t.Centre(0)[1], 11272);   // scale_0 = 14090
    EXPECT_EQ(t.Centre(19)[1], 26214);  // scale_19 = 32768
    for (int i = 0; i < 20; ++i) {
        // For i = 0 this is 0.4 + 0.6 / 20 = 0.43, which gives 14090 after truncation and a height
        // of 0.8 * 14090 = 11272. For i = 19 it reaches 1, and min keeps a rounding error from
        // going above.
        const double f = std::min(1.0, 0.5 * c + (1.0 - 0.5 * c) * (i + 1) / 20.0);
        const int scale = int(f * 32768.0);
        EXPECT_EQ(t.Centre(i)[1], int(0.8 * scale)) << i;
        EXPECT_EQ(t.Centre(i)[2], 26214) << i;
        EXPECT_EQ(t.operations[std::size_t(i)]->paintLayer, &t.layer);
        EXPECT_EQ(t.operations[std::size_t(i)]->heightMap, &t.height);
    }
    // Height base 0 lifts everything to 32768: the height is trunc(k * 32768).
    ASSERT_EQ(t.Create(3, 6.0f, 0.5, 0.0, 9, 0.0f, {Uniform(0, 255)}), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.Centre(i)[1], 16384) << i;
}

TEST(CreatePaintOperationsTest, GreyMixIsOneSeededDrawPerOperationInListOrder) {
    Targets<unsigned char> t;
    const float f = 0.6f;
    ASSERT_EQ(t.Create(6, 5.0f, 1.0, 0.5, 17, f, {Uniform(0, 255)}), 6);
    // Replays the draws with a generator of the same seed, so one extra or missing draw would
    // shift the later strengths.
    RandomGenerator generator(17);
    std::vector<std::vector<int>> first;
    for (int i = 0; i < 6; ++i) {
        // Black texels: strength = trunc((1 - u_i) * coverage).
        const double u = generator.NextDouble(double(f) * 0.5);
        EXPECT_EQ(t.Centre(i)[0], int((1.0 - u) * 32768.0)) << i;
        first.push_back(t.Centre(i));
    }
    ASSERT_EQ(t.Create(6, 5.0f, 1.0, 0.5, 17, f, {Uniform(0, 255)}), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t.Centre(i), first[std::size_t(i)]);
    ASSERT_EQ(t.Create(6, 5.0f, 1.0, 0.5, 18, f, {Uniform(0, 255)}), 6);
    EXPECT_NE(t.Centre(0), first[0]);
}

TYPED_TEST(CreatePaintOperationsTyped, TexturesAreUsedRoundRobinWithADabEach) {
    Targets<TypeParam> t;
    const Textures textures = {Uniform(255, 255), Uniform(255, 128), Uniform(255, 64)};
    // Alpha scaled from 255 to 32768 and truncated: 128 * 32768 / 255 = 16448.25 and 64 * 32768 /
    // 255 = 8224.1.
    const std::vector<int> coverage = {32768, 16448, 8224};
    ASSERT_EQ(t.Create(7, 4.0f, 1.0, 0.5, 1, 0.4f, textures), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(t.Centre(i)[2], coverage[std::size_t(i % 3)]) << i;
        EXPECT_EQ(t.operations[std::size_t(i)]->dabImage.use_count(), 1) << i;
    }
    EXPECT_NE(t.operations[0]->dabImage, t.operations[3]->dabImage);
    // A built operation paints its targets.
    t.layer.Fill(0);
    t.height.Fill(0);
    const int m = sizeof(TypeParam) == 1 ? 255 : 32768;
    Pixel<TypeParam> colour(PixelFormat::RGBA());
    colour.Fill(TypeParam(m));
    t.operations[0]->SetColor(colour);
    // The first point has 16 fraction bits, so 2 << 16 is texel (2, 2), the middle of the 4 by 4
    // dab; the second point is the target pixel.
    t.operations[0]->Apply({2 << 16, 2 << 16}, {1, 2});
    EXPECT_EQ(t.layer.PixelPointer(1, 2)[3], m);
    EXPECT_EQ(t.height.PixelPointer(1, 2)[1], 32768);
}

TEST(CreatePaintOperationsTest, NoOperationsAndMissingTextures) {
    Targets<unsigned short> t;
    ASSERT_EQ(t.Create(2, 4.0f, 1.0, 0.5, 1, 0.0f, {Uniform(255, 255)}), 2);
    EXPECT_EQ(t.Create(0, 4.0f, 1.0, 0.5, 1, 0.0f, {Uniform(255, 255)}), 0);
    EXPECT_TRUE(t.operations.empty());
    ASSERT_EQ(t.Create(1, 4.0f, 1.0, 0.5, 1, 0.0f, {Uniform(255, 255)}), 1);
    // With a count below 1 the textures are not asked for, so the empty list does not throw. A
    // successful Create comes before it, so that an empty operations list shows it was cleared.
    EXPECT_EQ(t.Create(-3, 4.0f, 1.0, 0.5, 1, 0.0f, {}), 0);
    EXPECT_TRUE(t.operations.empty());
    ASSERT_EQ(t.Create(1, 4.0f, 1.0, 0.5, 1, 0.0f, {Uniform(255, 255)}), 1);
    EXPECT_THROW(t.Create(2, 4.0f, 1.0, 0.5, 1, 0.0f, {}), RenderException);
    EXPECT_TRUE(t.operations.empty());
    EXPECT_THROW(t.Create(2, 4.0f, 1.0, 0.5, 1, 0.0f, {Uniform(255, 255), nullptr}),
                 RenderException);
    EXPECT_TRUE(t.operations.empty());
}

// Compares three channels per texel, so it fits dabs only. PixelPointer is asked for the start of
// each row, so nothing is assumed about a gap between rows.
bool SameBytes(const Image<unsigned short>& a, const Image<unsigned short>& b) {
    if (a.GetRect() != b.GetRect())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width() * 3; ++x)
            if (a.PixelPointer(0, y)[x] != b.PixelPointer(0, y)[x])
                return false;
    return true;
}

TEST(CreatePaintOperationsTest, HeldDabsAreSharedAndEqualToFreshOnes) {
    const Textures textures = {Uniform(200, 255), Uniform(90, 160)};
    Targets<unsigned char> fresh, shared, other;
    ASSERT_EQ(fresh.Create(6, 5.0f, 0.8, 0.4, 11, 0.3f, textures), 6);

    DabImageCache cache;
    // The recipes must be built from the same arguments as the Create call, including the same
    // texture objects, or Find would have no match for them.
    const std::vector<DabRecipe> recipes = PaintDabRecipes(6, 5.0f, 0.8, 0.4, 11, 0.3f, textures);
    cache.Hold(recipes);
    cache.Hold(recipes);  // held once
    EXPECT_EQ(cache.Size(), 6u);
    ASSERT_EQ(shared.Create(6, 5.0f, 0.8, 0.4, 11, 0.3f, textures, &cache), 6);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(shared.operations[i]->dabImage, cache.Find(recipes[i])) << i;
        EXPECT_TRUE(SameBytes(*shared.operations[i]->dabImage, *fresh.operations[i]->dabImage))
            << i;
    }

    // Equal pixels in another image are another texture, and other numbers another dab: the
    // cache does not answer for them, and the operations get dabs of their own.
    const Textures copies = {Uniform(200, 255), Uniform(90, 160)};
    ASSERT_EQ(other.Create(6, 5.0f, 0.8, 0.4, 11, 0.3f, copies, &cache), 6);
    ASSERT_EQ(shared.Create(6, 5.0f, 0.8, 0.4, 12, 0.3f, textures, &cache), 6);
    for (std::size_t i = 0; i < 6; ++i) {
        // A count of 1 means that only the operation owns the dab; one taken from the cache would
        // be held by both.
        EXPECT_EQ(other.operations[i]->dabImage.use_count(), 1) << i;
        EXPECT_TRUE(SameBytes(*other.operations[i]->dabImage, *fresh.operations[i]->dabImage)) << i;
        EXPECT_EQ(shared.operations[i]->dabImage.use_count(), 1) << i;
    }
}

}  // namespace
}  // namespace pigmora
