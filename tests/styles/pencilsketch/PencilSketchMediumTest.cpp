/*
 * Checks the pencil sketch medium: the shared contract on its output, the strokes its setup
 * places, and two shaping formulas. An adapter turns the renderer's separate stroke lists into the
 * counts the contract reads. The setup fixture makes a filter for each test, drives it over a
 * photo and hands back the stroke renderer held in the pipeline's data, so strokes are compared
 * directly and not through pixels. Both depths belong to one filter, which lets a test hold their
 * strokes side by side.
 */
#include <gtest/gtest.h>

#include "styles/pencilsketch/PencilSketchPipelineData.h"
#include "styles/pencilsketch/PencilSketchStrokeRenderer.h"
#include "styles/pencilsketch/SketchSetupTask.h"
#include "tests/support/MediumContract.h"

namespace pigmora {
namespace {

using test::MediumContract;

// The cast is valid only for the 8-bit data of a filter set to this medium. The returned pointers
// are borrowed from that data and do not keep it alive.
test::MediumCache PencilCache(PigmoraPipelineData<unsigned char>* base) {
    auto* data = static_cast<PencilSketchPipelineData<unsigned char>*>(base);
    test::MediumCache c;
    c.renderer = data->strokeRenderer.get();
    c.analysis = data->analysis.working.get();
    // Without a renderer the counts keep their initial values.
    if (const auto& r = data->strokeRenderer) {
        c.baseStrokes = r->toneStrokes.size() + r->hatchPaths.size() + r->crossHatchPaths.size();
        c.baseEdgePaths = r->edgePaths.size();
        // The first layer's tone strokes and hatching are counted together. Only the tone list is
        // tested for being empty, so the hatch list must hold an entry for each layer as well.
        c.firstLayerStrokes = r->layerToneStrokes.empty()
                                  ? 0
                                  : r->layerToneStrokes[0].size() + r->layerHatchPaths[0].size();
    }
    return c;
}

// Every stroke that reaches a band is drawn and the tone under it is the same wherever the
// band lies, so any split gives the same bytes.
INSTANTIATE_TEST_SUITE_P(PencilSketch, MediumContract,
                         ::testing::Values(test::MediumCase{.code = "FiPS"_key,
                                                            .brushFiles = "PencilBrush*.png",
                                                            .missingBrush = "PencilBrush4-10.png",
                                                            .cache = PencilCache,
                                                            .greyOutput = true,
                                                            .adjustsColours = false,
                                                            .cachesAnalysis = false}));

class PencilSketchSetup : public ::testing::Test {
protected:
    // The media and the filter maker are registered before a filter is asked for. The two inserts
    // follow the reset so that they stand over whatever it puts into the map.
    void SetUp() override {
        RegisterMedia();
        InstallPigmoraFilterMaker();
        filter = CreateFilter(0);
        ASSERT_TRUE(filter);
        filter->ResetParameters(parameters);
        parameters.insert("FiMO"_key, "FiPS"_key);
        parameters.insert("RndS"_key, 11);
    }

    template <typename T>
    PigmoraRenderPipeline<T>& Pipe() {
        // The sample size picks the pipeline, so T must be the sample type of the pipeline behind
        // that getter.
        if constexpr (sizeof(T) == 1)
            return *dynamic_cast<PigmoraRenderPipeline<T>*>(filter->GetPipeline8());
        else
            return *dynamic_cast<PigmoraRenderPipeline<T>*>(filter->GetPipeline16());
    }
    // Runs all stages into a small output and returns the renderer the pipeline keeps. The pointer
    // is borrowed: it is good while the fixture's filter lives and that pipeline's data still
    // holds the renderer. Null means there is no data or no renderer.
    template <typename T>
    const PencilSketchStrokeRenderer<T, unsigned char>* SetUpStrokes(const ParameterMap& p) {
        auto source = test::LoadPhotoBuffer("coffee.jpg", int(sizeof(T)), 160);
        Image<T> out(PixelFormat::RGB(), Rect(0, 0, 40, 30));
        test::CountingAbortTester abort;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(test::DriveStages(filter, Pipe<T>(), p, source, out, 2, abort).IsSuccess());
        auto* data = static_cast<PencilSketchPipelineData<T>*>(Pipe<T>().Data());
        return data ? data->strokeRenderer.get() : nullptr;
    }

    std::shared_ptr<Filter> filter;
    ParameterMap parameters;
};

// A failed ASSERT leaves only this helper, and the calling test goes on to its next comparison;
// the label tells which list was wrong. Sizes are checked before elements, so the indexing into b
// stays in range.
void ExpectSamePaths(const std::vector<StrokePath>& a, const std::vector<StrokePath>& b,
                     const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].width, b[i].width) << what << " " << i;
        ASSERT_EQ(a[i].points.size(), b[i].points.size()) << what << " " << i;
        for (std::size_t k = 0; k < a[i].points.size(); ++k) {
            ASSERT_EQ(a[i].points[k].x, b[i].points[k].x) << what << " " << i;
            ASSERT_EQ(a[i].points[k].y, b[i].points[k].y) << what << " " << i;
        }
        // Equal formats come first, since the channel count of a also bounds the reads from b.
        ASSERT_EQ(a[i].color.format, b[i].color.format);
        for (int c = 0; c < a[i].color.format.totalChannels; ++c)
            ASSERT_EQ(a[i].color[c], b[i].color[c]) << what << " " << i;
    }
}

void ExpectSameStrokes(const std::vector<StrokeRecord>& a, const std::vector<StrokeRecord>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].x, b[i].x) << i;
        ASSERT_EQ(a[i].y, b[i].y) << i;
        ASSERT_EQ(a[i].size, b[i].size) << i;
        ASSERT_EQ(a[i].dx, b[i].dx) << i;
        ASSERT_EQ(a[i].dy, b[i].dy) << i;
        for (int c = 0; c < a[i].color.format.totalChannels; ++c)
            ASSERT_EQ(a[i].color[c], b[i].color[c]) << i;
    }
}

TEST_F(PencilSketchSetup, EightAndSixteenBitPipelinesPlaceTheSameStrokes) {
    LayerSet layers;
    ParameterMap effects;
    effects.insert("BEsi"_key, 40);
    effects.insert("BEsd"_key, 30);
    // One layer with its own effects and one mask stroke, so that the layer lists are filled in
    // addition to the base ones.
    layers.AddLayer(effects);
    parameters.insert("PBco"_key, layers.ToString());
    parameters.insert("PBm1"_key, test::MaskText({QStringLiteral("0.5 0.5 1 2 0.2 0.2 0.7 0.6")}));
    // The two calls use different pipelines of the same filter, so the second leaves the first
    // renderer in place.
    const auto* a = SetUpStrokes<unsigned char>(parameters);
    const auto* b = SetUpStrokes<unsigned short>(parameters);
    ASSERT_TRUE(a && b);
    // The product is zero as soon as one of the four lists is empty, and an empty list would make
    // its comparison below pass without testing anything.
    ASSERT_GT(a->hatchPaths.size() * a->crossHatchPaths.size() * a->toneStrokes.size() *
                  a->edgePaths.size(),
              0u);
    ExpectSamePaths(a->edgePaths, b->edgePaths, "edges");
    ExpectSamePaths(a->hatchPaths, b->hatchPaths, "hatching");
    ExpectSamePaths(a->crossHatchPaths, b->crossHatchPaths, "cross-hatching");
    ExpectSameStrokes(a->toneStrokes, b->toneStrokes);
    ASSERT_EQ(a->layerToneStrokes.size(), b->layerToneStrokes.size());
    ASSERT_FALSE(a->layerToneStrokes.empty());
    EXPECT_GT(a->layerToneStrokes[0].size(), 0u);
    ExpectSameStrokes(a->layerToneStrokes[0], b->layerToneStrokes[0]);
    ExpectSamePaths(a->layerHatchPaths[0], b->layerHatchPaths[0], "layer hatching");
}

// An abort anywhere in a first setup, while the brushes are still loading too, is a cancel.
TEST_F(PencilSketchSetup, AnAbortedFirstSetupIsACancelNeverAnError) {
    auto source = test::LoadPhotoBuffer("coffee.jpg", 1, 120);
    for (int abortAt : {0, 1, 5, 40}) {
        // A new filter for each count, so that every round really is a first setup and finds
        // nothing left by the round before.
        filter = CreateFilter(0);
        Image<unsigned char> out(PixelFormat::RGB(), source->rect);
        test::CountingAbortTester abort(abortAt);
        EXPECT_EQ(
            test::DriveStages(filter, Pipe<unsigned char>(), parameters, source, out, 1, abort)
                .Code(),
            KVResult::Cancelled)
            << abortAt;
    }
}

TEST(PencilSketchShaping, LayerLengthAndEdgeQuantile) {
    // A positive bebl moves the length from ptma towards 100 by that percentage, and a negative
    // one towards 0: 20 with 50 gives 20 + 80 * 0.5 = 60. Values beyond 100 either way act as 100.
    // The quantiles fit 0.95 - 0.1 * (ptsc / 100) squared: 50 gives 0.95 - 0.025 = 0.925, where a
    // straight line would give 0.9.
    struct Case {
        int ptma, ptsc, bebl;
        int length;
        float quantile;
    } cases[] = {
        {50, 0, -100, 0, 0.95f},  {50, 100, 100, 100, 0.85f}, {50, 50, 0, 50, 0.925f},
        {50, 0, 250, 100, 0.95f}, {50, 0, -250, 0, 0.95f},    {20, 0, 50, 60, 0.95f},
    };
    for (const Case& c : cases) {
        StyleSettings s;
        ParameterMap p;
        p.insert("PTma"_key, c.ptma);
        p.insert("PTsc"_key, c.ptsc);
        s.InitFromRect(p, 0.00255, 0.01275, 400, Rect(0, 0, 300, 200), 3.0f, 1.0);
        // The layer's own value comes in a separate map; the settings hold only the base values.
        ParameterMap layer;
        layer.insert("BEbl"_key, c.bebl);
        EXPECT_EQ(SketchLayerShapeOf(s, layer).length, c.length) << c.bebl;
        EXPECT_NEAR(SketchEdgeQuantile(s), c.quantile, 1e-6f) << c.ptsc;
    }
}

}  // namespace
}  // namespace pigmora
