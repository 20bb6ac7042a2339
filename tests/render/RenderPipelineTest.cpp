/*
 * Checks how a pipeline builds, keeps and drops its three stages and its data, and what the stages
 * answer when called directly. Each test takes a filter and parameters from the fixture, calls
 * Build before touching a stage because Build creates them, then fills a StageRunInfo by hand
 * where a stage needs one. Tasks are created and inspected but not run, so the results come from
 * the stages themselves.
 */
#include <gtest/gtest.h>

#include "filter/FilterFactory.h"
#include "image/ImageImpl.h"
#include "render/MediumRegistry.h"
#include "render/MediumStages.h"
#include "render/Pigmora.h"
#include "tests/render/TestMedium.h"

namespace pigmora {
namespace {

// The medium is declared before the filter, so it is registered before the filter is constructed
// and unregistered after the filter is destroyed. Build needs that registration to find an
// implementation.
class PipelineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        filter.InitParameters();
        filter.ResetParameters(parameters);
    }
    test::TestMediumRegistration medium;
    Pigmora filter;
    ParameterMap parameters;
};

TEST_F(PipelineFixture, BuildKeepsReplacesOrEmptiesStagesAndData) {
    auto& p = filter.Pipeline8();
    p.Build(parameters);
    ASSERT_EQ(p.stages.size(), 3u);
    // These copies keep the first stages and data alive, so a new object cannot reuse an old
    // address and the later inequality checks prove a real replacement.
    const auto stages = p.stages;
    const auto data = p.data;
    EXPECT_EQ(p.styleCode, "FiOP"_key);
    EXPECT_NE(dynamic_cast<SetupStage<unsigned char>*>(stages[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<TileRenderStage<unsigned char>*>(stages[2].get()), nullptr);

    p.Build(parameters);
    EXPECT_EQ(p.stages, stages) << "same medium: same stage objects";
    EXPECT_EQ(p.data, data);

    p.ReleaseData();
    EXPECT_FALSE(p.data);
    EXPECT_EQ(p.styleCode, 0);
    EXPECT_EQ(p.stages, stages) << "releasing leaves the stages";
    // The release set the style code to 0, so this Build makes new stages as well as new data,
    // although the old stages were still in place.
    p.Build(parameters);
    EXPECT_NE(p.data, data);
    EXPECT_NE(p.stages[0], stages[0]);

    const auto kept = p.data;
    ParameterMap other = parameters;
    other.insert("FiMO"_key, int("FiWA"_key));  // not registered in this program
    p.Build(other);
    EXPECT_TRUE(p.stages.empty());
    EXPECT_EQ(p.data, kept) << "the previous medium's data stays";
    EXPECT_EQ(p.styleCode, "FiWA"_key);

    EXPECT_FALSE(filter.Pipeline16().data) << "the 16-bit pipeline is built on its own";
}

TEST_F(PipelineFixture, CostWeightsFollowTheImageArea) {
    EXPECT_DOUBLE_EQ(SetupCostWeight(Rect(0, 0, 1000, 1000)), 0.1125);
    EXPECT_DOUBLE_EQ(SetupCostWeight(Rect(0, 0, 400, 300)), 0.3);
    EXPECT_DOUBLE_EQ(SetupCostWeight(Rect()), 0.3);
    auto& p = filter.Pipeline8();
    p.Build(parameters);
    StageRunInfo<unsigned char> info;
    info.imageRect = Rect(0, 0, 1000, 1000);
    info.parameters = &parameters;
    // The three weights add up to 1: setup takes 0.1125, the middle stage nothing, and rendering
    // the remaining 0.8875.
    EXPECT_DOUBLE_EQ(p.stages[0]->GetCostWeight(&info), 0.1125);
    EXPECT_DOUBLE_EQ(p.stages[1]->GetCostWeight(&info), 0.0);
    EXPECT_DOUBLE_EQ(p.stages[2]->GetCostWeight(&info), 0.8875);
}

TEST_F(PipelineFixture, RenderStageViewsCellsAndRecordsMaskTexts) {
    auto& p = filter.Pipeline8();
    parameters.insert("PBm2"_key, QString("1 0.5 0.5 1 1 0.5 0.5"));
    p.Build(parameters);
    StageRunInfo<unsigned char> info;
    info.imageRect = info.scaledImageRect = Rect(0, 0, 1000, 600);
    info.parameters = &parameters;
    info.purpose = kPurposeFinal;
    info.tileOutput =
        std::make_shared<Image<unsigned char>>(PixelFormat::RGB(), Rect(0, 0, 1000, 600));
    const auto tasks = p.stages[2]->CreateTasks(4, &info);
    ASSERT_EQ(tasks.size(), 4u);
    for (const auto& t : tasks) {
        auto* task = dynamic_cast<TileRenderStageTask<unsigned char>*>(t.get());
        ASSERT_TRUE(task && task->tileImage);
        EXPECT_EQ(task->tileImage->Width(), 500);
        EXPECT_EQ(task->tileImage->Height(), 300);
        // The tile is a view into the output, so an absolute pixel has the same address in both
        // and a task writes its result in place.
        EXPECT_FALSE(task->tileImage->buffer.ownsData);
        EXPECT_EQ(task->tileImage->PixelPointer(task->tileImage->GetRect().x0,
                                                task->tileImage->GetRect().y0),
                  info.tileOutput->PixelPointer(task->tileImage->GetRect().x0,
                                                task->tileImage->GetRect().y0));
    }
    const auto* data = p.Data();
    // The slot is twice the layer plus 1 for a final render: 'PBm2' is layer 1, so 2 * 1 + 1 = 3,
    // and slot 2 stays null. CreateTasks fills these, as no task has run.
    EXPECT_EQ(data->maskTexts[3], "1 0.5 0.5 1 1 0.5 0.5") << "final renders use the odd slots";
    EXPECT_TRUE(data->maskTexts[2].isNull());
    EXPECT_EQ(data->maskTexts[1], "0");

    EXPECT_EQ(p.stages[0]->CreateTasks(8, &info).size(), 1u) << "one setup task";
    // A single pixel fits in only one of the four cells.
    info.tileOutput = std::make_shared<Image<unsigned char>>(PixelFormat::RGB(), Rect(0, 0, 1, 1));
    int empty = 0;
    for (const auto& t : p.stages[2]->CreateTasks(4, &info)) {
        empty += !static_cast<TileRenderStageTask<unsigned char>*>(t.get())->tileImage;
    }
    EXPECT_EQ(empty, 3) << "cells with nothing left get tasks without an image";
}

// A medium that reads the photograph further than its strokes reach gets that much input.
TEST_F(PipelineFixture, RenderInputCoversTheLargerOfMarginAndReach) {
    auto& p = filter.Pipeline8();
    p.Build(parameters);
    StageRunInfo<unsigned char> info;
    info.imageRect = info.scaledImageRect = Rect(0, 0, 1000, 600);
    info.parameters = &parameters;
    info.inverseScale = 1.0;
    const Rect tile(100, 100, 200, 200);
    Rect plain, wider, narrower;
    p.stages[2]->GetInputRect(tile, info.imageRect, &info, {1000, 600}, plain);
    const int margin = plain.x1 - tile.x1;
    ASSERT_GT(margin, 0);
    auto& registry = MediumRegistry<unsigned char>::Instance();
    MediumImplementation<unsigned char> m = *registry.Find(test::kTestMediumCode);
    for (const int reach : {margin + 7, margin - 1}) {
        // The reach is captured by value because the registry keeps the function after this loop
        // pass. Registering again without a Build shows that the existing stage picks up the new
        // entry.
        m.inputReach = [reach](const ParameterMap&, const Rect&, double) { return reach; };
        registry.Register(test::kTestMediumCode, m);
        p.stages[2]->GetInputRect(tile, info.imageRect, &info, {1000, 600},
                                  reach > margin ? wider : narrower);
    }
    EXPECT_EQ(wider, tile.Inflated(margin + 7));
    EXPECT_EQ(narrower, plain) << "the margin is never cut back";
}

TEST_F(PipelineFixture, SetupPrepareAsksForTheSourceOncePerData) {
    auto& p = filter.Pipeline8();
    p.Build(parameters);
    StageRunInfo<unsigned char> info;
    info.imageRect = Rect(0, 0, 4000, 3000);
    info.parameters = &parameters;
    // The working rect is a fifth of the image: 4000 / 5 = 800 and 3000 / 5 = 600. The request is
    // remembered between calls, so the second one returns null.
    KVImageBuffer* buffer = p.stages[0]->Prepare(PixelFormat::RGB(), &info);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->rect, Rect(0, 0, 800, 600)) << "oil paint's working rect";
    EXPECT_EQ(p.stages[0]->Prepare(PixelFormat::RGB(), &info), nullptr);
}

}  // namespace
}  // namespace pigmora
