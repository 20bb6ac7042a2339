#include "styles/impasto/ImpastoDabOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ImpastoTestSupport.h"
#include "image/RandomGenerator.h"
#include "image/RenderException.h"

namespace pigmora {
namespace {

using namespace impasto_test;

template <typename T>
struct Sets {
    Image<T> target{kLayerFormat, Rect(0, 0, 4, 4)};
    Image<unsigned short> height{kHeightFormat, Rect(0, 0, 4, 4)};
    std::vector<std::shared_ptr<ImpastoOperation<T>>> dabs;
    std::vector<std::shared_ptr<PaintOperation<T>>> paints;

    int Dabs(int n, float size, double c, double d, double e, double f, int seed,
             const BrushImageList& brushes) {
        return CreateImpastoDabOperations<T>(target, height, dabs, n, size, c, d, e, f, seed,
                                             brushes);
    }
    int Paints(int n, float size, double c, double d, double e, int seed,
               const BrushImageList& brushes) {
        return CreateImpastoPaintOperations<T>(target, height, paints, n, size, c, d, e, seed,
                                               brushes);
    }
};

// value, height, alpha at the middle of a dab
std::vector<int> Centre(const Image<unsigned short>& dab) {
    const unsigned short* p = dab.PixelPointer(dab.Width() / 2, dab.Height() / 2);
    return {p[0], p[1], p[2]};
}

template <typename T>
class ImpastoDabOperationsTyped : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(ImpastoDabOperationsTyped, ChannelTypes);

TEST(ImpastoDabOperations, HeightScaleRisesFromTheFirstStepToD) {
    // i = 0: m = c + (d - c) / N; i = N - 1: m = d.
    EXPECT_EQ(ImpastoHeightScale(0, 20, 0.25, 0.5), (unsigned short)std::trunc(0.2625 * 32768));
    EXPECT_EQ(ImpastoHeightScale(19, 20, 0.25, 0.5), 16384);
    EXPECT_EQ(ImpastoHeightScale(9, 20, 0.25, 0.75), (unsigned short)std::trunc(0.5 * 32768));
    // m is held to 0..1.
    EXPECT_EQ(ImpastoHeightScale(19, 20, 0.25, 1.7), 32768);
    EXPECT_EQ(ImpastoHeightScale(0, 20, -3.0, -1.0), 0);
    EXPECT_EQ(ImpastoHeightScale(0, 20, std::nan(""), 0.5), 0);
}

TYPED_TEST(ImpastoDabOperationsTyped, PaintDabsCarryTheHeightStepsAndTheCoverageScale) {
    Sets<TypeParam> s;
    // White and opaque: height = t, coverage = e, value = coverage whatever the grain.
    ASSERT_EQ(s.Paints(20, 10.2f, 0.25, 0.5, 1.0, 7, {UniformBrush(255, 255)}), 20);
    ASSERT_EQ(s.paints.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        const Image<unsigned short>& dab = *s.paints[std::size_t(i)]->dabImage;
        EXPECT_EQ(dab.GetRect(), Rect(0, 0, 11, 11));
        EXPECT_EQ(dab.format, kDabFormat);
        EXPECT_EQ(Centre(dab),
                  (std::vector<int>{32768, ImpastoHeightScale(i, 20, 0.25, 0.5), 32768}))
            << i;
    }
    EXPECT_EQ(Centre(*s.paints[0]->dabImage)[1], int(std::trunc(0.2625 * 32768)));
    EXPECT_EQ(Centre(*s.paints[19]->dabImage)[1], 16384);

    // A grey brush shows the grain w / 2, w = U(0, 0.3) drawn once per operation in order.
    ASSERT_EQ(s.Paints(4, 6.0f, 0.25, 0.5, 0.8, 11, {UniformBrush(0, 255)}), 4);
    RandomGenerator random(11);
    for (int i = 0; i < 4; ++i) {
        const double grain = random.NextDoubleInRange(0.0, 0.3) * 0.5;
        const int coverage = int(std::trunc(0.8 * 32768));
        const std::vector<int> c = Centre(*s.paints[std::size_t(i)]->dabImage);
        EXPECT_EQ(c[2], coverage);
        EXPECT_NEAR(c[0], (1.0 - grain) * coverage, 1.0) << i;
    }
}

TYPED_TEST(ImpastoDabOperationsTyped, ImpastoDabsScaleTheCoverageByARandomFactor) {
    Sets<TypeParam> s;
    const double e = 0.9, f = 0.5;
    ASSERT_EQ(s.Dabs(20, 8.0f, 0.25, 0.75, e, f, 5, {UniformBrush(102, 255)}), 20);
    RandomGenerator random(5);
    for (int i = 0; i < 20; ++i) {
        const double u = e * (0.75 + 0.25 * random.NextDoubleInRange(0.5, 1.0));
        const std::vector<int> c = Centre(*s.dabs[std::size_t(i)]->dabImage);
        const int alpha = int(std::trunc(u * 32768));
        EXPECT_EQ(c[2], alpha) << i;
        EXPECT_GE(c[2], int(0.875 * e * 32768) - 1);
        EXPECT_LE(c[2], int(e * 32768));
        // value = ((1 - f) + f v) alpha, so c = value / alpha = 0.5 + 0.5 * 0.4 = 0.7.
        EXPECT_NEAR(double(c[0]) / c[2], 0.7, 1e-3) << i;
        // height = u t v
        const double t = ImpastoHeightScale(i, 20, 0.25, 0.75);
        EXPECT_NEAR(c[1], u * std::trunc(102.0 / 255.0 * t), 1.5) << i;
        // The operation draws into the builder's targets.
        EXPECT_EQ(s.dabs[std::size_t(i)]->target, &s.target);
        EXPECT_EQ(s.dabs[std::size_t(i)]->heightTarget, &s.height);
    }
}

TYPED_TEST(ImpastoDabOperationsTyped, OperationsTakeTheBrushImagesInTurn) {
    Sets<TypeParam> s;
    // Three brushes told apart by their alpha; operation i uses brush i mod 3.
    const BrushImageList brushes = {UniformBrush(255, 255), UniformBrush(255, 128),
                                    UniformBrush(255, 64)};
    ASSERT_EQ(s.Paints(7, 6.0f, 0.25, 0.5, 1.0, 3, brushes), 7);
    ASSERT_EQ(s.Dabs(7, 6.0f, 0.25, 0.5, 1.0, 1.0, 3, brushes), 7);
    const int expected[3] = {32768, (128 * 32768) / 255, (64 * 32768) / 255};
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(Centre(*s.paints[std::size_t(i)]->dabImage)[2], expected[i % 3], 2) << i;
        // The impasto coverage carries its random factor 0.875..1 on top.
        const double ratio =
            double(Centre(*s.dabs[std::size_t(i)]->dabImage)[2]) / double(expected[i % 3]);
        EXPECT_GE(ratio, 0.87) << i;
        EXPECT_LE(ratio, 1.0 + 1e-3) << i;
    }
}

TYPED_TEST(ImpastoDabOperationsTyped, TheSameSeedGivesTheSameDabs) {
    Sets<TypeParam> a, b, c;
    const BrushImageList brushes = {SoftBrush(0), SoftBrush(1)};
    a.Dabs(6, 9.5f, 0.25, 0.6, 0.8, 0.7, 42, brushes);
    b.Dabs(6, 9.5f, 0.25, 0.6, 0.8, 0.7, 42, brushes);
    c.Dabs(6, 9.5f, 0.25, 0.6, 0.8, 0.7, 43, brushes);
    bool anyDifferent = false;
    for (std::size_t i = 0; i < 6; ++i) {
        const Image<unsigned short>& da = *a.dabs[i]->dabImage;
        EXPECT_EQ(MaxDifference(da, *b.dabs[i]->dabImage, da.GetRect()), 0) << i;
        anyDifferent |= MaxDifference(da, *c.dabs[i]->dabImage, da.GetRect()) != 0;
    }
    EXPECT_TRUE(anyDifferent);
}

TYPED_TEST(ImpastoDabOperationsTyped, EmptyCountsAndMissingBrushes) {
    Sets<TypeParam> s;
    const BrushImageList brushes = {UniformBrush(255, 255)};
    ASSERT_EQ(s.Dabs(3, 6.0f, 0.25, 0.5, 1.0, 1.0, 1, brushes), 3);
    ASSERT_EQ(s.Paints(3, 6.0f, 0.25, 0.5, 1.0, 1, brushes), 3);
    // The list is emptied before it is refilled, also when nothing is built.
    EXPECT_EQ(s.Dabs(0, 6.0f, 0.25, 0.5, 1.0, 1.0, 1, brushes), 0);
    EXPECT_TRUE(s.dabs.empty());
    EXPECT_EQ(s.Paints(-2, 6.0f, 0.25, 0.5, 1.0, 1, brushes), 0);
    EXPECT_TRUE(s.paints.empty());
    // No brush to take, or a null one: a render failure, not a division by zero.
    EXPECT_THROW(s.Dabs(2, 6.0f, 0.25, 0.5, 1.0, 1.0, 1, {}), RenderException);
    EXPECT_THROW(s.Paints(2, 6.0f, 0.25, 0.5, 1.0, 1, {brushes[0], nullptr}), RenderException);
    EXPECT_TRUE(s.dabs.empty());
    EXPECT_TRUE(s.paints.empty());
    // Tiny and absurd sizes keep a dab the rasterisers can use.
    ASSERT_EQ(s.Dabs(1, 0.2f, 0.25, 0.5, 1.0, 1.0, 1, brushes), 1);
    EXPECT_EQ(s.dabs[0]->dabImage->GetRect(), Rect(0, 0, 3, 3));
    ASSERT_EQ(s.Paints(1, std::nanf(""), 0.25, 0.5, 1.0, 1, brushes), 1);
    EXPECT_EQ(s.paints[0]->dabImage->GetRect(), Rect(0, 0, 3, 3));
}

}  // namespace
}  // namespace pigmora
