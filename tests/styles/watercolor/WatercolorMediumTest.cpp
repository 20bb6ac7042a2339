/*
 * Checks the watercolour style from its pure parameter formulas up to painted tiles. The plain
 * tests turn a parameter map into settings through SettingsOf and compare stroke shape, margins,
 * opacity and paper relief with worked numbers. The fixture tests first run the filter on a photo,
 * which fills the pipeline data, and then read the stroke lists and brush textures out of that
 * data. The last of them hands these textures to renderers of its own, holding a single known
 * path, to see which tiles and bands it paints.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "render/Media.h"
#include "styles/common/BlurredSource.h"
#include "styles/watercolor/WatercolorPipelineData.h"
#include "styles/watercolor/WatercolorRenderTask.h"
#include "styles/watercolor/WatercolorSetupTask.h"
#include "styles/watercolor/WatercolorStrokeRenderer.h"
#include "tests/support/MediumContract.h"
#include "tests/support/TestProgress.h"

namespace pigmora {
namespace {

using test::MediumContract;

// Filled by position in the order code, brush files, missing brush, cache; the members after these
// keep their defaults, so reordering MediumCase would change the meaning of this line.
const test::MediumCase kWatercolor{"FiWA"_key, "WatercolorBrush*.png", "WatercolorBrush3-10.png",
                                   test::PaintingCache<WatercolorPipelineData>};
// Runs the shared contract's tests for watercolour. GoogleTest ties a TEST_P to its own suite, so
// the derived fixture further down needs its own instantiation and does not repeat these tests.
INSTANTIATE_TEST_SUITE_P(Watercolor, MediumContract, ::testing::Values(kWatercolor));

// The inverse scale is working pixels per output pixel: 1.0 when both agree, 0.5 when the output
// is twice as large.
StyleSettings SettingsOf(const ParameterMap& p, const Rect& image, double inverseScale = 1.0) {
    StyleSettings s;
    InitStyleSettings("FiWA"_key, s, p, image, inverseScale);
    return s;
}

TEST(WatercolorShape, LayerLengthIsRoundedInSinglePrecision) {
    // A positive layer value moves the length towards 100 and a negative one towards 0, by that
    // percentage of the way: 30 with 50 gives 30 + 70 * 0.5 = 65, and 70 with -50 gives 35. For 29
    // with 50 the exact 64.5 is expected as 65. Values of 400 and -400 act as 100 and -100.
    const struct {
        int strokeLength, layerLength, percent;
    } cases[] = {{50, 0, 50},  {50, 100, 100}, {50, -100, 0},  {0, 100, 100}, {100, -100, 0},
                 {30, 50, 65}, {70, -50, 35},  {50, 400, 100}, {50, -400, 0}, {29, 50, 65}};
    for (const auto& c : cases)
        EXPECT_EQ(WatercolorLayerLength(c.strokeLength, c.layerLength), c.percent)
            << c.strokeLength << " " << c.layerLength;
}

// The whole image's paint strokes vary their colour by 'COcv' / 100; its edge strokes and every
// layer's strokes by 0.6 times their variation.
TEST(WatercolorShape, ColourVariationSizesAndLengthsFollowTheParameters) {
    ParameterMap p;
    p.insert("COcv"_key, 40);
    p.insert("PTma"_key, 50);
    p.insert("PTco"_key, 80);
    const StyleSettings s = SettingsOf(p, Rect(0, 0, 2000, 1500));
    const WatercolorListShape base = WatercolorShapeOf(s, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(base.paint.colorVariation, 0.4f);
    EXPECT_FLOAT_EQ(base.edgeColorVariation, 0.4f * 0.6f);
    // A length of 50 gives 3 * (0.25 + 0.375) = 1.875; the layer below, with its length moved to
    // 100, reaches the full 3.
    EXPECT_FLOAT_EQ(base.paint.lengthFactor, 3.0f * (0.25f + 0.0075f * 50.0f));
    EXPECT_FLOAT_EQ(base.edgeWidth, s.workBrushSize * 0.7f);
    // About 0.22, worked out in float and only then widened. The same sum done in double would
    // differ by more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(base.paint.spacingFactor, double(0.3f + (0.2f - 0.3f) * 0.8f));

    ParameterMap layer;
    layer.insert("BEcv"_key, 50);
    layer.insert("BEsi"_key, -100);
    layer.insert("BEbl"_key, 100);
    layer.insert("BEco"_key, -100);
    const WatercolorListShape l = WatercolorShapeOf(s, &layer, 1.0f);
    // The layer's 50 moves the variation halfway from 0.4 to 1, which is 0.7, and the factor 0.6
    // makes it 0.42.
    EXPECT_FLOAT_EQ(l.paint.colorVariation, float((0.4 + 0.5 * 0.6)) * 0.6f);
    EXPECT_EQ(l.edgeColorVariation, l.paint.colorVariation);
    EXPECT_EQ(l.paint.size, 0.0f) << "the minimum size takes over in the placement";
    EXPECT_FLOAT_EQ(l.paint.lengthFactor, 3.0f);
    EXPECT_FLOAT_EQ(l.paint.coverage, 0.0f);
}

TEST(WatercolorShape, MarginOpacityAndPhotoBlur) {
    const Rect image(0, 0, 2000, 1500);
    for (const auto& [length, brushes] : {std::pair{50, 2.5f}, {100, 4.0f}, {0, 2.0f}}) {
        ParameterMap p;
        p.insert("PTma"_key, length);
        p.insert("PTbs"_key, 50);
        const StyleSettings s = SettingsOf(p, image);
        // The margin is not linear in the stroke length: 2, 2.5 and 4 brush sizes for lengths 0,
        // 50 and 100. The tolerance grows with the brush size, as the margin does.
        EXPECT_NEAR(GetStrokeMargin("FiWA"_key, p, image, 1.0), brushes * s.brushSize,
                    1e-4 * s.brushSize)
            << length;
        // The input has to reach at least a pixel past the blur's own reach, or the blur at a
        // tile's border would lack source pixels.
        EXPECT_GE(WatercolorInputReach(p, image, 1.0), 1 + BlurReach(WatercolorPhotoSigma(s)));
        EXPECT_FLOAT_EQ(WatercolorPhotoSigma(s), 0.3f * s.brushSize * 0.2f);
    }
    ParameterMap p;
    p.insert("PTco"_key, 60);
    const StyleSettings s = SettingsOf(p, image);
    ParameterMap less, more;
    less.insert("BEco"_key, -100);
    more.insert("BEco"_key, 100);
    // The three results fit 0.4 + 0.5 * c, where c is 0 for the lowered layer, 1 for the raised
    // one and 0.6 for the layer that leaves 'PTco' alone.
    EXPECT_NEAR(WatercolorLayerOpacity(s, less), 0.4, 1e-9);
    EXPECT_NEAR(WatercolorLayerOpacity(s, more), 0.9, 1e-9);
    EXPECT_NEAR(WatercolorLayerOpacity(s, ParameterMap()), 0.7, 1e-6);
}

TEST(WatercolorPaperRelief, HasAFloorByPreviewLevel) {
    // The same 0.2 is lifted to a factor of 0.25 with the flag set and 0.5 without it, while 3.0
    // lies above the floor and gives 1.5.
    EXPECT_FLOAT_EQ(WatercolorPaperRelief<unsigned char>(0.2, true, 50),
                    0.25f * 0.01f * 50.0f / 255.0f);
    EXPECT_FLOAT_EQ(WatercolorPaperRelief<unsigned char>(0.2, false, 50),
                    0.5f * 0.01f * 50.0f / 255.0f);
    // The 16-bit relief is divided by 32768, the full level of that depth here, where the 8-bit
    // one is divided by 255.
    EXPECT_FLOAT_EQ(WatercolorPaperRelief<unsigned short>(3.0, false, 50),
                    1.5f * (0.01f / 32768.0f) * 50.0f);
}

class WatercolorMedium : public MediumContract {
protected:
    // The cast is unchecked; it holds because this fixture is instantiated with the watercolour
    // case alone.
    WatercolorPipelineData<unsigned char>* Data8() {
        return static_cast<WatercolorPipelineData<unsigned char>*>(Data());
    }
};
INSTANTIATE_TEST_SUITE_P(Watercolor, WatercolorMedium, ::testing::Values(kWatercolor));

// Compares exactly, with no tolerance. A failed ASSERT leaves only this helper, so the calling
// test goes on with its next check.
void ExpectSamePaths(const std::vector<StrokePath>& a, const std::vector<StrokePath>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].points, b[i].points) << i;
        ASSERT_EQ(a[i].width, b[i].width) << i;
        for (int c = 0; c < a[i].color.format.totalChannels; ++c)
            ASSERT_EQ(a[i].color[c], b[i].color[c]) << i;
    }
}

// The strokes are placed on the 8-bit working source in both pipelines, and the layer lists
// are sized to the layer set, a skipped layer's empty.
TEST_P(WatercolorMedium, BothDepthsPlaceTheSameListsOnePerLayer) {
    ParameterMap effects;
    effects.insert("BEsi"_key, 50);
    const ParameterMap masked = WithMaskLayer(effects, "0.5 0.5 1 3 0.2 0.2 0.8 0.3 0.4 0.7");
    Image<unsigned char> out8(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(masked, out8).IsSuccess());
    auto& pipe16 = *dynamic_cast<PigmoraRenderPipeline<unsigned short>*>(filter->GetPipeline16());
    Image<unsigned short> out16(PixelFormat::RGB(), out8.GetRect());
    test::CountingAbortTester abort;
    ASSERT_TRUE(test::DriveStages(filter, pipe16, masked,
                                  test::LoadPhotoBuffer("coffee.jpg", 2, 150), out16, 2, abort)
                    .IsSuccess());
    const auto& a = *Data8()->strokeRenderer;
    const auto& b =
        *static_cast<WatercolorPipelineData<unsigned short>*>(pipe16.Data())->strokeRenderer;
    // Two empty lists would compare equal, so a real number of strokes is required first.
    ASSERT_GT(a.strokes.size(), 100u);
    ExpectSamePaths(a.strokes, b.strokes);
    ExpectSamePaths(a.edgePaths, b.edgePaths);
    const int layers = Data8()->layers.layerCount;
    ASSERT_GE(layers, 1);
    EXPECT_EQ(a.layerStrokes.size(), std::size_t(layers));
    EXPECT_EQ(a.layerEdgePaths.size(), std::size_t(layers));
    EXPECT_GT(a.layerStrokes[0].size(), 0u);
    ExpectSamePaths(a.layerStrokes[0], b.layerStrokes[0]);
    for (int i = 1; i < layers; ++i)
        EXPECT_TRUE(a.layerStrokes[std::size_t(i)].empty()) << "layer " << i << " has no mask";
    EXPECT_TRUE(a.LayerStrokes(layers + 3).empty()) << "past the lists: none";
    // The dabs are made beside the strokes, the drawn mask layer's larger ones with the rest.
    WatercolorStrokeRenderer<unsigned char, unsigned char> wholeOnly;
    // With the same textures and parameters but an empty layer set, a difference in the dab count
    // can come only from the layers.
    wholeOnly.textures = a.textures;
    wholeOnly.PrepareDabs(SettingsOf(masked, out8.GetRect()), LayerSet());
    ASSERT_GT(wholeOnly.dabs.Size(), 0u);
    EXPECT_GT(a.dabs.Size(), wholeOnly.dabs.Size());
    // The edge paths come with the most points first.
    for (std::size_t i = 1; i < a.edgePaths.size(); ++i)
        ASSERT_GE(a.edgePaths[i - 1].points.size(), a.edgePaths[i].points.size()) << i;
}

// A path is offered to a tile by where it is drawn at the run's scale: above scale 1 the lower
// right of the picture gets its edge strokes, and a stroke that starts outside a tile still
// paints the part of it that crosses the tile.
TEST_P(WatercolorMedium, PathsReachTilesByWhereTheyAreDrawn) {
    // This run supplies the source image and brush textures that the hand-made renderers below
    // borrow.
    Image<unsigned char> out(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(parameters, out).IsSuccess());
    WatercolorPipelineData<unsigned char>& data = *Data8();
    const Rect image = data.sourceImage->GetRect();
    ASSERT_EQ(image, Rect(0, 0, 150, 100)) << "working pixels are image pixels here";

    StageRunInfo<unsigned char> info;
    info.imageRect = info.filterRect = info.documentRect = image;
    info.scaledImageRect = info.scaledFilterRect = Rect(0, 0, 300, 200);
    info.parameters = &parameters;
    test::CountingAbortTester abort;
    info.abortTester = &abort;
    // 150 working pixels become 300 output pixels, so path coordinates double on their way to the
    // tile.
    info.inverseScale = 0.5;
    const StyleSettings s = SettingsOf(parameters, image, 0.5);

    StrokePath path;
    path.width = 6.0;
    // Drawn at (200, 180) to (280, 180), the path starts left of the tile's edge at x 240 and
    // crosses into it. Tested by its unscaled points, which end at (140, 90), it would miss the
    // tile altogether.
    path.points = {{100.0, 90.0}, {113.0, 90.0}, {126.0, 90.0}, {140.0, 90.0}};
    path.color = Pixel<unsigned char>(PixelFormat::RGB());
    path.color[0] = 200, path.color[1] = 40, path.color[2] = 40;
    for (bool edge : {true, false}) {
        WatercolorStrokeRenderer<unsigned char, unsigned char> renderer;
        // Only one of the two lists gets the path, so painted pixels show that this very list
        // reached the tile.
        renderer.textures = data.brushTextures;
        (edge ? renderer.edgePaths : renderer.strokes).push_back(path);
        const Rect tile(240, 160, 300, 200);
        Image<unsigned char> work(PixelFormat(kColorSpaceRGB, 3, true, 0, 1), tile.Inflated(1));
        // Cleared to zero alpha, so that an alpha above zero in the count below means paint.
        work.Fill(0);
        SingleChannelImage<unsigned char> paper(work.GetRect());
        paper.Fill(0);
        Image<unsigned char> source(PixelFormat::RGB(), tile.Inflated(20));
        source.Fill(128);
        test::NoProgress progress;
        renderer.RenderTile(&info, s, work, source, tile, data, paper, progress);
        int painted = 0;
        for (int y = tile.y0; y < tile.y1; ++y)
            for (int x = tile.x0; x < tile.x1; ++x)
                painted += work.PixelPointer(x, y)[3] > 0;
        EXPECT_GT(painted, 100) << (edge ? "edge path" : "paint stroke");
    }

    // Washes over a band alone, the paper a pixel beyond it: a band of one or two rows (a
    // cell's last) paints the rows of the tile.
    WatercolorStrokeRenderer<unsigned char, unsigned char> renderer;
    renderer.textures = data.brushTextures;
    renderer.strokes.push_back(path);
    const auto paint = [&](const Rect& rect) {
        auto work = std::make_unique<Image<unsigned char>>(
            PixelFormat(kColorSpaceRGB, 3, true, 0, 1), rect);
        work->Fill(0);
        SingleChannelImage<unsigned char> paper(rect.Inflated(1));
        paper.Fill(0);
        Image<unsigned char> source(PixelFormat::RGB(), rect.Inflated(20));
        source.Fill(128);
        test::NoProgress progress;
        renderer.RenderTile(&info, s, *work, source, rect, data, paper, progress);
        return work;
    };
    const auto whole = paint(Rect(240, 160, 300, 200));
    // The path's centre line is drawn at y 180, so these rows lie within the stroke and the
    // comparison is not one of blank bands.
    for (const Rect band : {Rect(240, 179, 300, 180), Rect(240, 179, 300, 181)}) {
        const auto part = paint(band);
        EXPECT_TRUE(test::SamePixels(*part, whole->View(band))) << band.Height() << " rows";
    }
}

}  // namespace
}  // namespace pigmora
