#include "ui/preview/MultipleThumbnailsWidget.h"

#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cstdlib>

#include "ui/preview/DisplayImage.h"

namespace pigmora {

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;
// Room around the box inside the strip: the item frame and the list's own margins.
constexpr int kItemMargin = 8;

QIcon IconFrom(const QImage& image) {
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

MultipleThumbnailsWidget::MultipleThumbnailsWidget(QWidget* parent, int itemSize)
    : QListWidget(parent),
      minimumItemSize_(std::max(1, itemSize)),
      itemSize_(minimumItemSize_),
      maximumItemSize_(minimumItemSize_) {
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setIconSize(QSize(itemSize_, itemSize_));
    setGridSize(QSize(itemSize_ + kItemMargin, itemSize_ + kItemMargin));
    ApplyStyleSheet();
    connect(this, &QListWidget::currentItemChanged, this,
            &MultipleThumbnailsWidget::OnCurrentItemChanged);
}

MultipleThumbnailsWidget::~MultipleThumbnailsWidget() = default;

void MultipleThumbnailsWidget::SetMode(int mode) {
    setSelectionMode(mode == 1 ? QAbstractItemView::SingleSelection
                               : QAbstractItemView::ExtendedSelection);
}

void MultipleThumbnailsWidget::AppendStyleSheet(const QString& styleSheet) {
    extraStyleSheet_ += styleSheet;
    ApplyStyleSheet();
}

void MultipleThumbnailsWidget::ApplyStyleSheet() {
    setStyleSheet(QStringLiteral("QListView::item { border: 1px solid transparent; }"
                                 "QListView::item:selected { border: 1px solid #3b6fb6; }") +
                  extraStyleSheet_);
}

void MultipleThumbnailsWidget::AddThumbnail(int imageId, const KVImageBuffer& icon,
                                            const QString& name, const QString& toolTip) {
    QListWidgetItem* item = this->item(RowOf(imageId));
    if (!item) {
        item = new QListWidgetItem(this);
        item->setData(kIdRole, imageId);
    }
    item->setData(kNameRole, name);
    item->setToolTip(toolTip);
    const PixelFormat format(icon.channels >= 3 ? kColorSpaceRGB : kColorSpaceGray,
                             icon.channels >= 3 ? 3 : 1, icon.channels == 2 || icon.channels == 4);
    item->setIcon(IconFrom(DisplayImageFromBuffer(icon, format)));
    QueueThumbnail(imageId);
}

void MultipleThumbnailsWidget::QueueThumbnail(int imageId) {
    if (RowOf(imageId) >= 0 && !pending_.contains(imageId))
        pending_.append(imageId);
}

void MultipleThumbnailsWidget::QueueAllThumbnails() {
    pending_.clear();
    for (int row = 0; row < count(); ++row)
        pending_.append(ImageIdAt(row));
}

int MultipleThumbnailsWidget::TakeNearestPendingImage() {
    const int current = std::max(0, currentRow());
    int best = -1, bestRow = -1;
    for (int id : pending_) {
        const int row = RowOf(id);
        if (row < 0)
            continue;
        const int d = std::abs(row - current), bestD = std::abs(bestRow - current);
        if (best < 0 || d < bestD || (d == bestD && row < bestRow)) {
            best = id;
            bestRow = row;
        }
    }
    // IDs whose items went away are dropped with the one taken.
    pending_.removeIf([this, best](int id) { return id == best || RowOf(id) < 0; });
    return best;
}

void MultipleThumbnailsWidget::UpdateThumbnail(int imageId, const Image<unsigned char>& image,
                                               bool recomputeItemSize) {
    if (recomputeItemSize)
        RecomputeItemSize();
    if (QListWidgetItem* item = this->item(RowOf(imageId)))
        item->setIcon(IconFrom(DisplayImageFromBuffer(image.buffer, image.format)));
}

void MultipleThumbnailsWidget::filesRemoved(QList<int> imageIds) {
    for (int id : imageIds) {
        pending_.removeAll(id);
        const int row = RowOf(id);
        if (row >= 0)
            delete takeItem(row);
    }
}

void MultipleThumbnailsWidget::SetCurrentRow(int row, QItemSelectionModel::SelectionFlags command,
                                             bool emitSignal, bool scrollToItem) {
    const bool saved = emitChanges_;
    emitChanges_ = emitSignal;
    setCurrentRow(row, command);
    emitChanges_ = saved;
    if (scrollToItem && item(row))
        this->scrollToItem(item(row));
}

QList<int> MultipleThumbnailsWidget::GetSelectedImageIDs() const {
    QList<int> ids;
    for (int row = 0; row < count(); ++row) {
        if (item(row)->isSelected())
            ids.append(ImageIdAt(row));
    }
    return ids;
}

void MultipleThumbnailsWidget::SetAllSelected(bool selected) {
    if (!selected) {
        clearSelection();
        return;
    }
    // Through the selection model: the view's single-selection mode binds the user's clicks,
    // not the commands.
    if (count() > 0) {
        selectionModel()->select(
            QItemSelection(model()->index(0, 0), model()->index(count() - 1, 0)),
            QItemSelectionModel::Select);
    }
}

void MultipleThumbnailsWidget::SelectOnlyCurrent() {
    clearSelection();
    if (currentIndex().isValid())
        selectionModel()->select(currentIndex(), QItemSelectionModel::Select);
}

int MultipleThumbnailsWidget::ImageIdAt(int row) const {
    const QListWidgetItem* i = item(row);
    return i ? i->data(kIdRole).toInt() : -1;
}

int MultipleThumbnailsWidget::RowOf(int imageId) const {
    for (int row = 0; row < count(); ++row) {
        if (item(row)->data(kIdRole).toInt() == imageId)
            return row;
    }
    return -1;
}

QString MultipleThumbnailsWidget::NameOf(int imageId) const {
    const QListWidgetItem* i = item(RowOf(imageId));
    return i ? i->data(kNameRole).toString() : QString();
}

void MultipleThumbnailsWidget::GotoNextImage() {
    const int next = currentRow() + 1;
    if (next < count())
        SetCurrentRow(next, QItemSelectionModel::ClearAndSelect, true);
}

void MultipleThumbnailsWidget::OnCurrentItemChanged(QListWidgetItem* current,
                                                    QListWidgetItem* previous) {
    if (!emitChanges_)
        return;
    emit CurrentItemChangedSignal(previous ? previous->data(kIdRole).toInt() : -1,
                                  current ? current->data(kIdRole).toInt() : -1);
}

void MultipleThumbnailsWidget::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    RecomputeItemSize();
}

void MultipleThumbnailsWidget::RecomputeItemSize() {
    // The scroll bar's room is always kept: a box that shrank when the bar appeared (and grew
    // when it went) would make the two chase each other.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int available = height() - 2 * frameWidth() - scrollBar - kItemMargin;
    const int size = std::max(minimumItemSize_, available);
    if (size == itemSize_)
        return;
    itemSize_ = size;
    setIconSize(QSize(size, size));
    setGridSize(QSize(size + kItemMargin, size + kItemMargin));
    if (size > maximumItemSize_) {
        maximumItemSize_ = size;
        emit MaximumItemSizeChanged(size);
    }
}

}  // namespace pigmora
