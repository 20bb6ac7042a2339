// One preview tile driven by hand: what a run publishes, how it stops, what it reads.
#include <QSignalSpy>
#include <QThreadPool>

#include "tests/ui/preview/PreviewTestSupport.h"
#include "ui/preview/PixelReadGuard.h"

namespace pigmora {
namespace {

using test::PixelBytes;
using test::RecordingMedium;

class PreviewTileTest : public test::PreviewFixture {
protected:
    void SetUp() override { Open({.width = 301, .height = 205}); }

    // One run of the tile over the whole image; its result bytes.
    QByteArray Render(PreviewTile& tile, double zoom) {
        Aim(tile, *host, zoom);
        QSignalSpy done(&tile, &PreviewTile::processDone);
        tile.FetchSource();
        EXPECT_TRUE(tile.StartPipeline());
        EXPECT_TRUE(done.wait(20000) || done.count() == 1);
        EXPECT_TRUE(WaitIdle(tile));
        return tile.GetResultImage() ? PixelBytes(*tile.GetResultImage()) : QByteArray();
    }
};

TEST_F(PreviewTileTest, ALowTileRendersAThirdOfTheDisplayFromThePyramidOnly) {
    PreviewTile tile(3.0, host.get());
    Render(tile, 1.0);
    // 301 x 205 at zoom 1 is shown 300 x 204; the low tile renders 100 x 68 of it.
    EXPECT_EQ(tile.GetDisplayRect(), Rect(0, 0, 300, 204));
    EXPECT_EQ(tile.GetRenderRect(), Rect(0, 0, 100, 68));
    ASSERT_TRUE(tile.GetResultImage());
    EXPECT_EQ(tile.GetResultImage()->GetRect(), Rect(0, 0, 100, 68));
    EXPECT_FALSE(tile.ResultStale());
    EXPECT_GE(host->pyramidReads, 1);
    EXPECT_EQ(host->inputReads, 0) << "a preview never reads the full-resolution image";
    EXPECT_GE(RecordingMedium::State().renderRuns.load(), 1);
    EXPECT_EQ(RecordingMedium::Passes(), std::vector<int>{kPurposePreviewLow});
    // The render differs from the unfiltered source (the test medium inverts it).
    EXPECT_NE(PixelBytes(*tile.GetResultImage()), PixelBytes(*tile.GetSourceImage()));
    QPixmap* pixmap = tile.GetResultPixmap(QPoint());
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->size(), QSize(300, 204));
}

// The run record carries the host's session flag and the current image's own seed.
TEST_F(PreviewTileTest, TheRunRecordCarriesTheSessionFlagAndTheCurrentImagesSeed) {
    host->sessionFlag = true;
    host->currentSeed = 4321;
    PreviewTile tile(3.0, host.get());
    Render(tile, 1.0);
    EXPECT_EQ(RecordingMedium::State().seed.load(), 4321);
    EXPECT_TRUE(RecordingMedium::State().sessionFlag.load());
}

TEST_F(PreviewTileTest, SameParametersAndSeedGiveTheSameBytesOnEveryRunAndCellCount) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int all = pool->maxThreadCount();
    PreviewTile tile(1.0, host.get());
    const QByteArray first = Render(tile, 0.7);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(Render(tile, 0.7), first) << "a second run";
    pool->setMaxThreadCount(1);
    const QByteArray one = Render(tile, 0.7);
    pool->setMaxThreadCount(std::max(all, 4));
    const QByteArray many = Render(tile, 0.7);
    pool->setMaxThreadCount(all);
    EXPECT_EQ(one, first) << "one cell";
    EXPECT_EQ(many, first) << "several cells";
}

// A stage that does not succeed ends the run there: its error once, an abort nothing, and
// neither the next stages nor a published result.
TEST_F(PreviewTileTest, TheRunStopsAtTheFirstStageThatFails) {
    struct Case {
        int code;
        bool error;
    };
    for (const Case c : {Case{KVResult::Error, true}, Case{KVResult::OutOfMemory, true},
                         Case{KVResult::Cancelled, false}}) {
        PreviewTile tile(3.0, host.get());
        RecordingMedium::State().setupFailure = c.code;
        RecordingMedium::State().renderRuns = 0;
        Aim(tile, *host, 0.5);
        QSignalSpy done(&tile, &PreviewTile::processDone);
        QSignalSpy errors(&tile, &PreviewTile::renderingError);
        tile.FetchSource();
        tile.StartPipeline();
        ASSERT_TRUE(WaitIdle(tile));
        QTest::qWait(20);
        EXPECT_EQ(done.count(), 0) << c.code;
        EXPECT_EQ(RecordingMedium::State().renderRuns.load(), 0) << c.code;
        ASSERT_EQ(errors.count(), c.error ? 1 : 0) << c.code;
        if (c.error) {
            EXPECT_EQ(errors[0][0].value<PreviewErrorException>().Message(),
                      PreviewErrorException(c.code).Message());
        }
        EXPECT_TRUE(tile.ResultStale());
        EXPECT_EQ(tile.GetResultPixmap(QPoint()), nullptr);
    }
    RecordingMedium::State().setupFailure = 0;
}

TEST_F(PreviewTileTest, EveryRunReportsItsErrorOnce) {
    PreviewTile tile(1.0, host.get());
    RecordingMedium::State().renderFailure = KVResult::Error;  // every cell fails
    QSignalSpy errors(&tile, &PreviewTile::renderingError);
    for (int run = 1; run <= 2; ++run) {
        Aim(tile, *host, 0.5);
        tile.FetchSource();
        tile.StartPipeline();
        ASSERT_TRUE(WaitIdle(tile));
        QTest::qWait(20);
        EXPECT_EQ(errors.count(), run);
    }
    RecordingMedium::State().renderFailure = 0;
}

TEST_F(PreviewTileTest, AViewChangeUnderARunningStageEndsItSilently) {
    SlowRows(3000);
    PreviewTile tile(1.0, host.get());
    Aim(tile, *host, 1.0);
    QSignalSpy done(&tile, &PreviewTile::processDone);
    QSignalSpy errors(&tile, &PreviewTile::renderingError);
    QSignalSpy rerun(&tile, &PreviewTile::forcePipelineRerun);
    tile.FetchSource();
    tile.StartPipeline();
    ASSERT_TRUE(QTest::qWaitFor([] { return RecordingMedium::State().renderRuns > 0; }, 20000));
    Aim(tile, *host, 0.9);
    EXPECT_TRUE(tile.IsBusy()) << "the running cells still have to return";
    ASSERT_TRUE(WaitIdle(tile));
    QTest::qWait(20);
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(rerun.count(), 0);
    EXPECT_TRUE(tile.SourceNeeded());
}

// A source read skipped because another read was under way: the stale or unread pixels are
// never rendered; the owner is asked to render again.
TEST_F(PreviewTileTest, ASkippedSourceReadStartsNoStageAndAsksForARerun) {
    PreviewTile tile(3.0, host.get());
    Render(tile, 1.0);
    const int setups = RecordingMedium::State().setupRuns;
    Aim(tile, *host, 0.5);
    QSignalSpy done(&tile, &PreviewTile::processDone);
    QSignalSpy rerun(&tile, &PreviewTile::forcePipelineRerun);
    {
        PixelReadGuard reading;
        EXPECT_TRUE(tile.FetchSource());
        EXPECT_TRUE(tile.SourceNeeded()) << "tried again at the next fetch";
        tile.StartPipeline();
    }
    ASSERT_TRUE(WaitIdle(tile));
    EXPECT_EQ(rerun.count(), 1);
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(RecordingMedium::State().setupRuns.load(), setups);
}

TEST_F(PreviewTileTest, ASkippedStageInputReadStopsTheRunBeforeThatStage) {
    PreviewTile tile(1.0, host.get());
    // A part of the image, so that the render stage's input (the part and its margin) must
    // be read from the pyramid.
    tile.SetView(QRectF(50, 50, 100, 100), QRectF(50, 50, 100, 100), 301, 205, 1.0);
    ASSERT_TRUE(tile.FetchSource());
    QSignalSpy done(&tile, &PreviewTile::processDone);
    QSignalSpy rerun(&tile, &PreviewTile::forcePipelineRerun);
    {
        PixelReadGuard reading;
        tile.StartPipeline();
        ASSERT_TRUE(WaitIdle(tile));
    }
    EXPECT_EQ(rerun.count(), 1);
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(RecordingMedium::State().renderRuns.load(), 0);
    // Once the guard is down, the same view renders.
    QSignalSpy again(&tile, &PreviewTile::processDone);
    tile.StartPipeline();
    EXPECT_TRUE(again.wait(20000));
}

TEST_F(PreviewTileTest, ATileDestroyedWhileItsCellsRunWaitsForThem) {
    SlowRows(2000);
    auto tile = std::make_unique<PreviewTile>(1.0, host.get());
    Aim(*tile, *host, 1.0);
    tile->FetchSource();
    tile->StartPipeline();
    ASSERT_TRUE(QTest::qWaitFor([] { return RecordingMedium::State().renderRuns > 0; }, 20000));
    tile.reset();
    EXPECT_EQ(RecordingMedium::State().active[kPurposePreviewFull].load(), 0);
}

// Straight R, G, B, A bytes are shown as such: red stays red, and the alpha stays with them.
TEST(PreviewTileAlphaTest, ATransparentSourceKeepsItsChannelsOnScreen) {
    test::PreviewHost host({.width = 120, .height = 90, .alpha = true});
    PreviewTile tile(1.0, &host);
    tile.SetView(QRectF(0, 0, 120, 90), QRectF(0, 0, 120, 90), 120, 90, 1.0);
    QPixmap* pixmap = tile.GetSourcePixmap(QPoint());
    ASSERT_NE(pixmap, nullptr);
    const QImage shown = pixmap->toImage().convertToFormat(QImage::Format_RGBA8888);
    const Image<unsigned char>& source = *tile.GetSourceImage();
    ASSERT_EQ(shown.size(), QSize(120, 90));
    for (const QPoint p : {QPoint(3, 4), QPoint(60, 45), QPoint(117, 80)}) {
        const unsigned char* s = source.PixelPointer(p.x(), p.y());
        const uchar* d = shown.constScanLine(p.y()) + 4 * p.x();
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(int(d[c]), int(s[c]), 2) << p.x() << " " << p.y() << " channel " << c;
    }
}

// A host that says where and how it was asked to convert for display, and answers with a
// colour of its own so that the test sees its pixels on screen.
class ConvertingHost : public test::PreviewHost {
public:
    using PreviewHost::PreviewHost;
    void ColorCorrectForDisplay(KVImageBuffer& image, const IntPoint& origin,
                                unsigned char* destination) override {
        calls.push_back({image.rect.Width(), image.rect.Height(), origin, destination != nullptr});
        const int w = image.rect.Width(), h = image.rect.Height();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (destination) {
                    unsigned char* t = destination + (std::size_t(y) * w + x) * 4;
                    t[0] = 10, t[1] = 20, t[2] = 30, t[3] = 255;  // blue, green, red, alpha
                } else {
                    unsigned char* p = image.PixelAddress(image.rect.x0 + x, image.rect.y0 + y);
                    p[0] = 30, p[1] = 20, p[2] = 10;
                }
            }
    }
    struct Call {
        int width, height;
        IntPoint origin;
        bool packed;
    };
    std::vector<Call> calls;
};

// With alpha the host converts the picture at its size on screen into its own 32-bit pixels,
// which are shown as they come; without, it corrects the render-size picture in place. Either
// way it hears the place on screen the scene gave.
TEST(PreviewTileDisplayTest, TheHostConvertsWhatIsShownAtItsPlaceOnScreen) {
    for (const bool alpha : {true, false}) {
        ConvertingHost host({.width = 120, .height = 90, .alpha = alpha});
        PreviewTile tile(3.0, &host);
        tile.SetView(QRectF(0, 0, 120, 90), QRectF(0, 0, 120, 90), 120, 90, 1.0);
        QPixmap* pixmap = tile.GetSourcePixmap(QPoint(7, 9));
        ASSERT_NE(pixmap, nullptr);
        ASSERT_EQ(host.calls.size(), 1u) << alpha;
        EXPECT_EQ(host.calls[0].width, alpha ? 120 : 40) << alpha;
        EXPECT_EQ(host.calls[0].height, alpha ? 90 : 30) << alpha;
        EXPECT_EQ(host.calls[0].origin.x, 7);
        EXPECT_EQ(host.calls[0].origin.y, 9);
        EXPECT_EQ(host.calls[0].packed, alpha);
        EXPECT_EQ(pixmap->size(), QSize(120, 90));
        EXPECT_EQ(QColor(pixmap->toImage().pixel(60, 45)), QColor(30, 20, 10)) << alpha;
    }
}

TEST_F(PreviewTileTest, NoSourceYetGivesNoPixmap) {
    PreviewTile tile(3.0, host.get());
    Aim(tile, *host, 0.5);
    PixelReadGuard reading;
    EXPECT_EQ(tile.GetSourcePixmap(QPoint()), nullptr);
    EXPECT_EQ(tile.GetResultPixmap(QPoint()), nullptr);
}

}  // namespace
}  // namespace pigmora
