// The preview scene in a plain view: zoom, what it paints, how it reports errors, and an
// image switch.
#include <QApplication>
#include <QGraphicsView>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "app/StandaloneHostAdapter.h"
#include "render/Pigmora.h"
#include "render/RenderPipeline.h"
#include "tests/ui/preview/PreviewTestSupport.h"
#include "ui/preview/Preview.h"

namespace pigmora {
namespace {

using test::PixelBytes;
using test::RecordingMedium;

// Closes every error box as soon as it shows and remembers what it said and when it opened.
class BoxWatcher {
public:
    BoxWatcher() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == last_)
                return;
            last_ = box;
            texts.append(box->text());
            titles.append(box->windowTitle());
            openedInsidePaint.append(insidePaint);
            if (whileOpen)
                whileOpen();
            box->done(QMessageBox::Ok);
        });
        timer_.start();
    }
    QStringList texts;
    QStringList titles;
    QList<bool> openedInsidePaint;
    bool insidePaint = false;
    std::function<void()> whileOpen;

private:
    QTimer timer_;
    QMessageBox* last_ = nullptr;
};

class PreviewSceneTest : public test::PreviewFixture {
protected:
    void Show(const test::FakeImageOptions& options, double zoom) {
        Open(options);
        scene = std::make_unique<Preview>(host.get(), nullptr);
        view = std::make_unique<QGraphicsView>(scene.get());
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(500, 400);
        scene->SetZoom(zoom);
        view->setTransform(QTransform::fromScale(scene->Zoom(), scene->Zoom()));
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return scene->GeometryReady(); }, 5000));
    }
    void RenderAll() {
        QSignalSpy done(scene.get(), &Preview::PreviewProcessingDone);
        scene->RunFilterStep1();
        ASSERT_TRUE(done.wait(20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !scene->Tiles().IsBusy(); }, 20000));
    }
    QImage Grab() {
        // Past the progress bar's display time, so that it does not cover what is checked.
        QTest::qWait(10);
        return view->viewport()->grab().toImage();
    }
    void TearDown() override {
        view.reset();
        scene.reset();
        PreviewFixture::TearDown();
    }

    std::unique_ptr<Preview> scene;
    std::unique_ptr<QGraphicsView> view;
};

TEST_F(PreviewSceneTest, ZoomIsClampedAndRaisedForTinyImages) {
    Open({.width = 1, .height = 50});
    Preview tiny(host.get(), nullptr);
    QSignalSpy zooms(&tiny, &Preview::CurrentZoomChanged);
    EXPECT_TRUE(tiny.SetZoom(0.5));
    EXPECT_DOUBLE_EQ(tiny.Zoom(), 3.0) << "a 1-pixel-wide image is shown 3 pixels wide";
    ASSERT_EQ(zooms.count(), 1);
    EXPECT_DOUBLE_EQ(zooms[0][0].toDouble(), 3.0);
    EXPECT_TRUE(tiny.SetZoom(0.7));
    EXPECT_DOUBLE_EQ(tiny.Zoom(), 3.0);

    TearDown();
    Open({.width = 400, .height = 400});
    Preview normal(host.get(), nullptr);
    EXPECT_TRUE(normal.SetZoom(7.0));
    EXPECT_DOUBLE_EQ(normal.Zoom(), 1.0);
    QSignalSpy again(&normal, &Preview::CurrentZoomChanged);
    EXPECT_FALSE(normal.SetZoom(1.0)) << "the same zoom again";
    EXPECT_EQ(again.count(), 0);
    EXPECT_TRUE(normal.SetZoom(0.001));
    EXPECT_DOUBLE_EQ(normal.Zoom(), 0.01);
    EXPECT_GT(normal.CaptionHeight(), 0) << "the fake image has a name";
}

TEST_F(PreviewSceneTest, SplitOneShowsTheUnfilteredTopHalfAndALineBelowIt) {
    Show({.width = 200, .height = 301}, 1.0);
    RenderAll();
    scene->setSplitMode(kSplitTopOriginal);
    const QImage shot = Grab();
    const QImage source = scene->Tiles().GetSplitSourcePixmap(QPoint())->toImage();
    const QImage result = scene->Tiles().GetPixmap(QPoint())->toImage();
    // 301 rows at zoom 1 on the grid of 3 are 300, painted at the width's scale of 200 / 198:
    // 298 of them.
    ASSERT_EQ(source.height(), 298);
    const QPoint at((500 - 198) / 2, (400 - 300) / 2);
    for (int x : {5, 100, 190}) {
        for (int row : {0, 148})
            EXPECT_EQ(shot.pixel(at + QPoint(x, row)), source.pixel(x, row)) << x << " " << row;
        EXPECT_EQ(QColor(shot.pixel(at + QPoint(x, 149))), QColor(Qt::gray)) << x;
        for (int row : {150, 297})
            EXPECT_EQ(shot.pixel(at + QPoint(x, row)), result.pixel(x, row)) << x << " " << row;
    }
    EXPECT_NE(source.pixel(100, 148), result.pixel(100, 148)) << "the render differs";
}

TEST_F(PreviewSceneTest, TransparentPixelsShowTheDefaultCheckerboard) {
    Show({.width = 120, .height = 90, .alpha = true}, 1.0);
    host->transparent = true;
    scene->GeometryHasChanged();
    scene->setShowOriginal(true);
    const QImage shot = Grab();
    const QPoint at((500 - 120) / 2, (400 - 90) / 2);
    for (int y = at.y() + 2; y < at.y() + 88; y += 5) {
        for (int x = at.x() + 2; x < at.x() + 118; x += 5) {
            const int expected = ((x / 8 + y / 8) % 2 == 0) ? 204 : 255;
            ASSERT_EQ(QColor(shot.pixel(x, y)), QColor(expected, expected, expected))
                << x << " " << y;
        }
    }
}

TEST_F(PreviewSceneTest, TheShadowShowsOnlyAroundImagesOfMoreThan28Pixels) {
    struct Case {
        int width, height;
        int expected;  // grey level next to the left edge
    };
    for (const Case c : {Case{27, 200, 191}, Case{300, 300, 144}}) {
        Show({.width = c.width, .height = c.height}, 1.0);
        scene->setShowOriginal(true);
        const QImage shot = Grab();
        const QSize display = TileRenderer::ComputeDisplaySize(c.width, c.height, 1.0, 3);
        const QPoint at((500 - display.width()) / 2, (400 - display.height()) / 2);
        EXPECT_EQ(QColor(shot.pixel(at.x() - 1, at.y() + display.height() / 2)),
                  QColor(c.expected, c.expected, c.expected))
            << c.width;
        TearDown();
    }
}

// Where the corner pictures meet the straight edge lines, the ring next to the image is the
// shadow's darkest grey all round: no pixel of the surround shows through at any corner.
TEST_F(PreviewSceneTest, TheShadowCornersMeetTheEdgeLinesWithoutAGap) {
    Show({.width = 300, .height = 300}, 1.0);
    scene->setShowOriginal(true);
    const QImage shot = Grab();
    const QSize d = TileRenderer::ComputeDisplaySize(300, 300, 1.0, 3);
    const int x = (500 - d.width()) / 2, y = (400 - d.height()) / 2, w = d.width(), h = d.height();
    const QColor darkest(144, 144, 144);
    for (int k = 12; k <= 17; ++k) {
        EXPECT_EQ(QColor(shot.pixel(x + k, y - 1)), darkest) << "top, left end " << k;
        EXPECT_EQ(QColor(shot.pixel(x + w - 1 - k, y - 1)), darkest) << "top, right end " << k;
        EXPECT_EQ(QColor(shot.pixel(x + k, y + h)), darkest) << "bottom, left end " << k;
        EXPECT_EQ(QColor(shot.pixel(x - 1, y + k)), darkest) << "left, top end " << k;
        EXPECT_EQ(QColor(shot.pixel(x + w, y + k)), darkest) << "right, top end " << k;
        EXPECT_EQ(QColor(shot.pixel(x + w, y + h - 1 - k)), darkest) << "right, bottom end " << k;
    }
}

// The progress bar tells of a render under way: it shows neither before the first render nor
// over the finished picture.
TEST_F(PreviewSceneTest, TheProgressBarShowsOnlyWhileARenderRuns) {
    Show({.width = 60, .height = 45}, 1.0);
    // The bar's middle, over the grey surround below the small picture.
    const QPoint bar(int(0.4 * 500) + int(0.2 * 500) / 2, int(0.9 * 400) + int(0.02 * 400) / 2);
    auto barShown = [&] {
        return QColor(view->viewport()->grab().toImage().pixel(bar)) != QColor(191, 191, 191);
    };
    EXPECT_FALSE(barShown()) << "nothing asked for yet";
    SlowRows(2000);
    QSignalSpy done(scene.get(), &Preview::PreviewProcessingDone);
    scene->RunFilterStep1();
    ASSERT_TRUE(scene->Tiles().IsBusy());
    EXPECT_TRUE(barShown()) << "while the picture renders";
    ASSERT_TRUE(done.wait(20000));
    EXPECT_FALSE(barShown()) << "over the finished picture";
}

TEST_F(PreviewSceneTest, WithoutAnImageTheSceneIsWhiteAndNothingRenders) {
    Open({.width = 100, .height = 100});
    host->imageCount = 0;
    scene = std::make_unique<Preview>(host.get(), nullptr);
    view = std::make_unique<QGraphicsView>(scene.get());
    view->resize(300, 300);
    scene->SetZoom(1.0);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    scene->RunFilterStep1();
    QTest::qWait(50);
    EXPECT_EQ(RecordingMedium::State().setupRuns.load(), 0);
    EXPECT_EQ(QColor(Grab().pixel(150, 150)), QColor(Qt::white));
}

// A failure caught while painting shows its box after the paint, once, and freezes painting
// until something changes.
TEST_F(PreviewSceneTest, APaintFailureOpensOneBoxAfterThePaint) {
    Show({.width = 200, .height = 150}, 1.0);
    BoxWatcher boxes;
    host->pyramidResult = KVResult::OutOfMemory;
    scene->GeometryHasChanged();
    boxes.insidePaint = true;
    view->viewport()->repaint();
    boxes.insidePaint = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
    EXPECT_TRUE(scene->InErrorState());
    view->viewport()->repaint();
    QTest::qWait(50);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_FALSE(boxes.openedInsidePaint[0]) << "no modal loop inside a paint";
    EXPECT_EQ(boxes.texts[0], PreviewErrorException(KVResult::OutOfMemory).Message());
    EXPECT_EQ(boxes.titles[0], QStringLiteral("Pigmora"));
}

TEST_F(PreviewSceneTest, ARenderErrorShowsOneBoxAndDropsErrorsWhileItIsOpen) {
    Show({.width = 200, .height = 150}, 1.0);
    BoxWatcher boxes;
    boxes.whileOpen = [&] { scene->showError(PreviewErrorException(KVResult::OutOfMemory)); };
    RecordingMedium::State().setupFailure = KVResult::Error;
    scene->RunFilterStep1();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(boxes.texts, QStringList{PreviewErrorException(KVResult::Error).Message()});
    EXPECT_FALSE(scene->InErrorState()) << "a tile's error only shows its message";
    RecordingMedium::State().setupFailure = 0;
}

// The media keep the working source of the first photo they saw; a new current image must
// give it up, or the second photo is painted with the first one's.
TEST(PreviewImageSwitchTest, TheSecondPhotoIsRenderedFromItsOwnPixels) {
    RecordingMedium medium;
    InstallPigmoraFilterMaker();
    StandaloneHostAdapter host;
    const QString photos = QStringLiteral(PIGMORA_TESTDATA_DIR "/photos/");
    host.AddFiles({photos + "coffee.jpg", photos + "chelsea.jpg"});
    ASSERT_TRUE(host.SetCurrentImage(0, false));
    IGeneralFilter* general = CreateGeneralFilter(&host, 0);
    GeneralFilter::Instance()->parameters.insert("FiMO"_key, int(test::kTestMediumCode));
    {
        Preview scene(&host, nullptr);
        QGraphicsView view(&scene);
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const auto render = [&] {
            scene.SetZoom(0.4);
            scene.GeometryHasChanged();
            view.viewport()->repaint();
            EXPECT_TRUE(scene.GeometryReady());
            QSignalSpy done(&scene, &Preview::PreviewProcessingDone);
            scene.RunFilterStep1();
            EXPECT_TRUE(done.wait(30000));
            scene.WaitForRendering();
            return PixelBytes(*scene.Tiles().FullResolutionTile().GetResultImage());
        };
        render();
        ASSERT_TRUE(host.SetCurrentImage(1, false));
        scene.SetupForCurrentImage();
        const QByteArray second = render();
        // The same photo from fresh pipeline data.
        GeneralFilter::Instance()->filter->GetPipeline8()->ReleaseData();
        EXPECT_EQ(render(), second);
    }
    DeleteGeneralFilter(general);
}

// The media paint the whole photo at one scale, while the display size is put on the 3-pixel
// grid side by side: a 16:9 photo of 8000 x 4500 at 2.25 % (here one of 800 x 450 at 22.5 %)
// is shown 180 x 99 but painted 176 x 99, a portrait one 99 x 176 out of 99 x 180. What lies
// beyond is the medium's bare canvas, which showed as a broken white line along the picture's
// right or bottom edge. The picture ends where the paint does: its last column and row are
// paint, with the shadow right beyond them.
TEST(PreviewPaintedEdgeTest, ThePictureEndsWithPaintNotBareCanvas) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage cat(QStringLiteral(PIGMORA_TESTDATA_DIR "/photos/chelsea.jpg"));
    ASSERT_FALSE(cat.isNull());
    struct Case {
        QSize photo;
        double zoom;
        QSize shown;
    };
    const Case cases[] = {
        {QSize(800, 450), 0.225, QSize(176, 99)},
        {QSize(450, 800), 0.225, QSize(99, 176)},
        {QSize(800, 450), 0.3, QSize(240, 135)},  // on the grid both ways: nothing to cut
    };
    InstallPigmoraFilterMaker();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.photo.width() << "x" << c.photo.height());
        const QString path = folder.filePath(QStringLiteral("photo.jpg"));
        ASSERT_TRUE(cat.scaled(c.photo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .save(path, "JPEG", 95));
        StandaloneHostAdapter host;
        host.AddFiles({path});
        ASSERT_TRUE(host.SetCurrentImage(0, false));
        // Every read comes from the same level of the finished pyramid.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return host.Pyramid().FinishedLevels() == host.Pyramid().LevelCount(); }, 20000));
        IGeneralFilter* general = CreateGeneralFilter(&host, 0);
        GeneralFilter::Instance()->parameters.insert("FiMO"_key, int("FiOP"_key));
        {
            Preview scene(&host, nullptr);
            QGraphicsView view(&scene);
            view.setFrameShape(QFrame::NoFrame);
            view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view.resize(500, 400);
            scene.SetZoom(c.zoom);
            view.setTransform(QTransform::fromScale(scene.Zoom(), scene.Zoom()));
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            ASSERT_TRUE(QTest::qWaitFor([&] { return scene.GeometryReady(); }, 5000));
            QSignalSpy done(&scene, &Preview::PreviewProcessingDone);
            scene.RunFilterStep1();
            ASSERT_TRUE(done.wait(30000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.Tiles().IsBusy(); }, 20000));
            // Past the progress bar's display time.
            QTest::qWait(10);
            const QImage shot = view.viewport()->grab().toImage();
            const QSize shown = scene.Tiles().GetPixmap(QPoint())->size();
            EXPECT_EQ(shown, c.shown);
            EXPECT_EQ(scene.Tiles().GetSourcePixmap(QPoint())->size(), shown)
                << "the unfiltered picture has the same frame";
            const QSize d =
                TileRenderer::ComputeDisplaySize(c.photo.width(), c.photo.height(), c.zoom, 3);
            const QPoint at((500 - d.width()) / 2, (400 - d.height()) / 2);
            const int right = at.x() + shown.width() - 1;
            const int bottom = at.y() + shown.height() - 1;
            const auto canvas = [&](int x, int y) { return qGray(shot.pixel(x, y)) >= 240; };
            int blankRight = 0, blankBottom = 0;
            for (int y = at.y(); y <= bottom; ++y) {
                blankRight += canvas(right, y);
                EXPECT_FALSE(canvas(right + 1, y)) << "the shadow, row " << y;
            }
            for (int x = at.x(); x <= right; ++x) {
                blankBottom += canvas(x, bottom);
                EXPECT_FALSE(canvas(x, bottom + 1)) << "the shadow, column " << x;
            }
            EXPECT_EQ(blankRight, 0);
            EXPECT_EQ(blankBottom, 0);
        }
        DeleteGeneralFilter(general);
    }
}

}  // namespace
}  // namespace pigmora
