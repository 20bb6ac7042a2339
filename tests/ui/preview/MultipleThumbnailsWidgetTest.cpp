// The batch strip: its pending queue, current row changes with and without the change
// signal, moving to the next image, selection commands and the growth of the item size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <vector>

#include "ui/preview/MultipleThumbnailsWidget.h"

namespace pigmora {
namespace {

class MultipleThumbnailsWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        icon.data = iconPixels.data();
        for (int id : ids)
            strip.AddThumbnail(id, icon, QString("image%1.jpg").arg(id), QString("tip %1").arg(id));
    }
    void SetCurrent(int row) {
        strip.SetCurrentRow(row, QItemSelectionModel::ClearAndSelect, false);
    }

    std::vector<unsigned char> iconPixels = std::vector<unsigned char>(4 * 4 * 4, 200);
    KVImageBuffer icon{iconPixels.data(), 16, 1, 4, Rect(0, 0, 4, 4)};
    const QList<int> ids{10, 11, 12, 13, 14};
    MultipleThumbnailsWidget strip{nullptr, 50};
};

TEST_F(MultipleThumbnailsWidgetTest, AddedImagesWaitInOrderAndKeepTheirOwnNames) {
    EXPECT_EQ(strip.count(), 5);
    EXPECT_EQ(strip.PendingImages(), ids);
    for (int row = 0; row < ids.size(); ++row) {
        EXPECT_EQ(strip.ImageIdAt(row), ids[row]);
        EXPECT_EQ(strip.NameOf(ids[row]), QString("image%1.jpg").arg(ids[row]));
        EXPECT_EQ(strip.item(row)->toolTip(), QString("tip %1").arg(ids[row]));
    }
    // A second add of an ID renames its one item.
    strip.AddThumbnail(12, icon, "renamed.jpg", "renamed");
    EXPECT_EQ(strip.count(), 5);
    EXPECT_EQ(strip.NameOf(12), "renamed.jpg");
    EXPECT_EQ(strip.ImageIdAt(5), -1);
    EXPECT_EQ(strip.RowOf(99), -1);
}

TEST_F(MultipleThumbnailsWidgetTest, TakesThePendingImageNearestTheCurrentRowFirst) {
    SetCurrent(3);
    // Ties go to the earlier row.
    const QList<int> expected{13, 12, 14, 11, 10, -1, -1};
    QList<int> taken;
    for (int i = 0; i < expected.size(); ++i)
        taken.append(strip.TakeNearestPendingImage());
    EXPECT_EQ(taken, expected);
}

TEST_F(MultipleThumbnailsWidgetTest, QueueingAndRemovingEditThePendingList) {
    while (strip.TakeNearestPendingImage() >= 0) {
    }
    strip.QueueThumbnail(13);
    strip.QueueThumbnail(13);
    strip.QueueThumbnail(99);  // no such item
    strip.QueueThumbnail(11);
    EXPECT_EQ(strip.PendingImages(), (QList<int>{13, 11}));

    strip.filesRemoved({13, 77});
    EXPECT_EQ(strip.count(), 4);
    EXPECT_EQ(strip.RowOf(13), -1);
    EXPECT_EQ(strip.PendingImages(), (QList<int>{11}));

    strip.QueueAllThumbnails();
    EXPECT_EQ(strip.PendingImages(), (QList<int>{10, 11, 12, 14}));
}

TEST_F(MultipleThumbnailsWidgetTest, CurrentRowChangesSignalOnlyWhenAsked) {
    QSignalSpy changed(&strip, &MultipleThumbnailsWidget::CurrentItemChangedSignal);
    strip.SetCurrentRow(2, QItemSelectionModel::ClearAndSelect, false);
    EXPECT_EQ(strip.currentRow(), 2);
    EXPECT_EQ(strip.GetSelectedImageIDs(), (QList<int>{12}));
    EXPECT_EQ(changed.count(), 0);

    strip.SetCurrentRow(4, QItemSelectionModel::ClearAndSelect, true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 12);
    EXPECT_EQ(changed[0][1].toInt(), 14);
    // The signal stays on for the user's own clicks afterwards.
    strip.setCurrentRow(0);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(MultipleThumbnailsWidgetTest, GotoNextImageStopsAtTheLast) {
    SetCurrent(3);
    QSignalSpy changed(&strip, &MultipleThumbnailsWidget::CurrentItemChangedSignal);
    strip.GotoNextImage();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 13);
    EXPECT_EQ(changed[0][1].toInt(), 14);
    strip.GotoNextImage();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(strip.currentRow(), 4);
}

TEST_F(MultipleThumbnailsWidgetTest, SelectionCommandsWorkInSingleSelectionMode) {
    strip.SetMode(1);
    SetCurrent(1);
    strip.SetAllSelected(true);
    EXPECT_EQ(strip.GetSelectedImageIDs(), ids);
    strip.SelectOnlyCurrent();
    EXPECT_EQ(strip.GetSelectedImageIDs(), (QList<int>{11}));
    strip.SetAllSelected(false);
    EXPECT_TRUE(strip.GetSelectedImageIDs().isEmpty());
}

TEST_F(MultipleThumbnailsWidgetTest, ItemSizeFollowsTheHeightAndOnlyGrowthAsksForNewThumbnails) {
    QSignalSpy grown(&strip, &MultipleThumbnailsWidget::MaximumItemSizeChanged);
    EXPECT_EQ(strip.ItemSize(), 50);
    strip.resize(400, 150);
    strip.show();
    QApplication::processEvents();
    ASSERT_EQ(grown.count(), 1);
    const int big = strip.ItemSize();
    EXPECT_GT(big, 100);
    EXPECT_EQ(grown[0][0].toInt(), big);
    EXPECT_EQ(strip.MaximumItemSize(), big);
    EXPECT_EQ(strip.iconSize(), QSize(big, big));

    strip.resize(400, 100);
    QApplication::processEvents();
    EXPECT_LT(strip.ItemSize(), big);
    EXPECT_EQ(strip.MaximumItemSize(), big);
    EXPECT_EQ(grown.count(), 1);

    // Never below the size the strip was made with.
    strip.resize(400, 10);
    QApplication::processEvents();
    EXPECT_EQ(strip.ItemSize(), 50);
}

TEST_F(MultipleThumbnailsWidgetTest, UpdateThumbnailDrawsTheImageAsTheIcon) {
    Image<unsigned char> image(PixelFormat(kColorSpaceRGB, 3, false), Rect(0, 0, 30, 20));
    image.Fill(0);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x)
            image.PixelPointer(x, y)[0] = 255;
    }
    strip.UpdateThumbnail(12, image, false);
    const QImage shown = strip.item(2)->icon().pixmap(30, 20).toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(255, 0, 0));
    // An unknown ID changes nothing.
    strip.UpdateThumbnail(99, image, false);
    EXPECT_EQ(strip.count(), 5);
}

}  // namespace
}  // namespace pigmora
