// The navigator: the picture's size and place for large, small and thin images, the colour
// spaces, a failed read, the red box's mapping, repaints and drawing, and recentring. The
// in-preview controls are found among the preview scene's items by their type.
#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "support/FakeHostAdapter.h"
#include "ui/mask/InPreviewParameterControl.h"
#include "ui/preview/PixelReadGuard.h"
#include "ui/preview/ThumbnailWidget.h"

namespace pigmora {
namespace {

// An image of any size and pixel format whose pyramid reads give one pixel value everywhere
// (or fail, writing nothing).
class OneColourHost : public test::FakeHostAdapter {
public:
    // The base host is a fixed 8 x 8 one; the size, format and pixel the navigator sees come from
    // the overrides below. The pixel must have one byte for each channel of the format, alpha
    // included, since a read copies it whole: four bytes for RGB with alpha, two for grey with
    // alpha.
    OneColourHost(int w, int h, PixelFormat f, std::vector<unsigned char> p)
        : FakeHostAdapter({.width = 8, .height = 8}),
          rect(0, 0, w, h),
          format(f),
          pixel(std::move(p)) {}
    Rect GetImageRect() override { return rect; }
    PixelFormat GetPixelFormat(const std::shared_ptr<KVImageBuffer>&) override { return format; }
    // The requested size is recorded before the result is looked at, so failed reads count in
    // readSizes too. A failure returns before the destination is touched, so a picture changed by
    // a failed read would be the widget's own doing.
    KVResult ReadPyramidPixels(Image<unsigned char>& dest, const IntPoint& size, bool) override {
        readSizes.append(QSize(size.x, size.y));
        if (!result.IsSuccess())
            return result;
        const Rect r = dest.GetRect();
        for (int y = r.y0; y < r.y1; ++y) {
            // The rectangle's right and bottom edges are exclusive. Each step copies the whole
            // pixel vector, so a vector longer than the destination's pixel would run into the
            // next pixel, and past the buffer at the very end.
            for (int x = r.x0; x < r.x1; ++x)
                std::copy(pixel.begin(), pixel.end(), dest.PixelPointer(x, y));
        }
        return KVResult::Success;
    }
    Rect rect;
    PixelFormat format;
    std::vector<unsigned char> pixel;
    KVResult result = KVResult::Success;
    QList<QSize> readSizes;
};

const PixelFormat kRgb(kColorSpaceRGB, 3, false);
const QColor kGrey(192, 192, 192);

// The navigator rectangle is 234 x 198 (the contents rectangle less one pixel each way).
std::unique_ptr<ThumbnailWidget> NavigatorOver(IHostAdapter* host) {
    auto navigator = std::make_unique<ThumbnailWidget>(host);
    // Every expected coordinate in these tests rests on this size. The centre used as a sample
    // point, (117, 99), is half of 234 x 198.
    navigator->setFixedSize(237, 201);
    return navigator;
}

// The scale is the smaller of the two axis ratios and at most 1. For 4000 x 3000 it is 234 / 4000
// = 0.0585, so the height is 175.5, cut to 175, and the top is (198 - 175) / 2 = 11. The 100 x 80
// image keeps its size at ((234 - 100) / 2, (198 - 80) / 2) = (67, 59). For 10000 x 10 the height
// would be 0.23, but it is held at 2 pixels, with the top at 98.
TEST(ThumbnailWidget, ThePictureFitsTheNavigatorCentredAndNeverEnlarged) {
    struct Case {
        int sw, sh;
        QRect placed;  // the scaled source inside the picture
    };
    for (const Case& c :
         {Case{4000, 3000, QRect(0, 11, 234, 175)}, Case{100, 80, QRect(67, 59, 100, 80)},
          Case{10000, 10, QRect(0, 98, 234, 2)}}) {
        OneColourHost host(c.sw, c.sh, kRgb, {250, 20, 10});
        auto navigator = NavigatorOver(&host);
        navigator->NewImage();
        const QImage& picture = navigator->DisplayedImage();
        ASSERT_EQ(picture.size(), QSize(234, 198)) << c.sw;
        // One build makes exactly one read, at the scaled size and not at the size of the whole
        // navigator.
        EXPECT_EQ(host.readSizes, (QList<QSize>{c.placed.size()})) << c.sw;
        // Its right and bottom edges are the exclusive ones.
        const QRect area = navigator->ImageArea();
        EXPECT_EQ(area.topLeft(), c.placed.topLeft()) << c.sw;
        // The area is one pixel larger each way than what was read: 234 x 175 gives 235 x 176. The
        // footprint and recentring tests below divide by these larger sizes.
        EXPECT_EQ(area.size(), c.placed.size() + QSize(1, 1)) << c.sw;
        // Until a footprint is set, the visible rectangle is the whole image area.
        EXPECT_EQ(navigator->VisibleRect(), QRectF(area)) << c.sw;
        EXPECT_EQ(navigator->SourceRect(), Rect(0, 0, c.sw, c.sh));
        EXPECT_EQ(picture.pixelColor(c.placed.topLeft()), QColor(250, 20, 10)) << c.sw;
        EXPECT_EQ(picture.pixelColor(c.placed.bottomRight()), QColor(250, 20, 10)) << c.sw;
        if (c.placed.top() > 0) {
            // QRect::bottomRight() is the last pixel inside. For the 100 x 80 image that is (166,
            // 138), so row 138 still shows the image and row 139 must already be grey, as must row
            // 58 above the top.
            EXPECT_EQ(picture.pixelColor(c.placed.topLeft() - QPoint(0, 1)), kGrey) << c.sw;
            EXPECT_EQ(picture.pixelColor(c.placed.bottomRight() + QPoint(0, 1)), kGrey) << c.sw;
        }
    }
}

// With alpha 0 the blue pixel vanishes and the white below shows; with 255 it covers the white
// fully. The grey format takes its one value for red, green and blue alike. CMYK and Lab pixels
// are not converted, so the background grey stays where the image would be.
TEST(ThumbnailWidget, AlphaShowsOverWhiteGreyInGreyAndOtherSpacesLeaveItGrey) {
    struct Case {
        PixelFormat format;
        std::vector<unsigned char> pixel;
        QColor shown;
    };
    for (const Case& c : {Case{PixelFormat(kColorSpaceRGB, 3, true), {0, 0, 255, 0}, Qt::white},
                          Case{PixelFormat(kColorSpaceRGB, 3, true), {0, 0, 255, 255}, Qt::blue},
                          Case{PixelFormat(kColorSpaceGray, 1, false), {77}, QColor(77, 77, 77)},
                          Case{PixelFormat(kColorSpaceGray, 1, true), {77, 0}, Qt::white},
                          Case{PixelFormat(kColorSpaceCMYK, 4, false), {9, 9, 9, 9}, kGrey},
                          Case{PixelFormat(kColorSpaceLab, 3, false), {9, 9, 9}, kGrey}}) {
        OneColourHost host(50, 40, c.format, c.pixel);
        auto navigator = NavigatorOver(&host);
        navigator->NewImage();
        // A colour space that cannot be shown still yields a picture, so this holds for the CMYK
        // and Lab cases too.
        ASSERT_FALSE(navigator->DisplayedImage().isNull()) << c.format.colorSpace;
        // The 50 x 40 image lies at (92, 79), so the centre of the navigator falls well inside it,
        // and a grey result there can't be mere margin.
        EXPECT_EQ(navigator->DisplayedImage().pixelColor(117, 99), c.shown)
            << c.format.colorSpace << " alpha " << c.format.hasAlpha;
    }
}

TEST(ThumbnailWidget, AFailedReadKeepsThePreviousPicture) {
    OneColourHost host(300, 200, kRgb, {250, 20, 10});
    auto navigator = NavigatorOver(&host);
    // The failure is set before the first build, when there is no earlier picture to fall back on.
    host.result = KVResult::Error;
    navigator->NewImage();
    EXPECT_TRUE(navigator->DisplayedImage().isNull()) << "no picture from a failed first read";

    host.result = KVResult::Success;
    navigator->NewImage();
    // constBits() does not detach the image, so the address can be compared later to tell whether
    // the same pixel buffer is still shown.
    const uchar* pixels = navigator->DisplayedImage().constBits();
    ASSERT_NE(pixels, nullptr);
    const QRect area = navigator->ImageArea();

    host.result = KVResult::Error;
    // The size and the colour both change along with the failure. If the widget took over any of
    // the new state before the read succeeded, the area, the source rectangle or the centre pixel
    // would show it.
    host.rect = Rect(0, 0, 50, 50);
    host.pixel = {0, 255, 0};
    navigator->NewImage();
    EXPECT_EQ(navigator->DisplayedImage().constBits(), pixels);
    EXPECT_EQ(navigator->DisplayedImage().pixelColor(117, 99), QColor(250, 20, 10));
    EXPECT_EQ(navigator->ImageArea(), area);
    // The source rectangle must stay paired with the old picture, or footprints would be mapped
    // with the scale of an image that is not on screen.
    EXPECT_EQ(navigator->SourceRect(), Rect(0, 0, 300, 200));
}

// A footprint is in image pixels. Each axis is scaled by the area's size over the image's size and
// then moved to the area's corner plus one pixel.
TEST(ThumbnailWidget, FootprintsMapIntoTheImageAreaAndAreIgnoredBeforeAnyBuild) {
    OneColourHost host(4000, 3000, kRgb, {250, 20, 10});
    auto navigator = NavigatorOver(&host);
    navigator->setCurrentRectangle(QRectF(1000, 750, 2000, 1500));
    EXPECT_EQ(navigator->VisibleRect(), QRectF()) << "no scale before the first build";

    navigator->NewImage();
    // The area is 235 x 176 at (0, 11), the contents one pixel in.
    navigator->setCurrentRectangle(QRectF(1000, 750, 2000, 1500));
    const QRectF r = navigator->VisibleRect();
    // This works out at 58.75 + 1 = 59.75 for x and 44 + 12 = 56 for y, with a size of 117.5 x 88.
    // The 12 is the area's top of 11 and the one pixel inwards.
    EXPECT_DOUBLE_EQ(r.x(), 1000 * 235.0 / 4000 + 1);
    EXPECT_DOUBLE_EQ(r.y(), 750 * 176.0 / 3000 + 12);
    EXPECT_DOUBLE_EQ(r.width(), 2000 * 235.0 / 4000);
    EXPECT_DOUBLE_EQ(r.height(), 1500 * 176.0 / 3000);

    // One empty side empties the box on both axes: the height of 1500 is not kept.
    navigator->setCurrentRectangle(QRectF(1000, 750, 0, 1500));
    EXPECT_EQ(navigator->VisibleRect().size(), QSizeF(0, 0));
}

// Counts the navigator's paints.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints. Returning true would
        // swallow the paint, and the picture would never be built.
        return false;
    }
    int paints = 0;
};

// The first paint finds no picture, builds one and asks for another paint to show it, hence the
// wait for at least two. After that only a changed rectangle may cause a repaint.
TEST(ThumbnailWidget, TheFirstPaintBuildsAndTheSameRectangleTwiceRepaintsOnce) {
    OneColourHost host(300, 200, kRgb, {250, 20, 10});
    auto navigator = NavigatorOver(&host);
    PaintCounter counter;
    navigator->installEventFilter(&counter);
    navigator->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(navigator.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !navigator->DisplayedImage().isNull(); }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return counter.paints >= 2; }));  // the build, then the picture
    // Lets late paints from showing the window arrive before the count is taken as the baseline.
    QTest::qWait(50);

    const int before = counter.paints;
    navigator->setCurrentRectangle(QRectF(10, 10, 100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints == before + 1; })) << counter.paints;
    navigator->setCurrentRectangle(QRectF(10, 10, 100, 100));
    // A repaint is only queued by Qt, so an unwanted one needs time in the event loop to show up
    // in the count.
    QTest::qWait(50);
    EXPECT_EQ(counter.paints, before + 1);
}

// Pixels of a colour in a grab of the navigator.
int CountOf(const QImage& image, const QColor& colour) {
    // Only exact matches count, so pixels blended at an edge are left out. Each comparison adds 0
    // or 1.
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    }
    return n;
}

TEST(ThumbnailWidget, TheRedBoxAndFrameAreDrawnOnlyForANonEmptyFootprint) {
    OneColourHost host(300, 200, kRgb, {20, 200, 20});
    auto navigator = NavigatorOver(&host);
    const QColor red(255, 74, 74), frame = navigator->palette().color(QPalette::WindowText);
    // grab() paints at once, without the event loop, so each grab in this test is exactly one
    // step: this one builds and the later ones draw.
    EXPECT_EQ(CountOf(navigator->grab().toImage(), red), 0) << "the first paint only builds";
    ASSERT_FALSE(navigator->DisplayedImage().isNull());

    navigator->setCurrentRectangle(QRectF(50, 50, 100, 80));
    QImage shot = navigator->grab().toImage();
    // The area is 235 x 157 at (0, 21), so the box is about 78 x 63 pixels with its corner near
    // (40, 61). An outline of that size has some 280 pixels, which leaves ample room above 100,
    // and the point (80, 90) is inside it.
    EXPECT_GT(CountOf(shot, red), 100);
    EXPECT_EQ(shot.pixelColor(0, 0), frame);
    EXPECT_EQ(shot.pixelColor(80, 90), QColor(20, 200, 20)) << "inside the box";

    // Zero width makes the footprint empty. The picture is still drawn, but without the box and
    // the frame.
    navigator->setCurrentRectangle(QRectF(50, 50, 0, 80));
    shot = navigator->grab().toImage();
    EXPECT_EQ(CountOf(shot, red), 0);
    EXPECT_NE(shot.pixelColor(0, 0), frame) << "no frame either";
    EXPECT_EQ(shot.pixelColor(80, 90), QColor(20, 200, 20));

    // While another read for display is under way a paint draws nothing.
    navigator->setCurrentRectangle(QRectF(50, 50, 100, 80));
    // The guard stays in force until the end of the test, so it must come after the grabs that
    // expect a picture.
    PixelReadGuard read;
    shot = navigator->grab().toImage();
    EXPECT_EQ(CountOf(shot, red), 0);
    EXPECT_EQ(CountOf(shot, QColor(20, 200, 20)), 0);
}

// The fraction is 0.5 plus the distance from the area's centre over the area's size, held between
// 0 and 1. The 100 x 80 image has an area of 101 x 81 centred on (117, 99).
TEST(ThumbnailWidget, ALeftPressOrDragRecentresOnTheFractionOfTheImageArea) {
    OneColourHost host(100, 80, kRgb, {250, 20, 10});
    auto navigator = NavigatorOver(&host);
    QSignalSpy recentred(navigator.get(), &ThumbnailWidget::viewRecentered);
    QTest::mousePress(navigator.get(), Qt::LeftButton, {}, QPoint(117, 99));
    EXPECT_TRUE(recentred.isEmpty()) << "no picture, no area yet";
    QTest::mouseRelease(navigator.get(), Qt::LeftButton, {}, QPoint(117, 99));

    navigator->NewImage();  // the area is (67, 59) to (167, 139)
    struct Case {
        QPoint at;
        double rx, ry;
    };
    // At x = 10 the sum is 0.5 - 107 / 101, below 0, so 0 is sent. At y = 200 it is 0.5 + 101 /
    // 81, above 1, so 1 is sent. A press beside the image therefore still recentres, on the
    // nearest edge.
    for (const Case& c : {Case{QPoint(117, 99), 0.5, 0.5}, Case{QPoint(10, 99), 0.0, 0.5},
                          Case{QPoint(142, 200), 0.5 + 25 / 101.0, 1.0}}) {
        recentred.clear();
        QTest::mousePress(navigator.get(), Qt::LeftButton, {}, c.at);
        ASSERT_EQ(recentred.count(), 1);
        EXPECT_NEAR(recentred[0][0].toDouble(), c.rx, 1e-12) << c.at.x();
        EXPECT_NEAR(recentred[0][1].toDouble(), c.ry, 1e-12) << c.at.y();
        QTest::mouseRelease(navigator.get(), Qt::LeftButton, {}, c.at);
    }
    recentred.clear();
    QTest::mousePress(navigator.get(), Qt::LeftButton, {}, QPoint(117, 99));
    QTest::mouseMove(navigator.get(), QPoint(167, 99));
    QTest::mouseRelease(navigator.get(), Qt::LeftButton, {}, QPoint(167, 99));
    // One signal comes from the press and one from the move with the button held; the release adds
    // none.
    ASSERT_EQ(recentred.count(), 2);
    EXPECT_NEAR(recentred[1][0].toDouble(), 0.5 + 50 / 101.0, 1e-12);

    recentred.clear();
    QTest::mouseClick(navigator.get(), Qt::RightButton, {}, QPoint(117, 99));
    EXPECT_TRUE(recentred.isEmpty());
}

// qgraphicsitem_cast compares type numbers and does not use C++ run-time types. A class that
// merely inherits QGraphicsItem's own Type would match every item, so the control needs a number
// of its own. The plain rectangle is there to catch that: it would make the count 2.
TEST(InPreviewParameterControl, IsFoundAmongTheSceneItemsByItsType) {
    QGraphicsScene scene;
    scene.addRect(0, 0, 10, 10);
    auto* control = new InPreviewParameterControl;
    // The scene takes ownership of the control and deletes it, so the test must not.
    scene.addItem(control);
    int found = 0;
    for (QGraphicsItem* item : scene.items()) {
        if (qgraphicsitem_cast<InPreviewParameterControl*>(item)) {
            EXPECT_EQ(item, control);
            ++found;
        }
    }
    EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace pigmora
