/*
 * Runs the colour pencil medium through whole renders and checks its parameter arithmetic
 * separately. The case 'FiCP' goes through the shared contract suite, and a fixture derived from
 * that suite renders at both bit depths, then compares output images or reads the strokes and edge
 * paths kept in each pipeline's stroke renderer. Those lists are read only after a run has filled
 * them. The plain tests at the end need no filter: a parameter map becomes style settings, and the
 * functions for placement, pass, analysis, relief and margin are checked against exact numbers.
 */
#include <gtest/gtest.h>

#include "render/Media.h"
#include "styles/colorpencil/ColorPencilPipelineData.h"
#include "styles/colorpencil/ColorPencilRenderTask.h"
#include "styles/colorpencil/ColorPencilSetupTask.h"
#include "styles/colorpencil/ColorPencilStrokeRenderer.h"
#include "styles/common/StrokeBounds.h"
#include "tests/support/MediumContract.h"

namespace pigmora {
namespace {

using test::MediumContract;

// Its layers take no stroke length, and at the suite's small sizes a smaller brush is held to
// the medium's minimum: the split test's layer is drawn with a larger one.
const test::MediumCase kColorPencil{.code = "FiCP"_key,
                                    .brushFiles = "ColorPencilBrush*.png",
                                    .missingBrush = "ColorPencilBrush-10.png",
                                    .cache = test::PaintingCache<ColorPencilPipelineData>,
                                    .splitLayerSize = 60};
// GoogleTest ties parameterised tests to the fixture named in TEST_P, so this line runs the
// contract's own tests. The derived fixture below does not inherit them and needs its own
// instantiation for the tests in this file.
INSTANTIATE_TEST_SUITE_P(ColorPencil, MediumContract, ::testing::Values(kColorPencil));

class ColorPencilMedium : public MediumContract {
protected:
    // The cast is unchecked, so data must come from a colour pencil pipeline, and its renderer
    // must exist by the time of the call. The renderer's second type is unsigned char at either
    // depth, which is what lets 8-bit and 16-bit strokes be compared value by value.
    template <typename T>
    const ColorPencilStrokeRenderer<T, unsigned char>& Renderer(PigmoraPipelineData<T>* data) {
        return *static_cast<ColorPencilPipelineData<T>*>(data)->strokeRenderer;
    }
};
INSTANTIATE_TEST_SUITE_P(ColorPencil, ColorPencilMedium, ::testing::Values(kColorPencil));

// Compares without tolerance, so a difference in the last bit of a position or size fails. A
// failed ASSERT leaves only this helper, and the calling test goes on to its next check.
void ExpectSameStrokes(const std::vector<StrokeRecord>& a, const std::vector<StrokeRecord>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const StrokeRecord &s8 = a[i], &s16 = b[i];
        ASSERT_TRUE(s8.x == s16.x && s8.y == s16.y && s8.size == s16.size && s8.dx == s16.dx &&
                    s8.dy == s16.dy)
            << i;
        for (int c = 0; c < s8.color.format.totalChannels; ++c)
            ASSERT_EQ(s8.color[c], s16.color[c]) << i;
    }
}

// Strokes are placed on the 8-bit working source in both pipelines.
TEST_P(ColorPencilMedium, BothDepthsPlaceTheSameStrokes) {
    ParameterMap effects;
    effects.insert("BEsi"_key, 40);
    effects.insert("BEsd"_key, 30);
    const ParameterMap masked = WithMaskLayer(effects, "0.5 0.5 1 2 0.2 0.2 0.7 0.6");
    // Both runs must see the same picture size, or the strokes could not match: this output is 150
    // wide, the 16-bit photo is loaded at 150, and out16 takes its rect from out8.
    Image<unsigned char> out8(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(masked, out8).IsSuccess());
    auto& pipe16 = *dynamic_cast<PigmoraRenderPipeline<unsigned short>*>(filter->GetPipeline16());
    Image<unsigned short> out16(PixelFormat::RGB(), out8.GetRect());
    test::CountingAbortTester abort;
    ASSERT_TRUE(test::DriveStages(filter, pipe16, masked,
                                  test::LoadPhotoBuffer("coffee.jpg", 2, 150), out16, 2, abort)
                    .IsSuccess());
    const auto& a = Renderer(Data());
    const auto& b = Renderer(pipe16.Data());
    // Two empty lists would compare equal, so the test first asks for a real number of strokes.
    // The layer checks below do the same, and also make index 0 valid.
    ASSERT_GT(a.strokes.size(), 100u);
    ExpectSameStrokes(a.strokes, b.strokes);
    ASSERT_FALSE(a.layerStrokes.empty());
    ASSERT_GT(a.layerStrokes[0].size(), 0u);
    ExpectSameStrokes(a.layerStrokes[0], b.layerStrokes[0]);
    ASSERT_EQ(a.edgePaths.size(), b.edgePaths.size());
    // The counts were asserted equal above, so one index serves both lists. For each path the
    // number of points and the width are compared.
    for (std::size_t i = 0; i < a.edgePaths.size(); ++i) {
        ASSERT_EQ(a.edgePaths[i].points.size(), b.edgePaths[i].points.size()) << i;
        EXPECT_EQ(a.edgePaths[i].width, b.edgePaths[i].width) << i;
    }
}

// The strokes reach further than the stroke margin, the grain is strong and a layer draws with
// the largest brushes and a colour variation far below the range: every stroke that reaches a
// cell or a band is still drawn, and the grain is the same whichever band draws a pixel.
TEST_P(ColorPencilMedium, LongStrokesAndHeavyGrainAgreeAcrossCellsAndTiles) {
    ParameterMap effects;
    effects.insert("BEsi"_key, 100);
    effects.insert("BEcv"_key, -300);
    ParameterMap p = WithMaskLayer(effects, "0.5 0.5 1 3 0.2 0.2 0.8 0.3 0.4 0.7");
    p.insert("PTbs"_key, 100);
    p.insert("PTsc"_key, 100);
    p.insert("CVpa"_key, 100);
    for (int bytes : {1, 2}) {
        KVResult result;
        const auto one = Render(bytes, false, result, p);
        ASSERT_TRUE(result.IsSuccess());
        if (bytes == 1) {
            // The renderer holds its reach in working pixels while the margin is in output pixels,
            // hence the scale. Were the reach within the margin, the byte comparison below would
            // no longer exercise strokes that cross it.
            StyleSettings s;
            InitStyleSettings("FiCP"_key, s, p, one->rect, 1.0);
            EXPECT_GT(Renderer(Data()).strokeReach * WorkingToOutputScale(s, 1.0),
                      GetStrokeMargin("FiCP"_key, p, one->rect, 1.0))
                << "strokes reach beyond the margin";
        }
        EXPECT_TRUE(test::SameBytes(*one, *Render(bytes, true, result, p))) << bytes << " bytes";
    }
    // The same render is made twice with only the memory figure changed, 16 GiB and then 64 MiB,
    // and must give the same bytes. The figure outlives each call, so the test ends by passing 0
    // to keep 64 MiB from carrying over into later tests.
    SetPhysicalMemoryForTests(std::uint64_t(16) << 30);
    KVResult result;
    const auto whole = Render(1, true, result, p, 3, 600);
    SetPhysicalMemoryForTests(std::uint64_t(64) << 20);
    EXPECT_TRUE(test::SameBytes(*whole, *Render(1, true, result, p, 3, 600))) << "tiled";
    SetPhysicalMemoryForTests(0);
}

// An abort anywhere in a first setup, while the brushes are still loading too, is a cancel.
TEST_P(ColorPencilMedium, AnAbortedFirstSetupIsACancelNeverAnError) {
    auto source = test::LoadPhotoBuffer("coffee.jpg", 1, 120);
    for (int abortAt : {0, 1, 5, 40}) {
        // A new filter for each abort point makes every round a first setup. One kept from the
        // round before could already hold loaded brushes, and the abort would then fall in
        // different work.
        filter = CreateFilter(0);
        Image<unsigned char> out(PixelFormat::RGB(), source->rect);
        test::CountingAbortTester abort(abortAt);
        EXPECT_EQ(test::DriveStages(filter, Pipe8(), parameters, source, out, 1, abort).Code(),
                  KVResult::Cancelled)
            << abortAt;
        EXPECT_TRUE(Data()->setupParameters.empty) << "nothing is taken for a complete setup";
    }
}

// Without paper the grain still thins the strokes, more as 'CVpa' grows.
TEST_P(ColorPencilMedium, GrainThinsTheStrokesWithoutPaperToo) {
    // The two renders differ only in 'CVpa', 0 and then 100, with the paper choice fixed. One
    // differing value is enough to pass, so the check shows that the grain acts, not how strongly.
    ParameterMap p = parameters;
    p.insert("CVpt"_key, "CVp0"_key);
    KVResult result;
    p.insert("CVpa"_key, 0);
    const auto smooth = Render(1, false, result, p);
    p.insert("CVpa"_key, 100);
    const auto grained = Render(1, false, result, p);
    ASSERT_TRUE(result.IsSuccess());
    EXPECT_GT(test::LargestDifference(*smooth, *grained), 0);
}

// The picture is 1200 x 800 at scale 1, but brush sizes are in working pixels. Expected values
// therefore go through workRect or workBrushSize rather than assume the working size.
StyleSettings SettingsOf(const ParameterMap& p) {
    StyleSettings s;
    InitStyleSettings("FiCP"_key, s, p, Rect(0, 0, 1200, 800), 1.0);
    return s;
}

ParameterMap Map(std::initializer_list<std::pair<ParameterKey, int>> values) {
    ParameterMap p;
    for (const auto& [key, value] : values)
        p.insert(key, value);
    return p;
}

TEST(ColorPencilShaping, LayerEffectsLayOverThePicturesValues) {
    const ParameterMap p = Map({{"PTbs"_key, 40},
                                {"COcv"_key, 50},
                                {"PTsc"_key, 50},
                                {"PTco"_key, 40},
                                {"PIsd"_key, 20},
                                {"PTth"_key, 50},
                                {"PTet"_key, 30}});
    const StyleSettings s = SettingsOf(p);
    const PencilPlacement base = ColorPencilBasePlacement(s);
    EXPECT_EQ(base.lengthFactor, 2.0);
    EXPECT_FLOAT_EQ(base.minimumSize, 3.0f * float(s.workRect.Width()) / 1200.0f);
    EXPECT_FLOAT_EQ(base.curvature, 0.25f);

    // The expected values fit effects taken as percentages over the picture's own: size 1 +
    // 100/100 = 2 times after 300 is held to 100, colour variation 0.5 x (1 - 3) = -1, coverage
    // 0.4 x (1 - 0.5) = 0.2. The direction adds up instead: 20 + 15 = 35.
    const PencilPlacement layer = ColorPencilLayerPlacement(s, Map({{"BEsi"_key, 300},
                                                                    {"BEcv"_key, -300},
                                                                    {"BEcu"_key, 100},
                                                                    {"BEco"_key, -50},
                                                                    {"BEsd"_key, 15}}));
    EXPECT_FLOAT_EQ(layer.size, 2.0f * s.workBrushSize) << "'BEsi' held to 100";
    EXPECT_FLOAT_EQ(layer.colorVariation, -1.0f) << "'BEcv' is not held";
    EXPECT_FLOAT_EQ(layer.curvature, 1.0f);
    EXPECT_FLOAT_EQ(layer.coverage, 0.2f);
    EXPECT_EQ(layer.direction, 35);

    // The pass without layer effects is the reference: 'BEpr' at -100 takes its tint from 0.3 to
    // 0, and 'BEbt' at 100 lifts its quad strength from 0.8 to 1, while the edge strength must
    // stay equal to it.
    const ColorPencilPass whole = ColorPencilBasePass(s);
    const ColorPencilPass own =
        ColorPencilLayerPass(s, Map({{"BEsi"_key, -100}, {"BEbt"_key, 100}, {"BEpr"_key, -100}}));
    EXPECT_FLOAT_EQ(own.size, 3.0f) << "never below the smallest brush";
    EXPECT_DOUBLE_EQ(own.quadStrength, 1.0);
    EXPECT_DOUBLE_EQ(own.edgeStrength, whole.edgeStrength) << "the edges ignore 'BEbt'";
    EXPECT_DOUBLE_EQ(own.tint, 0.0);
    EXPECT_DOUBLE_EQ(whole.quadStrength, 0.8);
    EXPECT_DOUBLE_EQ(whole.tint, 0.3);
}

TEST(ColorPencilShaping, AnalysisSkipsTheStructureTensor) {
    const StyleSettings s = SettingsOf(Map({{"PTbs"_key, 40}}));
    const AnalysisOptions a = ColorPencilAnalysisOptions(s);
    EXPECT_FALSE(a.structureTensor);
    EXPECT_EQ(a.edgeFraction, 0.9f);
    // The factor is 0.2f widened to double. The comparison is exact, so the product has to be
    // formed in double and rounded to float once; a plain double 0.2 might round differently.
    EXPECT_EQ(a.sigma, float(double(s.workBrushSize) * 0.20000000298023224));
}

// The paper's relief follows the paint thickness, with a floor by preview level.
TEST(ColorPencilShaping, ReliefFollowsThePaintThickness) {
    // At thickness 50 the first argument 3.0 lies above the floor, while 0.2 falls onto it: 0.25,
    // or half that with the flag set. At thickness 0 the result is exactly 0.
    EXPECT_FLOAT_EQ(ColorPencilReliefFactor(3.0, false, 50), 0.75f);
    EXPECT_FLOAT_EQ(ColorPencilReliefFactor(0.2, false, 50), 0.25f);
    EXPECT_FLOAT_EQ(ColorPencilReliefFactor(0.2, true, 50), 0.125f);
    EXPECT_EQ(ColorPencilReliefFactor(3.0, false, 0), 0.0f);
}

TEST(ColorPencilShaping, MarginIsTwiceTheWidestBrushWhateverTheLength) {
    // With 'PTbs' at 0 the margin of 6 is twice the smallest brush, 3. Moving 'PTma' from 0 to 100
    // must leave it there.
    const ParameterMap p = Map({{"PTbs"_key, 0}, {"PTma"_key, 0}});
    EXPECT_EQ(GetStrokeMargin("FiCP"_key, p, Rect(0, 0, 200, 150), 1.0), 6.0f);
    EXPECT_EQ(GetStrokeMargin("FiCP"_key, Map({{"PTbs"_key, 0}, {"PTma"_key, 100}}),
                              Rect(0, 0, 200, 150), 1.0),
              6.0f);
}

}  // namespace
}  // namespace pigmora
