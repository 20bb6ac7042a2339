#include <gtest/gtest.h>

#include "render/Media.h"
#include "styles/common/StrokeBounds.h"
#include "styles/ink/InkPipelineData.h"
#include "styles/ink/InkRenderTask.h"
#include "styles/ink/InkSetupTask.h"
#include "styles/ink/InkStrokeRenderer.h"
#include "tests/support/MediumContract.h"

namespace pigmora {
namespace {

using test::SameBytes;
using test::SamePixels;

using test::MediumContract;

test::MediumCache InkCache(PigmoraPipelineData<unsigned char>* base) {
    auto* data = static_cast<InkPipelineData<unsigned char>*>(base);
    test::MediumCache c;
    c.renderer = data->strokeRenderer.get();
    c.analysis = data->analysis.working.get();
    if (const auto& r = data->strokeRenderer) {
        c.baseStrokes =
            r->hatchStrokes.size() + r->crossHatchStrokes.size() + r->contourStrokes.size();
        c.firstLayerStrokes = r->layerHatchStrokes.empty()
                                  ? 0
                                  : r->layerHatchStrokes[0].size() +
                                        r->layerCrossHatchStrokes[0].size() +
                                        r->layerContourStrokes[0].size();
    }
    return c;
}

// Every stroke that reaches a band is drawn and the tone under it is the same wherever the
// band lies, so any split gives the same bytes.
const test::MediumCase kInk{.code = "FiIN"_key,
                            .brushFiles = "InkBrush*.png",
                            .missingBrush = "InkBrush3-10.png",
                            .cache = InkCache,
                            .greyOutput = true,
                            .adjustsColours = false,
                            .cachesAnalysis = false,
                            .hasEdgePaths = false};
INSTANTIATE_TEST_SUITE_P(Ink, MediumContract, ::testing::Values(kInk));

class InkMedium : public MediumContract {
protected:
    InkPipelineData<unsigned char>* InkData() {
        return static_cast<InkPipelineData<unsigned char>*>(Data());
    }
};
INSTANTIATE_TEST_SUITE_P(Ink, InkMedium, ::testing::Values(kInk));

void ExpectSameStrokes(const std::vector<StrokeRecord>& a, const std::vector<StrokeRecord>& b,
                       const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].x, b[i].x) << what << " " << i;
        ASSERT_EQ(a[i].y, b[i].y) << what << " " << i;
        ASSERT_EQ(a[i].size, b[i].size) << what << " " << i;
        ASSERT_EQ(a[i].dx, b[i].dx) << what << " " << i;
        ASSERT_EQ(a[i].dy, b[i].dy) << what << " " << i;
    }
}

// Strokes are placed on the 8-bit working source in both pipelines.
TEST_P(InkMedium, BothDepthsPlaceTheSameStrokes) {
    ParameterMap effects;
    effects.insert("BEsi"_key, 60);
    const ParameterMap masked = WithMaskLayer(effects, "0.5 0.5 1 2 0.1 0.1 0.6 0.5");
    Image<unsigned char> out8(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(masked, out8).IsSuccess());
    auto& pipe16 = *dynamic_cast<PigmoraRenderPipeline<unsigned short>*>(filter->GetPipeline16());
    Image<unsigned short> out16(PixelFormat::RGB(), out8.GetRect());
    test::CountingAbortTester abort;
    ASSERT_TRUE(test::DriveStages(filter, pipe16, masked,
                                  test::LoadPhotoBuffer("coffee.jpg", 2, 150), out16, 2, abort)
                    .IsSuccess());
    const auto& a = *InkData()->strokeRenderer;
    const auto& b = *static_cast<InkPipelineData<unsigned short>*>(pipe16.Data())->strokeRenderer;
    ASSERT_GT(a.hatchStrokes.size(), 0u);
    ASSERT_GT(a.contourStrokes.size(), 0u);
    ExpectSameStrokes(a.hatchStrokes, b.hatchStrokes, "hatching");
    ExpectSameStrokes(a.crossHatchStrokes, b.crossHatchStrokes, "cross-hatching");
    ExpectSameStrokes(a.contourStrokes, b.contourStrokes, "contours");
    const std::size_t layers = std::size_t(Data()->layers.layerCount);
    ASSERT_EQ(a.layerHatchStrokes.size(), layers);
    ASSERT_EQ(a.layerContourStrokes.size(), layers);
    EXPECT_GT(a.layerHatchStrokes[0].size(), 0u);
    for (std::size_t i = 0; i < layers; ++i) {
        ExpectSameStrokes(a.layerHatchStrokes[i], b.layerHatchStrokes[i], "layer hatching");
        ExpectSameStrokes(a.layerContourStrokes[i], b.layerContourStrokes[i], "layer contours");
    }
}

// An aborted setup leaves the earlier complete renderer and an empty snapshot, never the
// earlier snapshot over a renderer of the aborted parameters.
TEST_P(InkMedium, AnAbortedSetupLeavesNoSnapshotOverItsStrokes) {
    Image<unsigned char> out(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(parameters, out).IsSuccess());
    const auto first = InkData()->strokeRenderer;
    const std::size_t hatches = first->hatchStrokes.size();
    ParameterMap other = parameters;
    other.insert("PTco"_key, 90);
    for (int abortAt : {2, 40, 400}) {
        ASSERT_EQ(Run(other, out, abortAt).Code(), KVResult::Cancelled) << abortAt;
        EXPECT_TRUE(InkData()->setupParameters.empty) << abortAt;
        EXPECT_EQ(InkData()->strokeRenderer, first) << "no half-placed renderer is published";
        EXPECT_EQ(first->hatchStrokes.size(), hatches);
    }
}

// A renderer whose layer lists were never sized (or are shorter than the layer set) draws the
// layers it has lists for and nothing for the others.
TEST_P(InkMedium, LayerListsAreReadBelowTheirSizeOnly) {
    ParameterMap effects;
    effects.insert("BEco"_key, 80);
    const ParameterMap masked = WithMaskLayer(effects, "0.5 0.5 1 3 0.1 0.1 0.5 0.5 0.9 0.2");
    Image<unsigned char> layered(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(masked, layered).IsSuccess());
    ASSERT_GT(Cache().firstLayerStrokes, 0u);

    auto bare = std::make_shared<InkStrokeRenderer<unsigned char, unsigned char>>();
    const auto& full = *InkData()->strokeRenderer;
    bare->textures = full.textures;
    bare->hatchStrokes = full.hatchStrokes;
    bare->crossHatchStrokes = full.crossHatchStrokes;
    bare->contourStrokes = full.contourStrokes;
    bare->strokeReach = full.strokeReach;
    InkData()->strokeRenderer = bare;  // the setup keeps it: the parameters still match
    Image<unsigned char> without(PixelFormat::RGB(), layered.GetRect());
    ASSERT_TRUE(Run(masked, without).IsSuccess());
    EXPECT_EQ(InkData()->strokeRenderer, bare);
    Image<unsigned char> base(PixelFormat::RGB(), layered.GetRect());
    ASSERT_TRUE(Run(parameters, base).IsSuccess());
    EXPECT_FALSE(SamePixels(layered, without)) << "the layer's own strokes are gone";
    EXPECT_FALSE(SamePixels(base, without)) << "its tone clip and mask still apply";
}

// The hatching reaches further than the margin the stages grow tiles by (the quads' half width
// is not in it): strokes anchored outside a cell must still be drawn into it. Large strokes on
// a layer make the stroke reach exceed the margin; with short base strokes and the widest tone
// blur the source the ink reads reaches beyond it, and the render input is grown to cover it.
TEST_P(InkMedium, StrokesAndBlurBeyondTheMarginStillAgreeAcrossSplits) {
    ParameterMap effects;
    effects.insert("BEsi"_key, 100);
    effects.insert("BEbl"_key, 100);
    ParameterMap masked = WithMaskLayer(effects, "0.5 0.5 1 3 0.2 0.2 0.8 0.3 0.4 0.7");
    bool layer = false;
    for (const ParameterMap& p : {parameters, masked}) {
        ParameterMap q = p;
        q.insert("PTma"_key, 0);
        q.insert("PTet"_key, 100);
        Image<unsigned char> out(PixelFormat::RGB(), photo->rect);
        ASSERT_TRUE(Run(q, out).IsSuccess());
        StyleSettings s;
        ASSERT_TRUE(InitStyleSettings("FiIN"_key, s, q, photo->rect, 1.0));
        const float margin = GetStrokeMargin("FiIN"_key, q, photo->rect, 1.0);
        EXPECT_GT(InkData()->strokeRenderer->strokeReach * WorkingToOutputScale(s, 1.0), margin);
        if (!layer) {
            EXPECT_GT(InkInputReach(q, photo->rect, 1.0), CeilToInt(margin));
        }
        layer = true;
        for (int bytes : {1, 2}) {
            KVResult result;
            const auto one = Render(bytes, false, result, q);
            ASSERT_TRUE(result.IsSuccess());
            EXPECT_TRUE(SameBytes(*one, *Render(bytes, true, result, q))) << bytes;
        }
    }
}

// Flat grey bands from dark to light: the hatching over each must get lighter band by band,
// not stay one black weave over every tone it reaches (the pen brushes' soft rims, which the
// tone curve keeps in the shadows and drops in the lights, carry the mid-tones).
TEST_P(InkMedium, HatchingGetsLighterWithTheTone) {
    constexpr int kBand = 200;
    const int greys[] = {26, 77, 128};
    auto photo = std::make_shared<KVImageBuffer>(Rect(0, 0, 3 * kBand, kBand), 1, 3);
    for (int y = 0; y < kBand; ++y)
        for (int x = 0; x < 3 * kBand; ++x)
            std::memset(photo->PixelAddress(x, y), greys[x / kBand], 3);
    auto output = std::make_shared<KVImageBuffer>(photo->rect, 1, 3);
    const ParameterMap p = With("PTco"_key, 100);
    RenderContext context(nullptr, nullptr, filter, 1.0, true, p, PixelFormat::RGB(), photo->rect,
                          photo->rect, photo->rect, kPurposeFinal, photo, output, nullptr, nullptr);
    ASSERT_TRUE(RenderFinalImage(context).IsSuccess());
    // The share of ink in the middle of each band, away from the contours along its sides.
    double ink[3] = {};
    for (int band = 0; band < 3; ++band) {
        double sum = 0;
        for (int y = 50; y < 150; ++y)
            for (int x = band * kBand + 50; x < band * kBand + 150; ++x)
                sum += 255 - output->PixelAddress(x, y)[0];
        ink[band] = sum / (100.0 * 100.0 * 255.0);
    }
    EXPECT_GT(ink[0], ink[1] + 0.08) << ink[0] << " " << ink[1];
    EXPECT_GT(ink[1], ink[2] + 0.08) << ink[1] << " " << ink[2];
    EXPECT_GT(ink[2], 0.03) << "the mid-tone keeps some hatching";
}

TEST(InkPaper, CanvasColourLightenedFifteenPercent) {
    ParameterMap p;
    p.insert("CVct"_key, QStringLiteral("RGB: 0 0 0 "));
    const Pixel<unsigned char> black = InkPaperColor<unsigned char>(p, PixelFormat::RGB());
    const Pixel<unsigned short> black16 = InkPaperColor<unsigned short>(p, PixelFormat::RGB());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(black.Color(c), 38);
        EXPECT_EQ(black16.Color(c), 4915);
    }
    EXPECT_EQ(*black.Alpha(), 255);
    p.insert("CVct"_key, QStringLiteral("RGB: 255 255 255 "));
    EXPECT_EQ(InkPaperColor<unsigned char>(p, PixelFormat::RGB()).Color(1), 255);
}

}  // namespace
}  // namespace pigmora
