// The batch strip: one square thumbnail per open image, in a horizontal list, each item
// knowing its image ID. It keeps the list of images whose thumbnails wait to be rendered
// (the window renders them one at a time, nearest to the current row first) and the item
// size: the side of the square thumbnail box follows the strip's height, and the largest box
// seen so far is the maximum item size, whose growth asks for every thumbnail again.
// GUI thread only.
#pragma once

#include <QItemSelectionModel>
#include <QList>
#include <QListWidget>
#include <QString>

#include "image/Image.h"
#include "image/KVImageBuffer.h"

namespace pigmora {

class MultipleThumbnailsWidget : public QListWidget {
    Q_OBJECT

public:
    MultipleThumbnailsWidget(QWidget* parent, int itemSize);
    ~MultipleThumbnailsWidget() override;

    int ItemSize() const { return itemSize_; }
    int MaximumItemSize() const { return maximumItemSize_; }

    // 1: single selection; anything else: extended selection.
    void SetMode(int mode);
    // Appended to the strip's own item style.
    void AppendStyleSheet(const QString& styleSheet);

    // An 8-bit buffer of one (grey), three (RGB) or four (RGB and alpha) channels as the
    // first icon; name is kept as the item's name (the strip shows no texts), toolTip is its
    // tool tip. The image is queued. An ID the strip holds already keeps its one item.
    void AddThumbnail(int imageId, const KVImageBuffer& icon, const QString& name,
                      const QString& toolTip);
    void QueueThumbnail(int imageId);
    void QueueAllThumbnails();
    // Removes the pending image nearest to the current row (the earlier row on a tie) and
    // returns its ID; -1 when none is pending.
    int TakeNearestPendingImage();
    QList<int> PendingImages() const { return pending_; }
    // The item's icon drawn from the image (grey or RGB, with or without alpha); with
    // recomputeItemSize the box follows the strip's height first.
    void UpdateThumbnail(int imageId, const Image<unsigned char>& image, bool recomputeItemSize);

    // The row is made current with the selection command; the change signal only when asked.
    void SetCurrentRow(int row, QItemSelectionModel::SelectionFlags command, bool emitSignal,
                       bool scrollToItem = true);
    QList<int> GetSelectedImageIDs() const;
    void SetAllSelected(bool selected);
    void SelectOnlyCurrent();

    // -1 for a row without an item, or an ID the strip does not hold.
    int ImageIdAt(int row) const;
    int RowOf(int imageId) const;
    // The name given to AddThumbnail.
    QString NameOf(int imageId) const;

public slots:
    void filesRemoved(QList<int> imageIds);
    // The next row becomes current (with the change signal); nothing on the last row.
    void GotoNextImage();

signals:
    void CurrentItemChangedSignal(int oldImageId, int newImageId);
    void MaximumItemSizeChanged(int size);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCurrentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void RecomputeItemSize();
    void ApplyStyleSheet();

    int minimumItemSize_;
    int itemSize_;
    int maximumItemSize_;
    QList<int> pending_;
    QString extraStyleSheet_;
    bool emitChanges_ = true;
};

}  // namespace pigmora
