/*
 * Checks the pastel medium at two levels: its small shaping formulas against worked values, and
 * whole renders through the shared medium fixture. One description of the medium feeds both the
 * general contract and the pastel-only suite. The render tests need no stored pictures, because
 * they compare results with each other: 8-bit strokes with 16-bit ones, each pixel with the first,
 * and an oversized layer with the largest one in range.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "styles/pastel/PastelPipelineData.h"
#include "styles/pastel/PastelRenderTask.h"
#include "styles/pastel/PastelSetupTask.h"
#include "styles/pastel/PastelStrokeRenderer.h"
#include "tests/support/MediumContract.h"

namespace pigmora {
namespace {

using test::MediumContract;

const test::MediumCase kPastel{"FiPA"_key, "PastelBrush*.png", "PastelBrush4-10.png",
                               test::PaintingCache<PastelPipelineData>};
INSTANTIATE_TEST_SUITE_P(Pastel, MediumContract, ::testing::Values(kPastel));

TEST(PastelShaping, LengthAndCoverageFollowTheirParameters) {
    const struct {
        double m;
        int k;
        double factor;
    } lengths[] = {
        {0.5, -100, 0.6}, {0.5, 100, 3.0}, {0.5, 0, 1.8}, {0.5, -400, 0.6}, {0.5, 400, 3.0}};
    for (const auto& c : lengths)
        EXPECT_NEAR(PastelLayerLengthFactor(c.m, c.k), c.factor, 1e-6) << c.k;
    EXPECT_NEAR(PastelCoverage(0.0f), 0.6, 1e-6);
    EXPECT_NEAR(PastelCoverage(1.0f), 0.95, 1e-6);
    // The same 1.8 as the layer factor above with m 0.5 and k 0.
    EXPECT_NEAR(PastelLengthFactor(50), 1.8, 1e-6);
}

TEST(PastelShaping, PaperReliefHasAFloorByPreviewLevel) {
    // The expected scale is half the paper scale, but at least 0.25 when low is set and 0.5
    // otherwise. So 0.2 would give 0.1 and is raised to the floor, while 0.7 gives 0.35 and 3.0
    // gives 1.5, both above it.
    const struct {
        double paperScale;
        bool low;
        float scale;
    } cases[] = {{0.2, true, 0.25f}, {0.2, false, 0.5f}, {0.7, true, 0.35f}, {3.0, false, 1.5f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(PastelPaperRelief<unsigned char>(c.paperScale, c.low, 50),
                        c.scale * 0.01f * 50.0f / 255.0f)
            << c.paperScale << " " << c.low;
        // The 0.5 is 0.01 * 50 already multiplied out. Only the divisor differs from the 8-bit
        // case, since full scale is 32768 here.
        EXPECT_FLOAT_EQ(PastelPaperRelief<unsigned short>(c.paperScale, c.low, 50),
                        c.scale * 0.5f / 32768.0f);
    }
    EXPECT_EQ(PastelPaperRelief<unsigned char>(2.0, false, 0), 0.0f) << "no paper in the relief";
}

// A suite of its own: tests written against MediumContract would run for each medium that
// instantiates it, while those written against this class run for pastel alone.
class PastelMedium : public MediumContract {};
INSTANTIATE_TEST_SUITE_P(Pastel, PastelMedium, ::testing::Values(kPastel));

// Strokes are placed on the 8-bit working source in both pipelines: a 16-bit render draws the
// picture the 8-bit one draws.
TEST_P(PastelMedium, BothDepthsPlaceTheSameStrokes) {
    // This render has to come before Data() is read below, as it is what fills the 8-bit pipeline
    // with strokes.
    Image<unsigned char> out8(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(parameters, out8).IsSuccess());
    auto& pipe16 = *dynamic_cast<PigmoraRenderPipeline<unsigned short>*>(filter->GetPipeline16());
    Image<unsigned short> out16(PixelFormat::RGB(), out8.GetRect());
    test::CountingAbortTester abort;
    ASSERT_TRUE(test::DriveStages(filter, pipe16, parameters,
                                  test::LoadPhotoBuffer("coffee.jpg", 2, 150), out16, 2, abort)
                    .IsSuccess());
    const auto& a = *static_cast<PastelPipelineData<unsigned char>*>(Data())->strokeRenderer;
    const auto& b =
        *static_cast<PastelPipelineData<unsigned short>*>(pipe16.Data())->strokeRenderer;
    // Two empty lists would compare equal, so a fair number of strokes is required first.
    ASSERT_GT(a.strokes.size(), 100u);
    ASSERT_EQ(a.strokes.size(), b.strokes.size());
    for (std::size_t i = 0; i < a.strokes.size(); ++i) {
        const StrokeRecord &s8 = a.strokes[i], &s16 = b.strokes[i];
        // The comparison is exact, without a tolerance: the depth of the output must not influence
        // placement at all.
        ASSERT_TRUE(s8.x == s16.x && s8.y == s16.y && s8.size == s16.size && s8.dx == s16.dx &&
                    s8.dy == s16.dy)
            << i;
        for (int c = 0; c < s8.color.format.totalChannels; ++c)
            ASSERT_EQ(s8.color[c], s16.color[c]) << i;
    }
    ASSERT_EQ(a.edgePaths.size(), b.edgePaths.size());
    // For edge paths only the number of points and the width are compared, not the coordinates.
    for (std::size_t i = 0; i < a.edgePaths.size(); ++i) {
        ASSERT_EQ(a.edgePaths[i].points.size(), b.edgePaths[i].points.size()) << i;
        EXPECT_EQ(a.edgePaths[i].width, b.edgePaths[i].width) << i;
    }
}

// Where the source is transparent the chalk neither shows nor rises: with no paper the relief
// is flat, so every pixel is the canvas under one and the same highlight.
TEST_P(PastelMedium, AFlatReliefGetsOneHighlightEverywhere) {
    alphaPhoto = std::make_shared<KVImageBuffer>(Rect(0, 0, 90, 60), 1, 4);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x) {
            unsigned char* p = alphaPhoto->PixelAddress(x, y);
            // The colours vary across the picture, up to 178 in the first channel and 236 in the
            // second, so any source colour that leaked through would make pixels differ from the
            // first one.
            p[0] = static_cast<unsigned char>(x * 2);
            p[1] = static_cast<unsigned char>(y * 4);
            p[2] = 90;
            p[3] = 0;
        }
    ParameterMap p = parameters;
    p.insert("CVpr"_key, true);
    p.insert("CVpt"_key, "CVp0"_key);
    p.insert("BKva"_key, 0);
    p.insert("CVct"_key, QStringLiteral("RGB: 128 128 128 "));
    // Brightness 0 must leave the canvas at its own 128, and 60 must lift it. Both runs then need
    // the same value everywhere.
    for (int brightness : {0, 60}) {
        p.insert("Brgh"_key, brightness);
        KVResult result;
        const auto out = Render(1, true, result, p, 4);
        ASSERT_TRUE(result.IsSuccess());
        const unsigned char* first = out->PixelAddress(0, 0);
        if (brightness == 0) {
            EXPECT_EQ(first[0], 128);
        } else {
            EXPECT_GT(first[0], 128) << "the highlight lightens the canvas";
        }
        // Three bytes are compared, so the fourth is left out of the check.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 90; ++x)
                ASSERT_EQ(std::memcmp(out->PixelAddress(x, y), first, 3), 0) << x << "," << y;
    }
}

// A layer size far beyond the slider's range draws as its end does, instead of asking for dabs
// tens of thousands of pixels wide.
TEST_P(PastelMedium, LayerSizeBeyondTheRangeIsHeldToIt) {
    KVResult result;
    const char* stroke = "0.5 0.5 1 3 0.2 0.2 0.8 0.3 0.4 0.7";
    ParameterMap largest, beyond;
    // The two maps differ only in the layer size, 100 against 30000, and share one mask stroke.
    // Equal bytes therefore mean that the larger size was held to 100.
    largest.insert("BEsi"_key, 100);
    beyond.insert("BEsi"_key, 30000);
    const auto a = Render(1, true, result, WithMaskLayer(largest, stroke));
    ASSERT_TRUE(result.IsSuccess());
    const auto b = Render(1, true, result, WithMaskLayer(beyond, stroke));
    ASSERT_TRUE(result.IsSuccess());
    EXPECT_TRUE(test::SameBytes(*a, *b));
}

}  // namespace
}  // namespace pigmora
