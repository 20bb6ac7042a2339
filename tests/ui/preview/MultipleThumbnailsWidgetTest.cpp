// The batch strip: items and their roles, the pending list, current row changes and their
// signal, removal, clicks with modifiers, keys, dragging with resistance and coasting (timed by
// a clock the test drives), the item size growth and the icons drawn from 8-bit thumbnails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <climits>
#include <vector>

#include "ui/preview/MultipleThumbnailsWidget.h"

namespace pigmora {
namespace {

// An 8-bit thumbnail of one colour.
struct Thumbnail {
    // Rows are padded to a multiple of 4 bytes: 31 pixels of 3 channels take 93 bytes and get 96.
    // The initialisers depend on the member order, since rowBytes needs channels and pixels needs
    // rowBytes. The buffer is made last, from the address of the filled pixels.
    Thumbnail(int w, int h, std::vector<unsigned char> pixel)
        : channels(int(pixel.size())),
          rowBytes((w * channels + 3) / 4 * 4),
          pixels(std::size_t(rowBytes) * h) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                std::copy(pixel.begin(), pixel.end(), pixels.begin() + y * rowBytes + x * channels);
        }
        buffer = KVImageBuffer(pixels.data(), rowBytes, 1, channels, Rect(0, 0, w, h));
    }
    int channels;
    int rowBytes;
    std::vector<unsigned char> pixels;
    KVImageBuffer buffer;
};

// The strip as the window makes it, in a shown parent, 400 x 100: twenty images with the
// IDs 10, 11, ...
class MultipleThumbnailsWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { Fill(20); }
    // Items go in before the strip gets its mode and size, and the events are processed so that
    // the layout is settled when a test asks for positions. From then on the strip reads its time
    // from now, which moves when a test advances it.
    void Fill(int images) {
        for (int i = 0; i < images; ++i) {
            const int id = 10 + i;
            strip->AddThumbnail(id, thumbnail.buffer, QString("image%1.jpg").arg(id),
                                QString("tip %1").arg(id));
        }
        strip->SetMode(1);
        strip->setGeometry(0, 0, 400, 100);
        parent.resize(400, 100);
        parent.show();
        QApplication::processEvents();
        strip->SetClock([this] { return now; });
    }
    // The last argument keeps the change from being signalled, so a test can set its starting row
    // without adding to what a spy counts.
    void SetCurrent(int row) {
        strip->SetCurrentRow(row, QItemSelectionModel::ClearAndSelect, false);
    }
    // Empties the pending list, which adding thumbnails has filled; -1 means that nothing is
    // waiting.
    void TakeAll() {
        while (strip->TakeNearestPendingImage() >= 0) {
        }
    }
    // The point is in viewport coordinates, so mouse events at it must go to Viewport() and not to
    // the strip itself.
    QPoint CentreOf(int row) const { return strip->visualItemRect(strip->item(row)).center(); }
    QWidget* Viewport() const { return strip->viewport(); }
    int Value() const { return strip->horizontalScrollBar()->value(); }

    qint64 now = 1000;
    Thumbnail thumbnail{4, 4, {200, 200, 200, 255}};
    QWidget parent;
    // The parent deletes the strip, and is declared first because the strip's constructor takes
    // its address.
    MultipleThumbnailsWidget* strip =
        new MultipleThumbnailsWidget(&parent, 50, 0.0f, Qt::Horizontal, false, 0.0f);
};

TEST_F(MultipleThumbnailsWidgetTest, ItemsCarryTheirIdsAndTipsAndWaitInTheOrderAdded) {
    ASSERT_EQ(strip->count(), 20);
    QList<int> ids;
    for (int row = 0; row < 20; ++row) {
        const QListWidgetItem* item = strip->item(row);
        EXPECT_EQ(item->data(Qt::UserRole).toInt(), 10 + row);
        EXPECT_EQ(item->toolTip(), QString("tip %1").arg(10 + row));
        EXPECT_TRUE(item->text().isEmpty()) << "names are hidden";
        EXPECT_EQ(strip->NameOf(10 + row), QString("image%1.jpg").arg(10 + row));
        ids.append(10 + row);
    }
    EXPECT_EQ(strip->PendingImages(), ids);
    // Both lookups answer -1 when there is no match; row 20 is one past the last.
    EXPECT_EQ(strip->RowOf(99), -1);
    EXPECT_EQ(strip->ImageIdAt(20), -1);

    // With names shown; an empty tool tip falls back to the name.
    MultipleThumbnailsWidget named(&parent, 50, 0.0f, Qt::Horizontal, true, 0.0f);
    named.AddThumbnail(5, thumbnail.buffer, "five.tif", QString());
    EXPECT_EQ(named.item(0)->text(), "five.tif");
    EXPECT_EQ(named.item(0)->toolTip(), "five.tif");
}

// Distance is counted in rows from the current one, and the queue order decides between equal
// distances. Queueing rows 1 and 7 in both orders shows that the tie goes by time of queueing and
// not by the lower row.
TEST_F(MultipleThumbnailsWidgetTest, TakesThePendingImageNearestTheCurrentRowEarlierQueuedOnTies) {
    TakeAll();
    for (int row : {1, 5, 7})
        strip->QueueThumbnail(10 + row);
    // From row 4, rows 1, 5 and 7 are 3, 1 and 3 away, so ID 15 comes first and the other two tie.
    SetCurrent(4);
    EXPECT_EQ(strip->TakeNearestPendingImage(), 15);
    EXPECT_EQ(strip->TakeNearestPendingImage(), 11) << "rows 1 and 7 are both 3 away";
    EXPECT_EQ(strip->TakeNearestPendingImage(), 17);
    EXPECT_EQ(strip->TakeNearestPendingImage(), -1);

    for (int row : {7, 1})
        strip->QueueThumbnail(10 + row);
    EXPECT_EQ(strip->TakeNearestPendingImage(), 17) << "the earlier queued wins";
}

// The pending list holds an ID once however often it is queued, and leaves out IDs without an
// item.
TEST_F(MultipleThumbnailsWidgetTest, QueueingAndRemovingEditThePendingList) {
    TakeAll();
    strip->QueueThumbnail(13);
    strip->QueueThumbnail(13);
    strip->QueueThumbnail(99);  // no such item
    strip->QueueThumbnail(11);
    EXPECT_EQ(strip->PendingImages(), (QList<int>{13, 11}));

    // Removing an image also drops it from the pending list, and the unknown ID 77 does not
    // disturb the rest.
    strip->filesRemoved({13, 77});
    EXPECT_EQ(strip->count(), 19);
    EXPECT_EQ(strip->RowOf(13), -1);
    EXPECT_EQ(strip->PendingImages(), (QList<int>{11}));

    // ID 11 was already waiting, yet 10 comes first afterwards: queueing all puts the list back in
    // row order instead of appending to it.
    strip->QueueAllThumbnails();
    EXPECT_EQ(strip->PendingImages().size(), 19);
    EXPECT_EQ(strip->PendingImages().first(), 10);
}

// IDs equal rows at the start here, which makes the expected numbers easy to follow. The current
// row 3 is among those removed; the first removed row is 2, so row 1 takes over, both as current
// and as selected.
TEST(MultipleThumbnailsWidgetRemoval, TheRowBeforeTheFirstRemovedBecomesCurrent) {
    QWidget parent;
    MultipleThumbnailsWidget strip(&parent, 50, 0.0f, Qt::Horizontal, false, 0.0f);
    Thumbnail thumbnail(4, 4, {1, 2, 3});
    for (int id = 0; id < 5; ++id)
        strip.AddThumbnail(id, thumbnail.buffer, "", "");
    strip.SetCurrentRow(3, QItemSelectionModel::ClearAndSelect, false);
    QSignalSpy changed(&strip, &MultipleThumbnailsWidget::CurrentItemChangedSignal);

    strip.filesRemoved({2, 3});
    EXPECT_EQ(strip.count(), 3);
    EXPECT_EQ(strip.currentRow(), 1);
    EXPECT_EQ(strip.GetSelectedImageIDs(), (QList<int>{1}));
    ASSERT_FALSE(changed.isEmpty());
    // The last signal is what counts, as the number sent on the way is left open. Its arguments
    // are the previous and the new image ID.
    EXPECT_EQ(changed.last()[1].toInt(), 1);

    // Removing what the strip does not hold (again, or never) keeps the current image.
    changed.clear();
    strip.filesRemoved({2, 99});
    EXPECT_EQ(strip.currentRow(), 1);
    EXPECT_TRUE(changed.isEmpty());

    // With no image left, one signal carries 0 for both IDs, although the image that was current
    // had the ID 1. Listeners cannot tell this from an image whose ID is 0.
    strip.filesRemoved({0, 1, 4});
    EXPECT_EQ(strip.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 0);
    EXPECT_EQ(changed[0][1].toInt(), 0);
}

// A signal needs three things: a request for it, a row that was current before, and either a
// different row or force. The steps below leave these out one at a time.
TEST_F(MultipleThumbnailsWidgetTest, CurrentRowChangesSignalWithBothIdsOnlyWhenAsked) {
    // Clears the current item, so that the first change has no previous image to report.
    strip->setCurrentItem(nullptr);
    QSignalSpy changed(strip, &MultipleThumbnailsWidget::CurrentItemChangedSignal);
    strip->SetCurrentRow(2, QItemSelectionModel::ClearAndSelect, true);
    EXPECT_EQ(changed.count(), 0) << "no row was current before";
    strip->SetCurrentRow(4, QItemSelectionModel::ClearAndSelect, false);
    EXPECT_EQ(strip->GetSelectedImageIDs(), (QList<int>{14}));
    EXPECT_EQ(changed.count(), 0);

    strip->SetCurrentRow(6, QItemSelectionModel::ClearAndSelect, true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 14);
    EXPECT_EQ(changed[0][1].toInt(), 16);
    strip->SetCurrentRow(6, QItemSelectionModel::ClearAndSelect, true);
    EXPECT_EQ(changed.count(), 1) << "the same row without force";
    // The fifth argument forces the signal for an unchanged row, which then carries the same ID,
    // 16, twice.
    strip->SetCurrentRow(6, QItemSelectionModel::ClearAndSelect, true, false, true);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].toInt(), 16);
    EXPECT_EQ(changed[1][1].toInt(), 16);
    strip->SetCurrentRow(20, QItemSelectionModel::ClearAndSelect, true);
    EXPECT_EQ(strip->currentRow(), 6) << "a row beyond the end changes nothing";
}

// Up acts like Left and Down like Right, although the strip is horizontal. At either end the row
// stays and no signal goes out.
TEST_F(MultipleThumbnailsWidgetTest, ArrowKeysAndNextPreviousStopAtTheEnds) {
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    for (const Case& c :
         {Case{0, Qt::Key_Left, 0}, Case{0, Qt::Key_Up, 0}, Case{19, Qt::Key_Right, 19},
          Case{19, Qt::Key_Down, 19}, Case{5, Qt::Key_Right, 6}, Case{5, Qt::Key_Up, 4}}) {
        SetCurrent(c.from);
        // Made anew for each case and after the starting row is set, so it counts what the key
        // causes and nothing else.
        QSignalSpy changed(strip, &MultipleThumbnailsWidget::CurrentItemChangedSignal);
        QTest::keyClick(strip, c.key);
        EXPECT_EQ(strip->currentRow(), c.to) << c.from << " " << c.key;
        EXPECT_EQ(changed.count(), c.from == c.to ? 0 : 1) << c.from << " " << c.key;
    }
    SetCurrent(5);
    // The final true marks the key press as an auto-repeat, as a held key sends it.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(strip, &repeated);
    EXPECT_EQ(strip->currentRow(), 5) << "auto-repeat is ignored";

    // From row 18 the first call reaches the last row and the second has nowhere to go; the
    // previous direction mirrors this from row 1.
    SetCurrent(18);
    strip->GotoNextImage();
    strip->GotoNextImage();
    EXPECT_EQ(strip->currentRow(), 19);
    SetCurrent(1);
    strip->GotoPreviousImage();
    strip->GotoPreviousImage();
    EXPECT_EQ(strip->currentRow(), 0);
}

// Plain clicks move the current row, while clicks with a modifier edit the selection around it.
// This is why the signal count stays at 1 from the first click to the last check of it.
TEST_F(MultipleThumbnailsWidgetTest, ClicksSelectAndShiftAndCtrlExtendInSingleSelectionMode) {
    SetCurrent(1);
    QSignalSpy changed(strip, &MultipleThumbnailsWidget::CurrentItemChangedSignal);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, CentreOf(3));
    EXPECT_EQ(strip->currentRow(), 3);
    EXPECT_EQ(strip->GetSelectedImageIDs(), (QList<int>{13}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 11);
    EXPECT_EQ(changed[0][1].toInt(), 13);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, CentreOf(3));
    EXPECT_EQ(changed.count(), 1) << "the one selected current item clicked again";

    // Shift selects from the current row 3 back to the clicked row 1, and row 3 stays current.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, CentreOf(1));
    QList<int> selected = strip->GetSelectedImageIDs();
    // Sorted because the test is about which images are selected, not in what order they are
    // listed.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (QList<int>{11, 12, 13}));
    EXPECT_EQ(strip->currentRow(), 3);

    // From 11, 12 and 13, the first click takes out 12 and the second adds 10. The third hits the
    // current row, which Ctrl does not deselect.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, CentreOf(2));
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, CentreOf(0));
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, CentreOf(3));
    selected = strip->GetSelectedImageIDs();
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (QList<int>{10, 11, 13})) << "toggled, the current row left alone";
    // Alt is no selection modifier here, so the three selected images stay as they are.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::AltModifier, CentreOf(5));
    EXPECT_EQ(strip->GetSelectedImageIDs().size(), 3);
    EXPECT_EQ(changed.count(), 1);

    // A plain click with several selected makes the clicked item the only one.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, CentreOf(3));
    EXPECT_EQ(strip->GetSelectedImageIDs(), (QList<int>{13}));
}

// Selection waits for the release, because a press may turn out to be the start of a drag. Up to 8
// pixels of movement still count as a click, and the strip does not scroll by them.
TEST_F(MultipleThumbnailsWidgetTest, ADragOfEightPixelsIsAClick) {
    SetCurrent(0);
    const QPoint start = CentreOf(2);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, start);
    EXPECT_EQ(strip->currentRow(), 0) << "a press selects nothing";
    QTest::mouseMove(Viewport(), start + QPoint(8, 0));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, start + QPoint(8, 0));
    EXPECT_EQ(strip->currentRow(), 2);
    EXPECT_EQ(Value(), 0);
}

TEST_F(MultipleThumbnailsWidgetTest, AQuickDragCoastsOnForAQuarterOfTheAnimationTime) {
    // The scroll bar's own range is opened wide so that its value can go past the ends during a
    // drag; the real limits are ScrollMinimum and ScrollMaximum.
    EXPECT_EQ(strip->horizontalScrollBar()->minimum(), INT_MIN);
    EXPECT_EQ(strip->horizontalScrollBar()->maximum(), INT_MAX);
    ASSERT_EQ(strip->ScrollMinimum(), 0);
    ASSERT_GT(strip->ScrollMaximum(), 1000);
    SetCurrent(0);
    // The pointer goes 200 pixels to the left in 100 ms of the test's clock, which scrolls the
    // strip by 200.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, QPoint(300, 50));
    now += 50;
    QTest::mouseMove(Viewport(), QPoint(200, 50));
    now += 50;
    QTest::mouseMove(Viewport(), QPoint(100, 50));
    EXPECT_EQ(Value(), 200);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(strip->currentRow(), 0) << "a drag is no click";

    // 2 pixels per millisecond for 125 ms.
    const QPropertyAnimation* animation = strip->ScrollAnimation();
    // The 250 pixels of coasting are added to the 200 already dragged. The 125 ms are a quarter of
    // the animation's 500 ms.
    EXPECT_EQ(animation->endValue().toInt(), 450);
    EXPECT_EQ(animation->duration(), 500);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutCubic);
    // The animation runs in real time, not by the test's clock, hence the generous limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Value() == 450; }, 10000)) << Value();

    // A release long after the last move does not coast.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, QPoint(300, 50));
    now += 20;
    QTest::mouseMove(Viewport(), QPoint(250, 50));
    now += 150;
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, QPoint(250, 50));
    EXPECT_EQ(animation->endValue().toInt(), 500);
}

TEST_F(MultipleThumbnailsWidgetTest, BeyondTheStartADragShowsAThirdAndSpringsBack) {
    SetCurrent(0);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, QPoint(100, 50));
    now += 40;
    // The pointer moves 90 pixels to the right with the strip already at its start, so a third of
    // that shows, as -30.
    QTest::mouseMove(Viewport(), QPoint(190, 50));
    EXPECT_EQ(Value(), -30);
    // The long pause rules out coasting, which leaves the spring back to the limit as the one
    // movement to check.
    now += 500;
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, QPoint(190, 50));

    const QPropertyAnimation* animation = strip->ScrollAnimation();
    // The way back takes half the time of coasting, and its OutBack curve overshoots the target a
    // little before settling.
    EXPECT_EQ(animation->endValue().toInt(), 0);
    EXPECT_EQ(animation->duration(), 250);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutBack);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Value() == 0; }, 10000)) << Value();

    // Past the other end likewise.
    const int end = strip->ScrollMaximum();
    // Set directly at the limit, so the whole drag of 150 pixels lies beyond it and a third, 50,
    // shows.
    strip->horizontalScrollBar()->setValue(end);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, QPoint(300, 50));
    QTest::mouseMove(Viewport(), QPoint(150, 50));
    EXPECT_EQ(Value(), end + 50);
}

// Mode 5 widens the range so that the first and last items can sit in the middle, and a
// drag ends on the item nearest to where it would come to rest.
TEST_F(MultipleThumbnailsWidgetTest, ItemByItemModeCentresAndADragEndsOnAnItem) {
    strip->SetMode(5);
    strip->setGeometry(0, 0, 401, 100);
    QApplication::processEvents();
    // Half the width left over beside one item of 98 pixels: 303 / 2 gives 151. Scrolled to -151,
    // the first item sits in the middle.
    const int margin = (401 - 98) / 2;
    ASSERT_EQ(strip->ScrollMinimum(), -margin);
    SetCurrent(0);
    // Setting the current row scrolls the strip until the item's centre, 49 pixels in, meets the
    // middle of the viewport. The drag below must wait for this, as it takes its starting value
    // from here.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Value() == 49 - strip->viewport()->width() / 2; }, 10000))
        << Value();

    QSignalSpy changed(strip, &MultipleThumbnailsWidget::CurrentItemChangedSignal);
    const int start = Value();
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, QPoint(350, 50));
    now += 40;
    QTest::mouseMove(Viewport(), QPoint(50, 50));
    now += 500;  // at rest: no coasting
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    // Adding half an item before the division rounds to the nearest row. From -151 the drag leads
    // to 149, so (149 + 151 + 49) / 98 gives row 3, whose image has the ID 13.
    EXPECT_EQ(strip->currentRow(), (start + 300 + margin + 49) / 98);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][1].toInt(), 10 + strip->currentRow());
}

// Vertically the icon edge is the full width of 120, so the ten items stand in one column 1200
// pixels long. With 300 showing, some 900 remain to scroll, hence the bound of 800.
TEST(MultipleThumbnailsWidgetVertical, WrapsAndScrollsAlongItsHeight) {
    QWidget parent;
    auto* strip = new MultipleThumbnailsWidget(&parent, 50, 0.0f, Qt::Vertical, false, 0.0f);
    Thumbnail thumbnail(4, 4, {1, 2, 3});
    for (int id = 0; id < 10; ++id)
        strip->AddThumbnail(id, thumbnail.buffer, "", "");
    strip->setGeometry(0, 0, 120, 300);
    parent.resize(120, 300);
    parent.show();
    QApplication::processEvents();
    EXPECT_TRUE(strip->isWrapping());
    EXPECT_EQ(strip->iconSize(), QSize(120, 120));
    EXPECT_EQ(strip->verticalScrollBar()->minimum(), INT_MIN);
    EXPECT_GT(strip->ScrollMaximum(), 800);

    QTest::mousePress(strip->viewport(), Qt::LeftButton, {}, QPoint(60, 250));
    QTest::mouseMove(strip->viewport(), QPoint(60, 50));
    // Moving up by 200 scrolls the vertical bar by as much; the horizontal one must not follow.
    EXPECT_EQ(strip->verticalScrollBar()->value(), 200);
    EXPECT_EQ(strip->horizontalScrollBar()->value(), 0);
}

// The icon edge is the strip's height less 2, while the item size is the edge at which thumbnails
// are drawn. The item size grows when the icon edge exceeds it, and then by a fifth extra: at
// height 100 the edge of 98 is below 100 and nothing changes, at 150 the edge of 148 gives 177.6,
// rounded to 178.
TEST_F(MultipleThumbnailsWidgetTest, ATallerStripGrowsTheItemSizeByAFifthOverTheIconEdge) {
    QSignalSpy grown(strip, &MultipleThumbnailsWidget::MaximumItemSizeChanged);
    EXPECT_EQ(strip->ItemSize(), 100);
    EXPECT_EQ(strip->iconSize(), QSize(98, 98));
    EXPECT_EQ(grown.count(), 0);

    strip->setGeometry(0, 0, 400, 150);
    QApplication::processEvents();
    EXPECT_EQ(strip->iconSize(), QSize(148, 148));
    EXPECT_EQ(strip->gridSize(), QSize(148, 148));
    EXPECT_EQ(strip->ItemSize(), 178);
    ASSERT_EQ(grown.count(), 1);
    EXPECT_EQ(grown[0][0].toInt(), 178);
    // The existing icons follow the new item size and do not keep the old one.
    EXPECT_EQ(strip->item(0)->icon().availableSizes().value(0), QSize(178, 178));

    // Going back shrinks the icons on screen but neither the item size nor the signal count
    // changes, so thumbnails of the larger size stay in use.
    strip->setGeometry(0, 0, 400, 100);
    QApplication::processEvents();
    EXPECT_EQ(strip->iconSize(), QSize(98, 98));
    EXPECT_EQ(strip->ItemSize(), 178) << "never shrinks";
    EXPECT_EQ(grown.count(), 1);
}

// A ratio of 0 means no fixed height, reported as -1. A horizontal strip divides the width by the
// ratio, 301 / 4 giving 75; a vertical one multiplies, 301 * 0.5 being 150.5 and rounding to 151.
// The size policy announces a height for width in all four cases.
TEST(MultipleThumbnailsWidgetSize, HeightForWidthFollowsTheAspectRatio) {
    struct Case {
        Qt::Orientation orientation;
        float aspectRatio;
        int width;
        int height;
    };
    for (const Case& c :
         {Case{Qt::Horizontal, 0.0f, 300, -1}, Case{Qt::Vertical, 0.0f, 300, -1},
          Case{Qt::Horizontal, 4.0f, 301, 75}, Case{Qt::Vertical, 0.5f, 301, 151}}) {
        MultipleThumbnailsWidget strip(nullptr, 50, 0.0f, c.orientation, false, c.aspectRatio);
        EXPECT_EQ(strip.heightForWidth(c.width), c.height) << c.aspectRatio;
        EXPECT_TRUE(strip.sizePolicy().hasHeightForWidth());
    }
}

// The icon holds the thumbnail centred at the item size, in its own colours.
TEST_F(MultipleThumbnailsWidgetTest, IconsShowRgbaAndRgbThumbnailsCentredInTheirOwnColours) {
    struct Case {
        std::vector<unsigned char> pixel;
        QColor shown;  // invalid: no icon
    };
    // Thumbnails are drawn centred in a square of this side. With 100, an image of 31 x 20 starts
    // at x 34 and y 40 and ends at x 64 and y 59.
    const int side = strip->ItemSize();
    for (const Case& c :
         {Case{{200, 10, 20, 255}, QColor(200, 10, 20)}, Case{{30, 40, 250}, QColor(30, 40, 250)},
          Case{{90, 255}, QColor()}, Case{{90}, QColor()}}) {
        // Odd widths: three-channel rows are padded to a multiple of 4 bytes.
        const Thumbnail t(31, 20, c.pixel);
        Image<unsigned char> image(PixelFormat(kColorSpaceRGB, 3, false), t.buffer);
        // ID 12 is the item in row 2. All cases update this same item, so the two-channel one also
        // shows that an icon set earlier is cleared when the new image cannot be shown.
        strip->UpdateThumbnail(12, image, true);
        const QIcon icon = strip->item(2)->icon();
        if (!c.shown.isValid()) {
            EXPECT_TRUE(icon.isNull()) << t.channels;
            continue;
        }
        const QImage shown = icon.pixmap(side, side).toImage();
        ASSERT_EQ(shown.size(), QSize(side, side));
        const int x0 = (side - 31) / 2, y0 = (side - 20) / 2;
        // Two opposite corners and the middle: a wrong offset or row length would show at the
        // corners, and swapped channels at any of them.
        for (const QPoint p :
             {QPoint(x0, y0), QPoint(x0 + 30, y0 + 19), QPoint(side / 2, side / 2)})
            EXPECT_EQ(shown.pixelColor(p), c.shown)
                << t.channels << " at " << p.x() << "," << p.y();
        // Around the thumbnail lies its frame, and the selected frame marks the selection.
        const QImage selected = icon.pixmap(QSize(side, side), QIcon::Selected).toImage();
        EXPECT_EQ(selected.pixelColor(side / 2, side / 2), c.shown);
        // One point just left of the first column and one just outside the bottom right corner,
        // (33, 40) and (65, 60) for a side of 100. Both must be opaque and change colour with the
        // selection, while the picture itself does not.
        for (const QPoint p : {QPoint(x0 - 1, y0), QPoint(x0 + 31, y0 + 20)}) {
            EXPECT_EQ(shown.pixelColor(p).alpha(), 255) << p.x() << "," << p.y();
            EXPECT_NE(shown.pixelColor(p), selected.pixelColor(p)) << p.x() << "," << p.y();
        }
    }
    // An unknown ID changes nothing.
    strip->UpdateThumbnail(99, Image<unsigned char>(), false);
    EXPECT_EQ(strip->count(), 20);
}

// The strip can hold several selected images although its mode is for single selection. Selecting
// all must also tell listeners through the list's own signal.
TEST_F(MultipleThumbnailsWidgetTest, SelectionCommandsWorkInSingleSelectionMode) {
    SetCurrent(1);
    QSignalSpy selection(strip, &QListWidget::itemSelectionChanged);
    strip->SetAllSelected(true);
    EXPECT_EQ(strip->GetSelectedImageIDs().size(), 20);
    EXPECT_FALSE(selection.isEmpty());
    strip->SelectOnlyCurrent();
    EXPECT_EQ(strip->GetSelectedImageIDs(), (QList<int>{11}));
    // Deselecting all leaves out no one: the current image is deselected too, unlike with a Ctrl
    // click.
    strip->SetAllSelected(false);
    EXPECT_TRUE(strip->GetSelectedImageIDs().isEmpty());
}

}  // namespace
}  // namespace pigmora
