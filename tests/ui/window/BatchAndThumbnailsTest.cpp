#include <QDeadlineTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>

#include "image/ImageImpl.h"
#include "render/FinalRender.h"
#include "render/RenderContext.h"
#include "render/RenderPipeline.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/TileRenderer.h"

namespace pigmora::test {
namespace {

using BatchTest = WindowTest;

TEST_F(BatchTest, NextWalksTheBatchAndStopsOnTheLast) {
    Open(3);
    ASSERT_TRUE(window->m_NextButton->isEnabled());
    for (int expected : {1, 2}) {
        QTest::mouseClick(window->m_NextButton, Qt::LeftButton);
        EXPECT_EQ(host->GetCurrentImage(), expected);
        EXPECT_EQ(window->m_ThumbnailStrip->currentRow(), expected);
    }
    EXPECT_FALSE(window->m_NextButton->isEnabled()) << "on the last image";
    EXPECT_EQ(window->m_VisitedImages, (QList<int>{0, 1, 2}));
    // Picking the current image again changes nothing but the Next button's state.
    const int switches = host->switches;
    window->UpdateForNewImage(2, 2);
    EXPECT_EQ(host->switches, switches);
}

TEST_F(BatchTest, DropsWithinThreeSecondsOfTheLastJumpDoNotJump) {
    Open(1);
    window->OnUIParameterChanged("Intn"_key, 8);
    EXPECT_EQ(window->m_OkButton->text(), "OK");
    clock->now += 10000;
    const QList<int> first = host->AddImages(2);
    EXPECT_EQ(host->GetCurrentImage(), first[0]) << "the first drop jumps";
    EXPECT_EQ(window->m_ThumbnailStrip->currentRow(), 1);
    EXPECT_EQ(window->m_OkButton->text(), "Finish Batch");
    EXPECT_TRUE(window->m_ThumbnailStrip->isVisible());
    EXPECT_EQ(host->GetImageParameters(first[1]).value("Intn"_key), QVariant(8))
        << "a new image without parameters takes the current ones";

    clock->now += 3000;
    const QList<int> second = host->AddImages(1);
    EXPECT_EQ(host->GetCurrentImage(), first[0]) << "3000 ms after the jump";
    EXPECT_EQ(window->m_ThumbnailStrip->count(), 4);
    clock->now += 1;
    const QList<int> third = host->AddImages(1);
    EXPECT_EQ(host->GetCurrentImage(), third[0]) << "3001 ms after the jump";
    (void)second;
}

// Each thumbnail is named after its own file.
TEST_F(BatchTest, EveryThumbnailCarriesItsOwnName) {
    Open(3);
    for (int id : host->GetImageIDs()) {
        const int row = window->m_ThumbnailStrip->RowOf(id);
        EXPECT_EQ(window->m_ThumbnailStrip->item(row)->toolTip(),
                  QStringLiteral("image%1.tif").arg(id));
        EXPECT_EQ(window->m_ThumbnailStrip->NameOf(id), QStringLiteral("image%1.tif").arg(id));
    }
}

// An added image that cannot be loaded leaves the window on an image it did load, with that
// image's own parameters: the next added one, or the one that was current.
TEST_F(BatchTest, AFailedJumpToAddedFilesLandsOnALoadedImageWithItsOwnMap) {
    Open(2);
    window->UpdateForNewImage(0, 1);
    window->OnUIParameterChanged("Intn"_key, 1);
    host->SetImageParameters(0, {{"Intn"_key, 0}});

    clock->now += 10000;
    host->failing = {2};
    host->AddImages(1);
    EXPECT_EQ(host->GetCurrentImage(), 1) << "not image 0 with image 1's parameters";
    EXPECT_EQ(Map().value("Intn"_key), QVariant(1));
    EXPECT_EQ(window->m_ThumbnailStrip->currentRow(), 1);

    clock->now += 10000;
    host->failing = {3, 4};
    const QList<int> added = host->AddImages(3);  // the third one loads
    EXPECT_EQ(host->GetCurrentImage(), added[2]);
    EXPECT_EQ(host->GetImageIDs(), (QList<int>{0, 1, added[2]}));
    EXPECT_EQ(window->m_ThumbnailStrip->currentRow(), 2);
    EXPECT_EQ(window->m_ThumbnailStrip->count(), 3);
}

// A value written into the map without a change signal travels with the image left.
TEST_F(BatchTest, ASwitchKeepsUnannouncedValuesWithTheImageLeft) {
    Open(2);
    Map().insert("Intn"_key, 1234);
    window->UpdateForNewImage(0, 1);
    EXPECT_EQ(host->GetImageParameters(0).value("Intn"_key), QVariant(1234));
    window->UpdateForNewImage(1, 0);
    EXPECT_EQ(Map().value("Intn"_key), QVariant(1234));
}

// A switch asked for while an earlier one waits for the preview: the last one wins, and the
// strip and the current image agree.
TEST_F(BatchTest, ASwitchArrivingDuringTheWaitWins) {
    Open(3);
    window->duringWait = [this] {
        window->m_ThumbnailStrip->SetCurrentRow(2, QItemSelectionModel::ClearAndSelect, false);
        window->UpdateForNewImage(1, 2);
    };
    window->m_ThumbnailStrip->SetCurrentRow(1, QItemSelectionModel::ClearAndSelect, true);
    EXPECT_EQ(host->GetCurrentImage(), 2);
    EXPECT_EQ(window->m_ThumbnailStrip->currentRow(), 2);
    EXPECT_EQ(host->switches, 1) << "the superseded image was never loaded";
    EXPECT_EQ(window->m_VisitedImages, (QList<int>{0, 2}));
}

// A preview started while the new image loads (a host serving events then) is stopped before
// the pipeline's data of the old image goes: the data is never released under a running setup.
TEST_F(BatchTest, APreviewStartedDuringTheLoadStopsBeforeTheDataGoes) {
    Open(2);
    ASSERT_TRUE(window->m_Preview->GeometryReady());
    TestMediumRegistration::releasedInUse = 0;
    TestMediumRegistration::setupDelay = 200000;
    bool started = false;
    host->duringSwitch = [&] {
        window->m_Preview->RunFilterStep1();
        QDeadlineTimer deadline(10000);
        while (TestMediumRegistration::setupsRunning == 0 && !deadline.hasExpired())
            QThread::msleep(1);
        started = TestMediumRegistration::setupsRunning > 0;
    };
    window->UpdateForNewImage(0, 1);
    window->m_Preview->WaitForRendering();
    TestMediumRegistration::setupDelay = 0;
    EXPECT_TRUE(started) << "the preview's setup ran during the load";
    EXPECT_EQ(host->GetCurrentImage(), 1);
    EXPECT_EQ(TestMediumRegistration::releasedInUse, 0);
}

// Visited images keep their own parameters; the unvisited one follows the setting last used.
TEST_F(BatchTest, AfterOkEveryImageHoldsItsOwnMap) {
    Open(3);
    window->OnUIParameterChanged("Intn"_key, 10);
    window->UpdateForNewImage(0, 1);
    window->OnUIParameterChanged("Intn"_key, 20);
    window->OnOk();
    for (auto [id, value] : {std::pair{0, 10}, std::pair{1, 20}, std::pair{2, 20}}) {
        const ParameterMap map = host->GetImageParameters(id);
        EXPECT_FALSE(map.isEmpty());
        EXPECT_EQ(map.value("Intn"_key), QVariant(value)) << id;
    }
}

class ThumbnailTest : public WindowTest {
protected:
    // Renders pending thumbnails one per call until none is pending.
    int RenderAll() {
        int rendered = 0;
        while (!window->m_ThumbnailStrip->PendingImages().isEmpty() && rendered < 20) {
            window->PreviewProcessingDone();
            window->TriggerRedraw(kRedrawTimerTick);
            ++rendered;
        }
        return rendered;
    }
    int Side() const { return window->m_ThumbnailStrip->ItemSize(); }
};

TEST_F(ThumbnailTest, NoThumbnailsWithOneImageOrInPlugInMode) {
    for (auto [images, standalone] : {std::pair{1, true}, std::pair{3, false}}) {
        Open(images, {}, standalone);
        window->m_RedrawTimer.stop();
        window->PreviewProcessingDone();
        for (int i = 0; i < 4; ++i)
            window->TriggerRedraw(kRedrawTimerTick);
        EXPECT_EQ(host->loads, 0);
        TearDown();
    }
}

// A thumbnail renders with its own image's seed, whichever image is current.
TEST_F(ThumbnailTest, AThumbnailRendersWithItsOwnImagesSeed) {
    Open(3, {.width = 120, .height = 60});
    window->m_RedrawTimer.stop();
    const QList<int> pending = window->m_ThumbnailStrip->PendingImages();
    window->PreviewProcessingDone();
    window->TriggerRedraw(kRedrawTimerTick);
    const QList<int> left = window->m_ThumbnailStrip->PendingImages();
    ASSERT_EQ(left.size() + 1, pending.size());
    int rendered = -1;
    for (int id : pending)
        if (!left.contains(id))
            rendered = id;
    EXPECT_EQ(TestMediumRegistration::lastSeed[kPurposeThumbnail].load(),
              host->GetImageSeed(rendered));
}

TEST_F(ThumbnailTest, ThumbnailsFitNineTenthsOfTheBoxAndTheSameBoxLoadsNothing) {
    Open(3, {.width = 120, .height = 60});
    window->m_RedrawTimer.stop();
    auto* pipeline =
        dynamic_cast<PigmoraRenderPipeline<unsigned char>*>(Global()->filter->GetPipeline8());
    ASSERT_NE(pipeline, nullptr);
    pipeline->Build(Map());
    const auto dataBefore = pipeline->data;

    QList<qint64> icons;
    for (int row = 0; row < 3; ++row)
        icons.append(window->m_ThumbnailStrip->item(row)->icon().cacheKey());
    RenderAll();
    EXPECT_EQ(host->loads, 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_NE(window->m_ThumbnailStrip->item(row)->icon().cacheKey(), icons[row])
            << "the rendered thumbnail replaced the placeholder";
    for (int id : host->GetImageIDs()) {
        const BatchImageRecord record = window->m_ImageRecords.value(id);
        ASSERT_TRUE(record.source) << id;
        // Rendered at up to four times the fitted size, never above the image's own.
        const double fit = 0.9 * Side() / 120.0;
        EXPECT_DOUBLE_EQ(record.scale, std::max(fit, std::min(1.0, 4 * fit)));
        EXPECT_EQ(record.source->GetRect(), Rect(0, 0, 120, 60).Scaled(record.scale));
        EXPECT_EQ(record.imageRect, Rect(0, 0, 120, 60));
    }
    EXPECT_EQ(pipeline->data, dataBefore) << "the window's pipeline data stays the same object";

    window->OnUIParameterChanged("Intn"_key, 5);
    RenderAll();
    EXPECT_EQ(host->loads, 3) << "the same box reuses the reduced copies";

    const int before = Side();
    // Taller for good: the window's splitter would give a plain resize back.
    window->m_ThumbnailStrip->setMinimumHeight(window->m_ThumbnailStrip->height() + 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Side() > before; }, 2000));
    RenderAll();
    EXPECT_EQ(host->loads, 6) << "a bigger box loads every image again";
}

// Mean grey of the middle of an image, 0..255.
double MiddleGrey(const QImage& image, const QRect& area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (area.width() * double(area.height()));
}

// A pencil sketch rendered straight at thumbnail size falls apart into sparse specks (its
// strokes are held at their smallest size and lose their grain); the thumbnail must look like
// the whole painting reduced.
TEST_F(ThumbnailTest, APencilSketchThumbnailIsThePaintingReduced) {
    Open(2, {.width = 1200, .height = 900});
    window->m_RedrawTimer.stop();
    ParameterMap pencil = Map();
    pencil.insert("FiMO"_key, "FiPS"_key);
    for (int id : host->GetImageIDs())
        host->SetImageParameters(id, pencil);
    window->m_ThumbnailStrip->QueueAllThumbnails();
    RenderAll();

    PixelFormat format;
    const std::shared_ptr<KVImageBuffer> photo = host->LoadImage(1, format);
    auto painting = std::make_shared<KVImageBuffer>(photo->rect, 1, format.totalChannels);
    RenderContext context(nullptr, nullptr, window->m_ThumbnailFilter, 1.0, true, pencil, format,
                          photo->rect, photo->rect, photo->rect, kPurposeFinal, photo, painting,
                          nullptr, nullptr);
    ASSERT_EQ(RenderFinalImage(context), KVResult::Success);
    const QImage full(painting->data, photo->rect.Width(), photo->rect.Height(),
                      int(painting->rowBytes),
                      format.totalChannels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const QImage icon = window->m_ThumbnailStrip->item(window->m_ThumbnailStrip->RowOf(1))
                            ->icon()
                            .pixmap(Side(), Side())
                            .toImage();
    // The middle half of both, where the icon's frame does not reach.
    const double paper = MiddleGrey(full, QRect(300, 225, 600, 450));
    const double thumbnail =
        MiddleGrey(icon, QRect(Side() / 4, Side() * 3 / 8, Side() / 2, Side() / 4));
    EXPECT_NEAR(thumbnail, paper, 12.0) << "side " << Side();
}

TEST_F(ThumbnailTest, SixteenBitImagesAreReducedToEightBitsBeforeScaling) {
    Open(2, {.width = 45, .height = 45, .bytesPerChannel = 2});
    window->m_RedrawTimer.stop();
    RenderAll();
    const BatchImageRecord record = window->m_ImageRecords.value(1);
    ASSERT_TRUE(record.source);

    PixelFormat format;
    const std::shared_ptr<KVImageBuffer> wide = host->LoadImage(1, format);
    Image<unsigned char> narrow(format, wide->rect);
    for (int y = 0; y < 45; ++y) {
        const auto* in = reinterpret_cast<const unsigned short*>(wide->PixelAddress(0, y));
        unsigned char* out = narrow.buffer.PixelAddress(0, y);
        for (int i = 0; i < 45 * format.totalChannels; ++i)
            out[i] = static_cast<unsigned char>((in[i] * 255 + 16384) >> 15);
    }
    Image<unsigned char> expected(format, record.source->GetRect());
    expected.ResampleFrom(narrow, narrow.GetRect(), expected.GetRect(), 3);
    for (int y = expected.GetRect().y0; y < expected.GetRect().y1; ++y) {
        ASSERT_EQ(0, std::memcmp(expected.buffer.PixelAddress(expected.GetRect().x0, y),
                                 record.source->buffer.PixelAddress(expected.GetRect().x0, y),
                                 std::size_t(expected.Width() * format.totalChannels)))
            << "row " << y;
    }
}

TEST_F(ThumbnailTest, AnImageThatCannotBeLoadedLeavesTheBatch) {
    Open(3);
    window->m_RedrawTimer.stop();
    host->failing = {2};
    RenderAll();
    EXPECT_EQ(host->GetImageIDs(), (QList<int>{0, 1}));
    EXPECT_EQ(window->m_ThumbnailStrip->RowOf(2), -1);
    EXPECT_EQ(window->m_ThumbnailStrip->count(), 2);
}

// A close during a real thumbnail render: the render is aborted, the window closes after it.
TEST_F(ThumbnailTest, ClosingWhileAThumbnailRendersWaitsForIt) {
    Open(2, {.width = 400, .height = 300});
    window->m_RedrawTimer.stop();
    bool closedDuringRender = false;
    QTimer::singleShot(0, window.get(), [&] {
        closedDuringRender = window->m_RenderingThumbnails;
        window->close();
    });
    RenderAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
    if (closedDuringRender) {
        EXPECT_TRUE(window->m_ThumbnailAbort.IsAborted());
    }
}

}  // namespace
}  // namespace pigmora::test
