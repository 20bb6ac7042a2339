#include <gtest/gtest.h>

#include <QVariant>
#include <cstring>
#include <vector>

#include "styles/common/MediumLayers.h"
#include "styles/segmenter/SegmenterSetup.h"
#include "styles/stylize/StylizePipelineData.h"
#include "styles/stylize/StylizeSettings.h"
#include "styles/stylize/StylizeTileRenderer.h"
#include "tests/support/MediumContract.h"
#include "tests/support/TestProgress.h"

namespace pigmora {
namespace {

using test::MediumContract;

test::MediumCache StylizeCache(PigmoraPipelineData<unsigned char>* base) {
    auto* data = static_cast<StylizePipelineData<unsigned char>*>(base);
    test::MediumCache c;
    c.renderer = data->strokeRenderer.get();
    if (const auto& r = data->strokeRenderer) {
        c.baseStrokes = r->paths.size();
        c.firstLayerStrokes = r->pathLists.empty() ? 0 : r->pathLists[0].size();
    }
    return c;
}

// The flat colour is despeckled and smoothed within each tile's own work image, so a region
// boundary near a joint may fall a pixel apart: a full level for that pixel. The tiles segment
// a little wider than they draw, so hardly a pixel may differ (about 0.015 % here); the pen
// lines themselves join exactly.
const test::MediumCase kStylize{.code = "FiST"_key,
                                .brushFiles = "",
                                .missingBrush = "",
                                .cache = StylizeCache,
                                .cachesAnalysis = false,
                                .hasEdgePaths = false,
                                .splitShare = 0.001,
                                .hasBrushTextures = false};
INSTANTIATE_TEST_SUITE_P(Stylize, MediumContract, ::testing::Values(kStylize));

ParameterMap Values(std::initializer_list<std::pair<ParameterKey, QVariant>> values) {
    ParameterMap p;
    for (const auto& [key, value] : values)
        p.insert(key, value);
    return p;
}

// How the picture's and a layer's pen are traced: the quantile of the edges, the width factor
// of the line flexibility, the style value of the fat pen and the trace width.
TEST(StylizeSettings, PenTraceOfThePictureAndOfALayer) {
    const struct {
        ParameterMap picture, layer;
        float quantile;
        double widthFactor, styleValue;
        float traceWidth;  // of a working brush of 10
    } cases[] = {
        {Values({{"STnl"_key, 30}}), {}, 0.898f, 1.25, 0.5, 10.0f},
        {Values({{"STnl"_key, 30}}), Values({{"BEco"_key, 100}}), 0.66f, 1.25, 0.5, 10.0f},
        {Values({{"STnl"_key, 30}}), Values({{"BEco"_key, -100}}), 1.0f, 1.25, 0.5, 10.0f},
        // Settings from outside the sliders act as their nearest end.
        {Values({{"STnl"_key, 30}}), Values({{"BEco"_key, 400}}), 0.66f, 1.25, 0.5, 10.0f},
        {Values({{"STnl"_key, 100}}), {}, 0.66f, 1.25, 0.5, 10.0f},
        {Values({{"STpa"_key, 0}}), {}, 1.0f, 1.25, 0.5, 10.0f},
        {Values({{"STpa"_key, 100}}), {}, 1.0f, 0.75, 0.5, 10.0f},
        {Values({{"STpa"_key, 0}}), Values({{"BEcu"_key, 100}}), 1.0f, 0.75, 0.5, 10.0f},
        {Values({{"PTst"_key, 1}, {"STss"_key, 20}}), {}, 1.0f, 1.25, double(1.0f - 0.2f), 10.0f},
        {Values({{"PTst"_key, 1}, {"STss"_key, 50}}), {}, 1.0f, 1.25, 0.5, 10.0f},
        {Values({{"PTst"_key, 2}, {"STss"_key, 20}}), {}, 1.0f, 1.25, 0.5, 10.0f},
        {Values({{"STss"_key, 20}}), Values({{"BEps"_key, 1}}), 1.0f, 1.25, double(1.0f - 0.2f),
         10.0f},
        {{}, Values({{"BEsi"_key, 100}}), 1.0f, 1.25, 0.5, 15.0f},
        {{}, Values({{"BEsi"_key, -100}}), 1.0f, 1.25, 0.5, 5.0f},
        {{}, Values({{"BEsi"_key, 300}}), 1.0f, 1.25, 0.5, 15.0f},
    };
    for (const auto& c : cases) {
        StyleSettings s;
        s.parameters = c.picture;
        s.workBrushSize = 10.0f;
        const PenTrace t = c.layer.isEmpty() ? PicturePenTrace(s) : LayerPenTrace(s, c.layer);
        const QString what = QString::number(&c - cases);
        EXPECT_FLOAT_EQ(t.quantile, c.quantile) << what.toStdString();
        EXPECT_DOUBLE_EQ(t.widthFactor, c.widthFactor) << what.toStdString();
        EXPECT_DOUBLE_EQ(t.styleValue, c.styleValue) << what.toStdString();
        EXPECT_FLOAT_EQ(t.traceWidth, c.traceWidth) << what.toStdString();
    }
    StyleSettings s;
    s.parameters = Values({{"STnl"_key, 30}});
    EXPECT_EQ(PicturePenTrace(s).quantile, 1.0f - 0.34f * (30.0f * 0.01f)) << "in float";
}

// A layer's pen moves the picture's width and style amount by its 'BEsi' and 'BEbt'.
TEST(StylizeSettings, LayerPenStyleMovesThePictures) {
    StyleSettings s;
    s.parameters = Values({{"STpw"_key, 50}, {"STss"_key, 40}, {"PTst"_key, 2}});
    const struct {
        ParameterMap layer;
        float width, amount;
        int style;
    } cases[] = {
        {{}, 0.5f, 0.4f, 0},
        {Values({{"BEsi"_key, 100}}), 1.0f, 0.4f, 0},
        {Values({{"BEsi"_key, -100}}), 0.0f, 0.4f, 0},
        {Values({{"BEsi"_key, 250}}), 1.0f, 0.4f, 0},
        {Values({{"BEsi"_key, 50}, {"BEbt"_key, -50}, {"BEps"_key, 1}}), 0.75f, 0.2f, 1},
    };
    for (const auto& c : cases) {
        const PenStyle p = LayerPenStyle(s, c.layer);
        EXPECT_FLOAT_EQ(p.width, c.width);
        EXPECT_FLOAT_EQ(p.amount, c.amount);
        EXPECT_EQ(p.style, c.style);
    }
    const PenStyle picture = PicturePenStyle(s);
    EXPECT_FLOAT_EQ(picture.width, 0.5f);
    EXPECT_FLOAT_EQ(picture.amount, 0.4f);
    EXPECT_EQ(picture.style, 2);
}

TEST(StylizeSettings, ClusterCountIsHeldToWhatTheSegmenterLabels) {
    const std::pair<int, int> cases[] = {{-4, 3}, {0, 3}, {2, 3}, {3, 3}, {12, 12}, {999, 256}};
    for (const auto& [requested, clusters] : cases)
        EXPECT_EQ(SegmenterClusterCount(requested), clusters) << requested;
}

TEST(StylizeRecord, StartsEmptyWithNoPaperScale) {
    const StylizePipelineData<unsigned short> data;
    EXPECT_EQ(data.paperScale, 0.0);
    EXPECT_FALSE(data.segmenter || data.strokeRenderer || data.scaledPaper || data.edgeMask ||
                 data.smoothedImage);
    EXPECT_TRUE(data.setupParameters.empty);
}

// A straight pen path across a 40 x 30 picture, in working pixels equal to output pixels.
std::vector<StrokePath> CrossingPaths() {
    StrokePath p;
    p.width = 4.0;
    for (int i = 0; i <= 6; ++i)
        p.points.push_back({2.0 + 6.0 * i, 15.0});
    return {p};
}

struct TileRun {
    explicit TileRun(const ParameterMap& p) : parameters(p) {
        parameters.insert("STec"_key, QStringLiteral("RGB: 0 0 0 "));
        info.parameters = &parameters;
        info.abortTester = &abort;
        info.imageRect = image;
        settings.parameters = parameters;
        settings.imageRect = settings.workRect = image;
    }
    const Rect image{0, 0, 40, 30};
    ParameterMap parameters;
    test::CountingAbortTester abort;
    StageRunInfo<unsigned char> info;
    StyleSettings settings;
    StylizeStrokeRenderer<unsigned char, unsigned char> renderer;
    StylizePipelineData<unsigned char> data;
};

Image<unsigned char> Grey(const Rect& r, unsigned char value) {
    Image<unsigned char> image(PixelFormat::RGBA(), r);
    image.Fill(value);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            image.PixelPointer(x, y)[3] = 255;
    return image;
}

// Without lines the colour work image comes back as it was; with them the pen draws; a work
// image of 2 pixels or less is left alone; "Line Art" without shading is transparent.
enum class Work { kUnchanged, kDrawn, kTransparent };

TEST(StylizeTileRenderer, LinesShadingAndTinyWorkImages) {
    const Image<unsigned char> input = Grey(Rect(0, 0, 40, 30), 10);
    const struct {
        ParameterMap p;
        Rect work;
        Work want;
    } cases[] = {
        {Values({{"STnl"_key, 0}}), Rect(0, 0, 40, 30), Work::kUnchanged},
        {Values({{"STnl"_key, 30}}), Rect(0, 0, 40, 30), Work::kDrawn},
        {Values({{"STnl"_key, 30}}), Rect(0, 14, 40, 16), Work::kUnchanged},
        {Values({{"STnl"_key, 30}}), Rect(10, 0, 11, 30), Work::kUnchanged},
        {Values({{"STsm"_key, int("STla"_key)}, {"STtr"_key, 100}}), Rect(0, 0, 2, 2),
         Work::kUnchanged},
        {Values({{"STsm"_key, int("STla"_key)}, {"STtr"_key, 0}, {"STnl"_key, 0}}),
         Rect(0, 0, 40, 30), Work::kTransparent},
    };
    for (const auto& c : cases) {
        TileRun run(c.p);
        run.renderer.paths = CrossingPaths();
        Image<unsigned char> work = Grey(c.work, 200), before = Grey(c.work, 200);
        test::NoProgress progress;
        StylizeTileRenderer<unsigned char>(run.renderer, run.info, run.settings, work,
                                           work.GetRect(), input, run.data, progress);
        const std::string what = std::to_string(&c - cases);
        switch (c.want) {
            case Work::kUnchanged:
                EXPECT_TRUE(test::SamePixels(work, before)) << what;
                break;
            case Work::kDrawn:
                EXPECT_LT(work.PixelPointer(20, 15)[0], 200) << what;
                EXPECT_EQ(work.PixelPointer(20, 2)[0], 200) << what;
                break;
            case Work::kTransparent:
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 40; ++x)
                        ASSERT_EQ(work.PixelPointer(x, y)[3], 0) << what;
                break;
        }
    }
}

// A layer the renderer holds no list for is not drawn (a record from another layer count),
// and a layer whose list is there but empty draws nothing.
TEST(StylizeTileRenderer, LayersWithoutTheirListAreLeftOut) {
    const Image<unsigned char> input = Grey(Rect(0, 0, 40, 30), 10);
    for (std::size_t lists : {0u, 1u}) {
        TileRun run(Values({{"STnl"_key, 0}}));
        run.data.layers.AddLayer({});
        run.data.layers.SetMaskString(0, test::MaskText({test::kStrokeB}));
        ASSERT_EQ(run.data.layers.layerCount, 1);
        ASSERT_TRUE(LayerIsDrawn(run.data.layers, 0));
        run.renderer.pathLists.resize(lists);
        Image<unsigned char> work = Grey(input.GetRect(), 200), before = Grey(input.GetRect(), 200);
        test::NoProgress progress;
        StylizeTileRenderer<unsigned char>(run.renderer, run.info, run.settings, work,
                                           work.GetRect(), input, run.data, progress);
        EXPECT_TRUE(test::SamePixels(work, before)) << lists;
    }
}

// The shading takes its grey from the input over the whole work image, mirrored at the
// picture's border: a work image over a dark corner is shaded alike wherever it lies.
TEST(StylizeTileRenderer, ShadingMaskReadsTheInputBeyondTheTile) {
    Image<unsigned char> input(PixelFormat::RGB(), Rect(0, 0, 80, 60));
    input.Fill(230);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            std::memset(input.PixelPointer(x, y), 5, 3);
    test::NoProgress progress;
    test::CountingAbortTester abort;
    SingleChannelImage<unsigned char> whole(Rect(-8, -8, 88, 68));
    ShadingMask(whole, input, 0.5f, abort, progress);
    EXPECT_GT(*whole.ValuePointer(-6, 30), 200) << "mirrored into the dark half";
    EXPECT_GT(*whole.ValuePointer(20, 30), 200);
    EXPECT_EQ(*whole.ValuePointer(70, 30), 0);
    // A mask over the joint of two cells agrees with the whole's away from its own border: the
    // dark half beyond the joint is read, not taken as unshaded (the in-place smoothing may
    // still carry a pixel's worth of what it met earlier).
    SingleChannelImage<unsigned char> part(Rect(24, 4, 76, 56));
    ShadingMask(part, input, 0.5f, abort, progress);
    int differing = 0;
    for (int y = 16; y < 44; ++y)
        for (int x = 36; x < 64; ++x)
            differing += *part.ValuePointer(x, y) != *whole.ValuePointer(x, y);
    EXPECT_LE(differing, 2);
}

class StylizeMedium : public MediumContract {
protected:
    StylizePipelineData<unsigned char>* Stylize() {
        return static_cast<StylizePipelineData<unsigned char>*>(Data());
    }
    ParameterMap LineArt() const {
        ParameterMap p = With("STsm"_key, int("STla"_key));
        for (ParameterKey key : {"PBm1"_key, "PBm2"_key, "PBm3"_key})
            p.insert(key, QStringLiteral("-1"));
        return p;
    }
};
INSTANTIATE_TEST_SUITE_P(Stylize, StylizeMedium, ::testing::Values(kStylize));

// "Line Art" needs no palette: the snapshot is stored and the segmenter left as it was; a
// second run with the same parameters keeps the strokes and the palette, at any scale.
TEST_P(StylizeMedium, SetupCacheAndLineArt) {
    ASSERT_TRUE(Setup(LineArt()).IsSuccess());
    EXPECT_FALSE(Stylize()->segmenter) << "a fresh record has none";
    EXPECT_TRUE(Stylize()->setupParameters.Matches(LineArt()));
    ASSERT_TRUE(Stylize()->strokeRenderer);
    EXPECT_GT(Stylize()->strokeRenderer->paths.size(), 0u);
    EXPECT_TRUE(Stylize()->strokeRenderer->pathLists.empty()) << "no layer in use";

    ASSERT_TRUE(Setup(parameters).IsSuccess());
    const auto palette = Stylize()->segmenter;
    const auto strokes = Stylize()->strokeRenderer;
    ASSERT_TRUE(palette && palette->IsSetUp());
    EXPECT_EQ(palette->clusterCount, 8);

    // Another scale, the same parameters: nothing is traced or clustered again.
    Image<unsigned char> half(PixelFormat::RGB(), Rect(0, 0, 75, 50));
    test::CountingAbortTester abort;
    ASSERT_TRUE(test::DriveStages(filter, Pipe8(), parameters,
                                  test::LoadPhotoBuffer("coffee.jpg", 1, 75), half, 1, abort,
                                  kPurposePreviewFull, 0, 1)
                    .IsSuccess());
    EXPECT_EQ(Stylize()->strokeRenderer, strokes);
    EXPECT_EQ(Stylize()->segmenter, palette);

    ASSERT_TRUE(Setup(LineArt()).IsSuccess());
    EXPECT_EQ(Stylize()->segmenter, palette) << "line art keeps the palette held";
    EXPECT_NE(Stylize()->strokeRenderer, strokes);

    ASSERT_TRUE(Setup(With("STcl"_key, 1)).IsSuccess());
    EXPECT_EQ(Stylize()->segmenter->clusterCount, 3);
}

// The renderer holds one list per layer in use; a layer without painted strokes is traced only
// while the host has a selection.
TEST_P(StylizeMedium, LayerListsFollowTheLayersInUse) {
    ParameterMap effects;
    effects.insert("BEco"_key, 100);
    const ParameterMap unpainted = [&] {
        ParameterMap p = WithMaskLayer(effects, "0.5 0.5 1 2 0.1 0.1 0.2 0.15");
        p.insert("PBm1"_key, QStringLiteral("0"));
        return p;
    }();
    const ParameterMap painted = WithMaskLayer(effects, "0.5 0.5 1 2 0.1 0.1 0.9 0.8");
    const struct {
        const ParameterMap* p;
        bool selection;
        bool traced;
    } cases[] = {{&unpainted, false, false}, {&unpainted, true, true}, {&painted, false, true}};
    for (const auto& c : cases) {
        // The host's selection is no parameter: a fresh record for each.
        filter = CreateFilter(0);
        test::GeneralFilterOverHost host(c.selection);
        ASSERT_TRUE(host.Ready());
        ASSERT_TRUE(Setup(*c.p).IsSuccess());
        const auto& r = *Stylize()->strokeRenderer;
        ASSERT_EQ(r.pathLists.size(), 1u);
        ASSERT_EQ(r.values.size(), 1u);
        EXPECT_EQ(r.pathLists[0].empty(), !c.traced) << c.selection;
        if (c.traced) {
            EXPECT_GT(r.pathLists[0].size(), r.paths.size()) << "'BEco' 100 finds more edges";
        }
    }
}

// 'STnl' 0 draws none of the picture's lines, but a mask layer still draws its own, near its
// mask only.
TEST_P(StylizeMedium, NoLinesLeavesTheLayersLines) {
    const ParameterMap none = With("STnl"_key, 0);
    Image<unsigned char> flat(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(none, flat).IsSuccess());
    EXPECT_TRUE(Stylize()->strokeRenderer && !Stylize()->strokeRenderer->paths.empty())
        << "traced, not drawn";
    ParameterMap effects;
    effects.insert("BEco"_key, 100);
    ParameterMap layered = WithMaskLayer(effects, "0.5 0.5 1 2 0.05 0.2 0.6 0.2");
    layered.insert("STnl"_key, 0);
    Image<unsigned char> lines(PixelFormat::RGB(), flat.GetRect());
    ASSERT_TRUE(Run(layered, lines).IsSuccess());
    int near = 0, far = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x)
            (y < 60 ? near : far) +=
                std::memcmp(flat.PixelPointer(x, y), lines.PixelPointer(x, y), 3) != 0;
    EXPECT_GT(near, 20);
    EXPECT_EQ(far, 0);
}

// An abort anywhere in a setup leaves nothing a later run could take for complete: going back
// to the parameters of the last complete setup rebuilds, with its paper and its layer lists.
TEST_P(StylizeMedium, AnAbortedSetupRebuildsTheOldParametersWithTheirPaper) {
    ParameterMap effects;
    effects.insert("BEsi"_key, 60);
    const ParameterMap canvas = [&] {
        ParameterMap p = WithMaskLayer(effects, "0.5 0.5 1 2 0.1 0.2 0.9 0.7");
        p.insert("CVpt"_key, int("CVp1"_key));
        return p;
    }();
    ParameterMap wood = parameters;  // no layer in use, another paper
    wood.insert("CVpt"_key, int("CVp4"_key));
    Image<unsigned char> reference(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(canvas, reference).IsSuccess());
    const auto canvasPaper = Stylize()->paperTexture;
    ASSERT_TRUE(Setup(wood).IsSuccess());
    ASSERT_TRUE(Run(canvas, reference).IsSuccess());
    int paperSwapped = 0, aborts = 0;
    for (int abortAt = 1; abortAt < 4000; abortAt = abortAt * 2 + 1) {
        if (Setup(wood, abortAt).IsSuccess())
            break;
        ++aborts;
        EXPECT_TRUE(Stylize()->setupParameters.empty) << abortAt;
        const auto& r = Stylize()->strokeRenderer;
        EXPECT_TRUE(r && r->pathLists.size() == 1u) << "the complete renderer stays, " << abortAt;
        EXPECT_TRUE(!Stylize()->segmenter || Stylize()->segmenter->IsSetUp()) << abortAt;
        paperSwapped += Stylize()->paperTexture != canvasPaper;
        Image<unsigned char> back(PixelFormat::RGB(), reference.GetRect());
        ASSERT_TRUE(Run(canvas, back).IsSuccess());
        EXPECT_TRUE(test::SamePixels(reference, back)) << "after an abort at " << abortAt;
    }
    EXPECT_GT(aborts, 3);
    EXPECT_GT(paperSwapped, 0) << "some abort came after the other paper was loaded";
}

// Both depths trace the 8-bit working source: the same paths and the same palette.
TEST_P(StylizeMedium, BothDepthsTraceThePathsAndClusterAlike) {
    ASSERT_TRUE(Setup(parameters).IsSuccess());
    auto& pipe16 = *dynamic_cast<PigmoraRenderPipeline<unsigned short>*>(filter->GetPipeline16());
    Image<unsigned short> out16(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    test::CountingAbortTester abort;
    ASSERT_TRUE(test::DriveStages(filter, pipe16, parameters,
                                  test::LoadPhotoBuffer("coffee.jpg", 2, 150), out16, 2, abort,
                                  kPurposePreviewFull, 0, 1)
                    .IsSuccess());
    const auto* data16 = static_cast<StylizePipelineData<unsigned short>*>(pipe16.Data());
    const auto& a = Stylize()->strokeRenderer->paths;
    const auto& b = data16->strokeRenderer->paths;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].width, b[i].width) << i;
        ASSERT_EQ(a[i].points.size(), b[i].points.size()) << i;
        for (std::size_t k = 0; k < a[i].points.size(); ++k)
            ASSERT_TRUE(a[i].points[k].x == b[i].points[k].x &&
                        a[i].points[k].y == b[i].points[k].y)
                << i << " " << k;
    }
    const auto& ca = Stylize()->segmenter->centers;
    const auto& cb = data16->segmenter->centers;
    ASSERT_EQ(ca.size(), cb.size());
    for (std::size_t i = 0; i < ca.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(ca[i][c], cb[i][c]) << i;
}

// Past the shading, the tile renderer draws the kept rect alone: there every byte is that of a
// render keeping the whole work rect, over flat colour and in "Line Art" with and without
// shading, with a mask layer's own lines, for kept rects inside the work rect and along it.
TEST_P(StylizeMedium, KeptRectHasTheBytesOfTheWholeWorkRect) {
    ParameterMap effects;
    effects.insert("BEsi"_key, 50);
    ParameterMap shaded = LineArt();
    shaded.insert("STtr"_key, 60);
    const ParameterMap cases[] = {parameters, LineArt(), shaded,
                                  WithMaskLayer(effects, "0.5 0.5 1 2 0.1 0.1 0.2 0.15")};
    const Rect W(-6, -4, 118, 88);
    std::vector<Rect> kepts{Rect(20, 15, 70, 60), Rect(W.x0, 30, 40, W.y1)};
    for (int y = W.y0; y < W.y1; y += 7)
        kepts.push_back(Rect(W.x0 + (y & 15), y, W.x1, std::min(y + 2, W.y1)));
    for (const ParameterMap& p : cases) {
        SCOPED_TRACE(testing::Message() << "line art " << p.value("STsm"_key).toInt()
                                        << ", shading " << p.value("STtr"_key).toInt()
                                        << ", layers " << p.value("PBco"_key).toString().size());
        StyleSettings s;
        InitStylizeSettings(s, p, photo->rect, 1.0);
        ExpectKeptRectsAsTheWhole(
            p, W, kepts, [&](const auto& info, const auto& input, auto& work, const Rect& kept) {
                test::NoProgress progress;
                StylizeTileRenderer<unsigned char>(*Stylize()->strokeRenderer, info, s, work, kept,
                                                   input, *Stylize(), progress);
            });
    }
}

// "Line Art" joins across cells: the pen lines to the byte, and the shading of the darks
// reads the picture around each cell, so only its in-place smoothing, which carries what it met
// earlier in its own work image, moves a few pixels at the joints. (Taking the grey from the
// cell alone shades about a fiftieth of this picture differently along the joints.)
TEST_P(StylizeMedium, LineArtOneCellAgainstFour) {
    photo = test::LoadPhotoBuffer("astronaut.jpg", 1, 320);
    const Rect r = photo->rect;
    for (int shading : {0, 20, 100}) {
        ParameterMap p = LineArt();
        p.insert("STtr"_key, shading);
        Image<unsigned char> one(PixelFormat::RGB(), r), four(PixelFormat::RGB(), r);
        test::CountingAbortTester abort;
        ASSERT_TRUE(test::DriveStages(filter, Pipe8(), p, photo, one, 1, abort).IsSuccess());
        ASSERT_TRUE(test::DriveStages(filter, Pipe8(), p, photo, four, 4, abort).IsSuccess());
        const Image<unsigned char> source(PixelFormat::RGB(), *photo);
        EXPECT_FALSE(test::SamePixels(one, source));
        if (shading == 0) {
            EXPECT_TRUE(test::SamePixels(one, four));
        } else {
            EXPECT_LE(test::DifferingShare(one.buffer, four.buffer), 0.002) << shading;
        }
    }
}

}  // namespace
}  // namespace pigmora
