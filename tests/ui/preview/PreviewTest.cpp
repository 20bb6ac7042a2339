// The preview scene: a fitted render of at most 512 pixels with a filter of its own, which a
// step or an abort arriving from inside the render's event processing stops.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include "filter/GeneralFilter.h"
#include "render/Pigmora.h"
#include "render/RenderPipeline.h"
#include "support/FakeHostAdapter.h"
#include "ui/preview/Preview.h"

namespace pigmora {
namespace {

// The parameter is the host's bytes per channel, so every TEST_P here runs once with 1 and once
// with 2. TearDown deletes the general filter while the host it was created over still exists.
class PreviewTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        InstallPigmoraFilterMaker();
        general = CreateGeneralFilter(&host, 0);
        ASSERT_NE(general, nullptr);
    }
    void TearDown() override { DeleteGeneralFilter(general); }

    test::FakeHostAdapter host{{.width = 900, .height = 600, .bytesPerChannel = GetParam()}};
    IGeneralFilter* general = nullptr;
};

TEST_P(PreviewTest, RendersTheWholeImageFittedAndSaysSo) {
    Preview scene(&host, nullptr);
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, 900, 600));
    QSignalSpy done(&scene, &Preview::PreviewProcessingDone);
    GeneralFilter* global = GeneralFilter::Instance();
    // The cast gives access to the built data. Building it first yields a pointer that can be
    // compared after the preview's render: a render through this shared filter could replace it.
    auto* pipeline =
        dynamic_cast<PigmoraRenderPipeline<unsigned char>*>(global->filter->GetPipeline8());
    ASSERT_NE(pipeline, nullptr);
    pipeline->Build(global->parameters);
    const auto* data = pipeline->data.get();
    ASSERT_NE(data, nullptr);

    scene.RunFilterStep2();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(scene.FinishedRenders(), 1);
    EXPECT_FALSE(scene.IsRendering());
    // The longer side is brought to 512, and 600 * 512 / 900 = 341.3 gives 341 rows.
    EXPECT_EQ(scene.RenderedImage().size(), QSize(512, 341));
    // The window's own filter is left alone.
    EXPECT_EQ(pipeline->data.get(), data);
}

TEST_P(PreviewTest, AnAbortDuringTheRenderEndsItWithoutPicture) {
    Preview scene(&host, nullptr);
    QSignalSpy done(&scene, &Preview::PreviewProcessingDone);
    // The timer is queued before the step and the test runs no event loop of its own, so it can
    // only fire from the event processing inside RunFilterStep2.
    QTimer::singleShot(0, &scene, &Preview::abortRendering);
    scene.RunFilterStep2();
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(scene.RenderedImage().isNull());
    EXPECT_FALSE(scene.IsRendering());

    // The next step starts afresh.
    scene.RunFilterStep2();
    EXPECT_EQ(done.count(), 1);
}

TEST_P(PreviewTest, AStepDuringTheRenderRendersAgainAndReportsOnce) {
    Preview scene(&host, nullptr);
    QSignalSpy done(&scene, &Preview::PreviewProcessingDone);
    bool nestedReturned = false;
    // The nested call has to return while the outer render is still on the stack. The outer call
    // then does the new render, which is why one signal and one finished render are expected, not
    // two.
    QTimer::singleShot(0, &scene, [&] {
        scene.RunFilterStep2();
        nestedReturned = true;
    });
    scene.RunFilterStep2();
    EXPECT_TRUE(nestedReturned);
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(scene.FinishedRenders(), 1);
    EXPECT_FALSE(scene.RenderedImage().isNull());
}

TEST_P(PreviewTest, WaitingFromInsideTheRenderStopsItInsteadOfHanging) {
    Preview scene(&host, nullptr);
    QSignalSpy done(&scene, &Preview::PreviewProcessingDone);
    // This wait runs on the stack of the render it waits for, so blocking until that render ends
    // would never return. It acts as an abort, and no done signal follows.
    QTimer::singleShot(0, &scene, [&] { scene.WaitForRendering(); });
    scene.RunFilterStep2();
    EXPECT_EQ(done.count(), 0);
    EXPECT_FALSE(scene.IsRendering());
}

INSTANTIATE_TEST_SUITE_P(Depths, PreviewTest, ::testing::Values(1, 2));

TEST(PreviewViewState, ReportsRectangleAndZoomOnlyWhenTheyChange) {
    test::FakeHostAdapter host;
    Preview scene(&host, nullptr);
    QSignalSpy rects(&scene, &Preview::CurrentRectangleChanged);
    QSignalSpy zooms(&scene, &Preview::CurrentZoomChanged);
    scene.SetViewState(QRectF(0, 0, 32, 24), 0.5);
    // The repeated state emits nothing. The third call moves only the rectangle, hence two
    // rectangle signals but one for the zoom.
    scene.SetViewState(QRectF(0, 0, 32, 24), 0.5);
    scene.SetViewState(QRectF(8, 0, 32, 24), 0.5);
    ASSERT_EQ(rects.count(), 2);
    EXPECT_EQ(rects[1][0].toRectF(), QRectF(8, 0, 32, 24));
    ASSERT_EQ(zooms.count(), 1);
    EXPECT_DOUBLE_EQ(zooms[0][0].toDouble(), 0.5);
}

}  // namespace
}  // namespace pigmora
