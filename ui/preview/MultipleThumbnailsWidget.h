// The batch strip: one small picture per open image, each item knowing its image ID (in
// Qt::UserRole). The strip keeps icons only: the window renders each thumbnail, fitted into
// 0.9 of itemSize, and hands it over; the strip draws it centred over its frame pictures.
// It keeps the list of items waiting for a new thumbnail (nearest to the current row first),
// and its item size, which follows the strip's height and only ever grows; a growth is
// announced so that every thumbnail is rendered again.
//
// The strip scrolls like a touch list: a press selects nothing, a drag of more than 10 pixels
// moves the contents (a third of the distance beyond either end), a quick drag coasts on and
// a release beyond an end springs back. To let drags and animations go beyond the ends, the
// scroll bar gets the whole int range and the strip keeps the real range itself. A release
// without a drag is a click (Shift and Ctrl extend the selection in every mode).
// GUI thread only.
#pragma once

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QImage>
#include <QItemSelectionModel>
#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

#include "image/Image.h"
#include "image/KVImageBuffer.h"

class QPropertyAnimation;
class QScrollBar;

namespace pigmora {

class MultipleThumbnailsWidget : public QListWidget {
    Q_OBJECT

public:
    // Milliseconds on a monotonic clock; drags are timed with it.
    using Clock = std::function<qint64()>;

    MultipleThumbnailsWidget(QWidget* parent, int minimumItemSize, float spacingFactor,
                             Qt::Orientation orientation, bool showNames, float aspectRatio);
    ~MultipleThumbnailsWidget() override;

    // The edge in pixels at which thumbnails are drawn; it never shrinks, so the largest size
    // seen is the current one.
    int ItemSize() const { return itemSize; }
    int MaximumItemSize() const { return itemSize; }

    // 1: single selection; 5: single selection, scrolled item by item with the current item
    // centred; anything else: extended selection.
    void SetMode(int mode);
    // Appended to the strip's own item style.
    void AppendStyleSheet(const QString& styleSheet);

    // An 8-bit buffer of four (R, G, B, A) or three (R, G, B) channels as the first icon;
    // other layouts give an empty icon. The new item goes at the end and waits for its
    // thumbnail; toolTip falls back to the name when empty.
    void AddThumbnail(int imageId, const KVImageBuffer& thumbnail, const QString& name,
                      const QString& toolTip);
    // The item's icon drawn anew; with refreshSizes the icon and grid sizes follow the
    // strip's current size. An ID without an item is ignored.
    void UpdateThumbnail(int imageId, const Image<unsigned char>& thumbnail, bool refreshSizes);
    void QueueThumbnail(int imageId);
    void QueueAllThumbnails();
    // Removes the pending item nearest to the current row (the earlier queued on a tie) and
    // returns its ID; -1 when none is pending.
    int TakeNearestPendingImage();
    QList<int> PendingImages() const;

    // Makes the row current with the selection flags; the change signal (with both image IDs)
    // only when asked and when a row was current before; force repeats it for the same row.
    // The strip scrolls to the row, smoothly when animate is set and the strip is visible.
    void SetCurrentRow(int row, QItemSelectionModel::SelectionFlags flags, bool emitSignal,
                       bool animate = true, bool force = false);
    QList<int> GetSelectedImageIDs() const;
    void SetAllSelected(bool selected);
    void SelectOnlyCurrent();

    int heightForWidth(int width) const override;

    // -1 for a row without an item, or an ID the strip does not hold.
    int ImageIdAt(int row) const;
    int RowOf(int imageId) const;
    // The name given to AddThumbnail.
    QString NameOf(int imageId) const;

    // The real scroll range (the scroll bar itself spans every int).
    int ScrollMinimum() const { return scrollMinimum; }
    int ScrollMaximum() const { return scrollMaximum; }
    const QPropertyAnimation* ScrollAnimation() const { return scrollAnimation.get(); }
    void SetClock(Clock clock);

public slots:
    // Takes out the items of these IDs; the row before the first removed one becomes current
    // (with the change signal), row 0 when that was the first; a strip left empty signals
    // (0, 0). IDs the strip does not hold change nothing.
    void filesRemoved(QList<int> imageIds);
    void GotoNextImage();
    void OnRangeChanged(int minRange, int maxRange);
    void OnScrollAnimationFinished();
    void GotoPreviousImage();

signals:
    // Image IDs, not rows.
    void CurrentItemChangedSignal(int p_OldIndex, int p_NewIndex);
    void MaximumItemSizeChanged(int p_NewMaximumItemSize);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QIcon RenderIcon(const KVImageBuffer& thumbnail) const;
    // Icon and grid sizes for a width x height strip; returns the icon edge, 0 when the size
    // is not positive (nothing changes then).
    int ApplyItemSizes(int width, int height);
    void GrowItemSize(int iconEdge);
    int PositionAlong(const QPoint& p) const;
    int GridAlong() const;
    int WithResistance(int value) const;
    void AnimateScroll(int from, int to, int duration, QEasingCurve::Type easing);
    void Coast(qint64 releaseTime);
    void Click(const QPoint& position, Qt::KeyboardModifiers modifiers);
    void SelectOnly(const QItemSelection& selection);
    void MoveBy(int rows);

    int itemSize;
    float spacingFactor;
    Qt::Orientation orientation;
    bool showNames;
    float aspectRatio;
    QList<QListWidgetItem*> pendingItems;
    std::shared_ptr<QImage> baseNormal;
    std::shared_ptr<QImage> baseSelected;
    int mode = 3;
    bool dragging = false;
    bool pressed = false;
    QPoint pressPosition;
    int pressScrollValue = 0;
    QScrollBar* scrollBar = nullptr;
    std::shared_ptr<QPropertyAnimation> scrollAnimation;
    // Times the drag samples: restarted, in effect, at every press (pressTime).
    QElapsedTimer clockTimer;
    Clock clock;
    qint64 pressTime = 0;
    int scrollMinimum = 0;
    int scrollMaximum = 0;
    int centringMargin = 0;
    int animationDuration = 500;
    // (position along the strip, milliseconds since the press), oldest first.
    QList<std::pair<int, qint64>> dragSamples;
};

}  // namespace pigmora
