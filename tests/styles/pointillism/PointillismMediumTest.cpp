#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/Media.h"
#include "render/MediumRegistry.h"
#include "styles/common/BlurredSource.h"
#include "styles/pointillism/PointillismPipelineData.h"
#include "styles/pointillism/PointillismRenderTask.h"
#include "styles/pointillism/PointillismSetupTask.h"
#include "styles/pointillism/PointillismStrokeRenderer.h"
#include "tests/support/MediumContract.h"

namespace pigmora {
namespace {

using test::MediumContract;

const test::MediumCase kPointillism{.code = "FiPO"_key,
                                    .brushFiles = "PointillismBrush*.png",
                                    .missingBrush = "PointillismBrush-2.png",
                                    .cache = test::PaintingCache<PointillismPipelineData>,
                                    .hasEdgePaths = false};
INSTANTIATE_TEST_SUITE_P(Pointillism, MediumContract, ::testing::Values(kPointillism));

class PointillismMedium : public MediumContract {
protected:
    const PointillismStrokeRenderer<unsigned char, unsigned char>& Renderer() {
        return *static_cast<PointillismPipelineData<unsigned char>*>(Data())->strokeRenderer;
    }
    float BrushSize(const ParameterMap& p, const Rect& image) {
        StyleSettings s;
        InitStyleSettings("FiPO"_key, s, p, image, 1.0);
        return s.brushSize;
    }
    float Margin(const ParameterMap& p, const Rect& image) {
        return GetStrokeMargin("FiPO"_key, p, image, 1.0);
    }
    static ParameterMap Layer(ParameterKey key, int value) {
        ParameterMap effects;
        effects.insert(key, value);
        return effects;
    }
    ParameterMap WithLayerEffects(const ParameterMap& effects) const {
        ParameterMap p = parameters;
        LayerSet layers;
        layers.AddLayer(effects);
        p.insert("PBco"_key, layers.ToString());
        return p;
    }
};
INSTANTIATE_TEST_SUITE_P(Pointillism, PointillismMedium, ::testing::Values(kPointillism));

void ExpectSameDots(const std::vector<StrokeRecord>& a, const std::vector<StrokeRecord>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y && a[i].size == b[i].size &&
                    a[i].dx == b[i].dx && a[i].dy == b[i].dy)
            << i;
        for (int c = 0; c < a[i].color.format.totalChannels; ++c)
            ASSERT_EQ(a[i].color[c], b[i].color[c]) << i;
    }
}

// One unit in the last place below 0.025 in the length factor keeps every margin just below
// its round multiple of the brush size; there is no floor of twice the brush size.
TEST_P(PointillismMedium, MarginFollowsTheLongestDots) {
    // A brush size above the minimum's in render pixels, which the layers would otherwise add.
    parameters.insert("PTbs"_key, 50);
    const Rect image(0, 0, 1000, 800);
    const float b = BrushSize(parameters, image);
    ASSERT_GT(b, 5.0f * 1000.0f / 400.0f);
    const struct {
        int length;
        float multiple;
    } cases[] = {{0, 1.0f}, {10, 1.5f}, {50, 3.5f}, {100, 6.0f}};
    for (const auto& c : cases) {
        ParameterMap p = parameters;
        p.insert("PTma"_key, c.length);
        const float m = Margin(p, image);
        EXPECT_LE(m, c.multiple * b) << c.length;
        EXPECT_GT(m, c.multiple * b * 0.99999f) << c.length;
        if (c.length == 0) {
            EXPECT_EQ(m, b);
        }
        if (c.length == 50) {
            EXPECT_LT(m, 3.5f * b);
        }
    }
    // A layer's stroke length counts where it is longer: 'BEbl' 100 reaches as 'PTma' 100.
    ParameterMap longest = parameters;
    longest.insert("PTma"_key, 100);
    EXPECT_NEAR(Margin(WithLayerEffects(Layer("BEbl"_key, 100)), image), Margin(longest, image),
                1e-3f * b);
    EXPECT_EQ(Margin(WithLayerEffects(Layer("BEbl"_key, -100)), image), Margin(parameters, image));
}

// The band's photograph is blurred over the band from the run's input, which must cover the
// blur's reach and the pixel the relief needs.
TEST_P(PointillismMedium, InputCoversTheBlurOfThePhotograph) {
    const auto* medium = MediumRegistry<unsigned char>::Instance().Find("FiPO"_key);
    ASSERT_TRUE(medium && medium->inputReach);
    const Rect image(0, 0, 4000, 3000);
    for (int size : {0, 25, 100}) {
        ParameterMap p = parameters;
        p.insert("PTbs"_key, size);
        StyleSettings s;
        InitStyleSettings("FiPO"_key, s, p, image, 1.0);
        const float sigma = 0.3f * s.brushSize * float(s.blurFactor);
        EXPECT_EQ(PointillismPhotoSigma(s), sigma);
        EXPECT_EQ(medium->inputReach(p, image, 1.0), 1 + BlurReach(sigma)) << size;
    }
}

// A mask layer whose effects are all 0 places exactly the whole picture's dots.
TEST_P(PointillismMedium, ALayerWithoutEffectsGetsTheWholePicturesDots) {
    Image<unsigned char> out(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(WithMaskLayer(ParameterMap(), "0.5 0.5 1 2 0.2 0.2 0.7 0.6"), out).IsSuccess());
    const auto& r = Renderer();
    ASSERT_GT(r.strokes.size(), 100u);
    ASSERT_EQ(r.layerStrokes.size(), 1u);
    ExpectSameDots(r.strokes, r.layerStrokes[0]);
    EXPECT_TRUE(r.edgePaths.empty());
}

// The dots are placed on the 8-bit working source in both pipelines.
TEST_P(PointillismMedium, BothDepthsPlaceTheSameDots) {
    ParameterMap effects = Layer("BEsi"_key, 40);
    effects.insert("BEbl"_key, -30);
    const ParameterMap p = WithMaskLayer(effects, "0.5 0.5 1 2 0.2 0.2 0.7 0.6");
    Image<unsigned char> out8(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(p, out8).IsSuccess());
    auto& pipe16 = *dynamic_cast<PigmoraRenderPipeline<unsigned short>*>(filter->GetPipeline16());
    Image<unsigned short> out16(PixelFormat::RGB(), out8.GetRect());
    test::CountingAbortTester abort;
    ASSERT_TRUE(test::DriveStages(filter, pipe16, p, test::LoadPhotoBuffer("coffee.jpg", 2, 150),
                                  out16, 2, abort)
                    .IsSuccess());
    const auto& a = Renderer();
    const auto& b =
        *static_cast<PointillismPipelineData<unsigned short>*>(pipe16.Data())->strokeRenderer;
    ASSERT_GT(a.strokes.size(), 100u);
    ExpectSameDots(a.strokes, b.strokes);
    ASSERT_GT(a.layerStrokes.at(0).size(), 100u);
    ExpectSameDots(a.layerStrokes[0], b.layerStrokes.at(0));
}

// 'PTma' -20, from a setting file, gives the dots no length: they are not traced (the step
// would be 0 and its count 0 / 0) and keep half a pixel along their direction.
TEST_P(PointillismMedium, NoStrokeLengthPlacesUntracedDots) {
    ParameterMap p = parameters;
    p.insert("PTma"_key, -20);
    Image<unsigned char> out(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(p, out).IsSuccess());
    const auto& r = Renderer();
    ASSERT_GT(r.strokes.size(), 100u);
    for (const StrokeRecord& d : r.strokes) {
        ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y));
        ASSERT_NEAR(std::sqrt(d.dx * d.dx + d.dy * d.dy), 0.5f, 1e-6f);
    }
    KVResult result;
    Render(1, true, result, p);
    EXPECT_TRUE(result.IsSuccess());
}

// The tiles draw the layers the setup placed lists for and no others, whatever the layer set
// says: a renderer with fewer lists than layers draws the missing ones empty.
TEST_P(PointillismMedium, LayersWithoutListsDrawNothing) {
    const ParameterMap p = WithMaskLayer(Layer("BEsi"_key, 60), "0.5 0.5 1 2 0.2 0.2 0.7 0.6");
    Image<unsigned char> out(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(p, out).IsSuccess());
    auto& renderer = *static_cast<PointillismPipelineData<unsigned char>*>(Data())->strokeRenderer;
    renderer.layerStrokes.clear();
    renderer.lookups.resize(1);
    Image<unsigned char> again(PixelFormat::RGB(), out.GetRect());
    ASSERT_TRUE(Run(p, again).IsSuccess());
    EXPECT_FALSE(test::SamePixels(out, again));
}

// The paper grain's weights follow the pixel, not the cells or bands the picture is cut into.
TEST_P(PointillismMedium, GrainIsTheSameInEverySplit) {
    ParameterMap p = parameters;
    p.insert("CVpa"_key, 100);
    p.insert("CVpt"_key, "CVp3"_key);
    for (int bytes : {1, 2}) {
        KVResult result;
        const auto one = Render(bytes, false, result, p);
        ASSERT_TRUE(result.IsSuccess());
        EXPECT_TRUE(test::SameBytes(*one, *Render(bytes, true, result, p))) << bytes;
        SetPhysicalMemoryForTests(std::uint64_t(16) << 30);
        const auto whole = Render(bytes, true, result, p, 3, 600);
        SetPhysicalMemoryForTests(std::uint64_t(64) << 20);
        EXPECT_TRUE(test::SameBytes(*whole, *Render(bytes, true, result, p, 3, 600))) << bytes;
        SetPhysicalMemoryForTests(0);
    }
}

// The finish brightens by 1.2 and clamps: with nothing drawn (a transparent photograph), no
// paper, a light from straight above and no highlight the canvas colour c comes out as
// min(max, trunc(1.2 c)), so 213 and more become 255.
TEST_P(PointillismMedium, TheFinishBrightensBy1Point2) {
    alphaPhoto = std::make_shared<KVImageBuffer>(Rect(0, 0, 40, 30), 1, 4);
    std::memset(alphaPhoto->data, 0, std::size_t(alphaPhoto->rowBytes) * 30);
    ParameterMap p = parameters;
    p.insert("CVpt"_key, "CVp0"_key);
    p.insert("BKva"_key, 0);
    p.insert("INcl"_key, 90);
    p.insert("Brgh"_key, 0);
    p.insert("CVct"_key, QStringLiteral("RGB: 212 213 100 "));
    KVResult result;
    const auto out = Render(1, true, result, p, 4);
    ASSERT_TRUE(result.IsSuccess());
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 7) {
            const unsigned char* px = out->PixelAddress(x, y);
            EXPECT_EQ(px[0], 254);
            EXPECT_EQ(px[1], 255);
            EXPECT_EQ(px[2], 120);
        }
}

// An abort anywhere in a first setup, while the brushes are still loading too, is a cancel and
// never the error a brush file that cannot be read gives.
TEST_P(PointillismMedium, AnAbortedFirstSetupIsACancel) {
    for (int abortAt : {0, 1, 5, 40}) {
        filter = CreateFilter(0);
        Image<unsigned char> out(PixelFormat::RGB(), Rect(0, 0, 150, 100));
        EXPECT_EQ(Run(parameters, out, abortAt).Code(), KVResult::Cancelled) << abortAt;
        EXPECT_FALSE(static_cast<PointillismPipelineData<unsigned char>*>(Data())->strokeRenderer)
            << "no dots from an aborted setup";
    }
}

}  // namespace
}  // namespace pigmora
