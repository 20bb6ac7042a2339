// The scheduler of the two passes: order, no overlap, what is shown meanwhile.
#include <QSettings>
#include <QSignalSpy>

#include "render/FinalRender.h"
#include "tests/ui/preview/PreviewTestSupport.h"
#include "ui/preview/TileRenderer.h"

namespace pigmora {
namespace {

using test::RecordingMedium;

// Every test starts from the same 450 x 300 image with the progressive preference on. A test that
// needs it off sets it before building its renderer.
class TileRendererTest : public test::PreviewFixture {
protected:
    void SetUp() override {
        Open({.width = 450, .height = 300});
        SetProgressive(true);
    }
    void TearDown() override {
        // Settings outlive a test, so the preference is switched back on here for the tests that
        // follow.
        SetProgressive(true);
        PreviewFixture::TearDown();
    }
    static void SetProgressive(bool on) {
        QSettings settings;
        settings.setValue(QStringLiteral("FilterDialog/Pigmora/Use Progressive Preview"), on);
    }
    // The whole image is given as the scene and as its visible part, so only the zoom and the
    // viewport vary. The returned point is the offset at which the image sits in the viewport.
    QPoint Aim(TileRenderer& tiles, double zoom, QSizeF viewport = QSizeF(800, 600)) {
        const QRectF scene(0, 0, 450, 300);
        return tiles.SetViewGeometry(scene, scene, QRectF(QPointF(), viewport), zoom);
    }
    static bool WaitIdle(TileRenderer& tiles) {
        // Events are processed during the wait. A pass that never ends gives false after 20
        // seconds, so callers must check the result.
        return QTest::qWaitFor([&] { return !tiles.IsBusy(); }, 20000);
    }
};

TEST_F(TileRendererTest, TheLowPassComesFirstAndThePassesNeverOverlap) {
    // Rendering is slowed so that the requests below really arrive while a pass is running.
    SlowRows(300);
    TileRenderer tiles(host.get());
    Aim(tiles, 0.9);
    EXPECT_TRUE(tiles.IsProgressive());
    QSignalSpy full(&tiles, &TileRenderer::FullResCompleted);
    tiles.Step1();
    // New requests while the low pass runs, then while the full pass runs.
    ASSERT_TRUE(QTest::qWaitFor([] { return RecordingMedium::State().renderRuns > 0; }, 20000));
    tiles.Step1();
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return RecordingMedium::State().active[kPurposePreviewFull] > 0; }, 20000));
    // This request interrupts the full pass, so a new low pass and a new full pass have to follow
    // it.
    tiles.Step1();
    ASSERT_TRUE(full.wait(30000));
    ASSERT_TRUE(WaitIdle(tiles));
    EXPECT_FALSE(RecordingMedium::State().overlapped.load());
    const std::vector<int> passes = RecordingMedium::Passes();
    // How often a pass is restarted depends on timing, so only the first and last passes and a
    // minimum number are fixed.
    ASSERT_GE(passes.size(), 2u);
    EXPECT_EQ(passes.front(), kPurposePreviewLow);
    EXPECT_EQ(passes.back(), kPurposePreviewFull);
    EXPECT_EQ(full.count(), 1) << "the interrupted full pass published nothing";
}

TEST_F(TileRendererTest, ANewLowResultReplacesAnOlderFullOneOnScreen) {
    TileRenderer tiles(host.get());
    Aim(tiles, 0.9);
    QSignalSpy full(&tiles, &TileRenderer::FullResCompleted);
    tiles.Step1();
    ASSERT_TRUE(full.wait(20000));
    ASSERT_TRUE(WaitIdle(tiles));
    // Pointers are compared, which shows which tile's pixmap is on screen and not merely that two
    // pictures look alike.
    EXPECT_EQ(tiles.GetPixmap(QPoint()), tiles.FullResolutionTile().GetResultPixmap(QPoint()));

    QSignalSpy low(&tiles.LowResolutionTile(), &PreviewTile::processDone);
    SlowRows(300);  // the next full pass must not have finished yet
    tiles.Step1();
    ASSERT_TRUE(low.wait(20000));
    QPixmap* shown = tiles.GetPixmap(QPoint());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, tiles.LowResolutionTile().GetResultPixmap(QPoint()));
    // The slowed full pass is still due or running here and must be stopped before the test ends.
    tiles.WaitUntilIdle();
}

// At zoom 2 the low tile would render as many pixels as the full one, so a pass of its own would
// gain nothing. The other case is below 2, where only the preference rules the low pass out.
TEST_F(TileRendererTest, NoLowPassWithoutThePreferenceOrFromZoomTwo) {
    struct Case {
        bool preference;
        double zoom;
    };
    for (const Case c : {Case{false, 0.9}, Case{true, 2.0}}) {
        // The record is shared by all renderers, so without this the second case would also see
        // the first one's passes.
        RecordingMedium::State().purposes.clear();
        SetProgressive(c.preference);
        TileRenderer tiles(host.get());
        Aim(tiles, c.zoom);
        EXPECT_FALSE(tiles.IsProgressive());
        QSignalSpy full(&tiles, &TileRenderer::FullResCompleted);
        tiles.Step1();
        // Meanwhile the unfiltered image is shown.
        EXPECT_EQ(tiles.GetPixmap(QPoint()), tiles.LowResolutionTile().GetSourcePixmap(QPoint()));
        ASSERT_TRUE(full.wait(20000));
        EXPECT_EQ(RecordingMedium::Passes(), std::vector<int>{kPurposePreviewFull})
            << c.preference << " " << c.zoom;
        tiles.WaitUntilIdle();
    }
}

TEST_F(TileRendererTest, AnImageSmallerThanTheViewportIsCentred) {
    TileRenderer tiles(host.get());
    // 450 x 300 at 0.5 is shown 225 x 150.
    EXPECT_EQ(Aim(tiles, 0.5), QPoint((800 - 225) / 2, (600 - 150) / 2));
    EXPECT_EQ(tiles.FullResolutionTile().GetDisplayRect(), Rect(0, 0, 225, 150));
    // Wider than the viewport: no offset on that axis.
    EXPECT_EQ(Aim(tiles, 1.0, QSizeF(300, 400)), QPoint(0, (400 - 300) / 2));
}

TEST_F(TileRendererTest, WaitUntilIdleStopsARunningPass) {
    SlowRows(3000);
    TileRenderer tiles(host.get());
    Aim(tiles, 0.9);
    QSignalSpy full(&tiles, &TileRenderer::FullResCompleted);
    tiles.Step1();
    // Stopping before any row has been rendered would not test the interruption of a running pass.
    ASSERT_TRUE(QTest::qWaitFor([] { return RecordingMedium::State().renderRuns > 0; }, 20000));
    tiles.WaitUntilIdle();
    EXPECT_FALSE(tiles.IsBusy());
    // A pass queued for later would start as soon as events are processed, so the idle state is
    // checked again after this.
    QTest::qWait(50);
    EXPECT_FALSE(tiles.IsBusy()) << "no pass left pending";
    EXPECT_EQ(full.count(), 0);
    EXPECT_FALSE(FinalRenderingAbort::AbortFlag()) << "the final render's abort is not touched";
}

}  // namespace
}  // namespace pigmora
