/*
 * Shows image thumbnails in a single scrolling line or a wrapped grid, each item tied to an image
 * id, and lets the user choose by click, arrow key or drag. Items queued in pendingItems are
 * handed out nearest to the current row first, and finished pictures come back through
 * UpdateThumbnail. Key steps and plain clicks go through SetCurrentRow, which signals, scrolls and
 * animates. The scroll bar's own range is opened wide and the real limits live in scrollMinimum
 * and scrollMaximum, so code that sets the bar must clamp or dampen the value itself.
 */
#include "ui/preview/MultipleThumbnailsWidget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

#include "app/BaseGraphicsApplication.h"

namespace pigmora {

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;
const char* const kItemStyle =
    "QListView::item {border: 0px none #000000;selection-color: black;"
    "selection-background-color: black;}";

// A null item gives -1, which stands for "no image" throughout this class.
int IdOf(const QListWidgetItem* item) {
    return item ? item->data(kIdRole).toInt() : -1;
}

// A picture that cannot be loaded gives a null QImage inside a valid pointer; Framed tests for
// both.
std::shared_ptr<QImage> LoadFrame(const char* path) {
    return std::make_shared<QImage>(QString::fromLatin1(path));
}

// The thumbnail over a frame picture scaled to the whole w x h icon (no frame while its
// picture is missing).
QPixmap Framed(const QImage& thumbnail, const QImage* frame, int w, int h) {
    QPixmap pixmap(w, h);
    // A new pixmap has undefined contents, so it is cleared before the frame and the thumbnail are
    // drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (frame && !frame->isNull())
        painter.drawImage(QRect(0, 0, w, h), *frame);
    // Centres the thumbnail without scaling it: in a 200-pixel icon a 160-pixel thumbnail starts
    // at 20, and a 240-pixel one starts at -20 and loses both edges.
    painter.drawImage(QPoint((w - thumbnail.width()) / 2, (h - thumbnail.height()) / 2), thumbnail);
    return pixmap;
}

}  // namespace

// itemSize is the edge of the square icon pixmaps. It starts at twice the minimum or more, and
// GrowItemSize raises it when the strip needs larger icons.
MultipleThumbnailsWidget::MultipleThumbnailsWidget(QWidget* parent, int minimumItemSize,
                                                   float spacingFactor, Qt::Orientation orientation,
                                                   bool showNames, float aspectRatio)
    : QListWidget(parent),
      itemSize(std::max(orientation == Qt::Horizontal ? height() : width(), 2 * minimumItemSize)),
      spacingFactor(spacingFactor),
      orientation(orientation),
      showNames(showNames),
      aspectRatio(aspectRatio) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // Icon mode first: it sets its own wrapping and movement.
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    if (orientation == Qt::Horizontal) {
        // Without wrapping all items share one line and the strip scrolls sideways; with wrapping
        // it scrolls down. scrollBar is the bar that moves, and the rest of the class uses only
        // that one.
        setWrapping(false);
        scrollBar = horizontalScrollBar();
    } else {
        setWrapping(true);
        scrollBar = verticalScrollBar();
    }
    connect(scrollBar, &QScrollBar::rangeChanged, this, &MultipleThumbnailsWidget::OnRangeChanged);
    // The first range is taken over by hand because no signal announces it. scrollAnimation does
    // not exist yet, which is why OnRangeChanged tests it for null.
    OnRangeChanged(scrollBar->minimum(), scrollBar->maximum());

    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The bars are only hidden: their values still place the contents, and dragging and animation
    // work through them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setSelectionBehavior(QAbstractItemView::SelectItems);

    clockTimer.start();
    clock = [this] { return clockTimer.elapsed(); };
    // Held without a Qt parent, so the shared pointer alone decides its lifetime and the
    // destructor can end it before the scroll bar goes.
    scrollAnimation = std::make_shared<QPropertyAnimation>(scrollBar, "value");
    connect(scrollAnimation.get(), &QPropertyAnimation::finished, this,
            &MultipleThumbnailsWidget::OnScrollAnimationFinished);

    baseNormal = LoadFrame(":/icons/BatchThumbnailBase_Normal.png");
    baseSelected = LoadFrame(":/icons/BatchThumbnailBase_Selected.png");

    AppendStyleSheet(QString());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth for the height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

MultipleThumbnailsWidget::~MultipleThumbnailsWidget() {
    // The animation drives the scroll bar, which the list view destroys after this body, and
    // the list view's own teardown may still change the bar's range.
    disconnect(scrollBar, nullptr, this, nullptr);
    scrollAnimation->stop();
    scrollAnimation.reset();
    dragSamples.clear();
    pendingItems.clear();
}

// The replacement must count milliseconds as clockTimer does, since Coast compares its differences
// with millisecond limits.
void MultipleThumbnailsWidget::SetClock(Clock c) {
    clock = std::move(c);
}

// Modes 1 and 5 allow one selected item. Mode 5 also scrolls item by item, and other methods test
// for it to keep the current item centred.
void MultipleThumbnailsWidget::SetMode(int m) {
    mode = m;
    setSelectionMode(m == 1 || m == 5 ? QAbstractItemView::SingleSelection
                                      : QAbstractItemView::ExtendedSelection);
    const auto scrollMode =
        m == 5 ? QAbstractItemView::ScrollPerItem : QAbstractItemView::ScrollPerPixel;
    setHorizontalScrollMode(scrollMode);
    setVerticalScrollMode(scrollMode);
}

// Starts from kItemStyle each time, so a second call replaces the earlier addition instead of
// adding to it.
void MultipleThumbnailsWidget::AppendStyleSheet(const QString& styleSheet) {
    setStyleSheet(QString::fromLatin1(kItemStyle) + styleSheet);
}

QIcon MultipleThumbnailsWidget::RenderIcon(const KVImageBuffer& thumbnail) const {
    // Straight R, G, B, A bytes or R, G, B bytes; any other layout would be read wrongly or
    // past its rows.
    QImage::Format format = QImage::Format_Invalid;
    if (thumbnail.bytesPerChannel == 1 && thumbnail.channels == 4)
        format = QImage::Format_RGBA8888;
    else if (thumbnail.bytesPerChannel == 1 && thumbnail.channels == 3)
        format = QImage::Format_RGB888;
    if (format == QImage::Format_Invalid || !thumbnail.data || thumbnail.rect.IsEmpty())
        return QIcon();
    try {
        // Wraps the caller's pixels without copying. Framed paints them into a pixmap before this
        // method returns, so the buffer has to live only for the call.
        const QImage view(thumbnail.data, thumbnail.rect.Width(), thumbnail.rect.Height(),
                          thumbnail.rowBytes, format);
        QIcon icon(Framed(view, baseNormal.get(), itemSize, itemSize));
        // The selected state gets its own pixmap with the other frame, so the view switches frames
        // without a new rendering.
        icon.addPixmap(Framed(view, baseSelected.get(), itemSize, itemSize), QIcon::Selected,
                       QIcon::Off);
        return icon;
    } catch (const std::bad_alloc&) {
        // Running out of memory is shown to the user; the handler below swallows other exceptions.
        // Both end in an empty icon.
        QMessageBox::critical(
            QApplication::focusWidget(), BaseGraphicsApplication::ProductName(),
            tr("The filter ran out of available memory while rendering the preview image."),
            QMessageBox::Ok);
    } catch (...) {
    }
    return QIcon();
}

void MultipleThumbnailsWidget::AddThumbnail(int imageId, const KVImageBuffer& thumbnail,
                                            const QString& name, const QString& toolTip) {
    auto* item = new QListWidgetItem;
    item->setData(kIdRole, imageId);
    item->setData(kNameRole, name);
    item->setToolTip(toolTip.isEmpty() ? name : toolTip);
    if (showNames)
        item->setText(name);
    item->setIcon(RenderIcon(thumbnail));
    // The list owns the item from here on. pendingItems keeps only a bare pointer, so an item must
    // leave that queue before it is deleted, as filesRemoved does.
    addItem(item);
    pendingItems.append(item);
}

void MultipleThumbnailsWidget::UpdateThumbnail(int imageId, const Image<unsigned char>& thumbnail,
                                               bool refreshSizes) {
    // RowOf gives -1 for an unknown id, and item(-1) is null, so an update for an image already
    // removed does nothing.
    QListWidgetItem* item = this->item(RowOf(imageId));
    if (!item)
        return;
    item->setIcon(RenderIcon(thumbnail.buffer));
    if (refreshSizes)
        ApplyItemSizes(width(), height());
}

// An item already waiting is not queued twice, and an unknown id is ignored.
void MultipleThumbnailsWidget::QueueThumbnail(int imageId) {
    QListWidgetItem* item = this->item(RowOf(imageId));
    if (item && !pendingItems.contains(item))
        pendingItems.append(item);
}

void MultipleThumbnailsWidget::QueueAllThumbnails() {
    // Emptied first, so items that were already waiting do not appear twice.
    pendingItems.clear();
    for (int row = 0; row < count(); ++row)
        pendingItems.append(item(row));
}

// Removes and returns the waiting image closest to the current row, or -1 when none waits. With
// current row 5 and waiting rows 2, 7 and 6 the distances are 3, 2 and 1, so row 6 goes first. On
// a tie the one queued earlier wins.
int MultipleThumbnailsWidget::TakeNearestPendingImage() {
    if (pendingItems.isEmpty())
        return -1;
    const int current = currentRow();
    qsizetype nearest = 0;
    for (qsizetype i = 1; i < pendingItems.size(); ++i) {
        if (std::abs(row(pendingItems[i]) - current) <
            std::abs(row(pendingItems[nearest]) - current))
            nearest = i;
    }
    return IdOf(pendingItems.takeAt(nearest));
}

// A snapshot in queue order; the queue itself stays as it is.
QList<int> MultipleThumbnailsWidget::PendingImages() const {
    QList<int> ids;
    for (const QListWidgetItem* item : pendingItems)
        ids.append(IdOf(item));
    return ids;
}

// Makes a row current, selects it as the flags say and brings it into view. A row outside the list
// is ignored, so callers may pass the result of their arithmetic.
void MultipleThumbnailsWidget::SetCurrentRow(int row, QItemSelectionModel::SelectionFlags flags,
                                             bool emitSignal, bool animate, bool force) {
    if (row < 0 || row >= count())
        return;
    // Read before setCurrentRow and scrollToItem, which can both move the bar; the animation must
    // start where the user last saw the strip.
    const int oldValue = scrollBar->value();
    // With force the signal goes out even if the row is already current. Without a previous item
    // none is sent, so the first row to become current is silent.
    if (row != currentRow() || force) {
        const QListWidgetItem* previous = currentItem();
        setCurrentRow(row, flags);
        if (emitSignal && previous)
            emit CurrentItemChangedSignal(IdOf(previous), IdOf(item(row)));
    }
    if (QListWidgetItem* current = currentItem()) {
        ScrollHint hint = EnsureVisible;
        if (mode == 5) {
            hint = PositionAtCenter;
        } else {
            // The distance from the item to the nearer edge of the strip, negative when it sticks
            // out. In a strip 800 wide, an item from 690 to 789 has distance 10 and is centred,
            // which uncovers its neighbours. NoUpdate, as used on a resize, only keeps the item
            // visible.
            const QRect r = visualItemRect(current);
            const int distance = orientation == Qt::Horizontal
                                     ? std::min(r.left(), (width() - 1) - r.right())
                                     : std::min(r.top(), (height() - 1) - r.bottom());
            if (distance <= 50 && flags != QItemSelectionModel::NoUpdate)
                hint = PositionAtCenter;
        }
        scrollToItem(current, hint);
    }
    // scrollToItem has already moved the bar, so its value is the goal. It is clamped here because
    // the bar's own range no longer limits it. AnimateScroll then puts the bar back to oldValue
    // and runs to the goal.
    const int target = std::clamp(scrollBar->value(), scrollMinimum, scrollMaximum);
    if (!isVisible() || !animate || target == oldValue) {
        scrollBar->setValue(target);
        return;
    }
    AnimateScroll(oldValue, target, animationDuration, QEasingCurve::OutCubic);
}

// Stops a running animation before changing it, and sets the bar to the start value so the first
// frame does not jump.
void MultipleThumbnailsWidget::AnimateScroll(int from, int to, int duration,
                                             QEasingCurve::Type easing) {
    scrollAnimation->stop();
    scrollBar->setValue(from);
    scrollAnimation->setStartValue(from);
    scrollAnimation->setEndValue(to);
    scrollAnimation->setDuration(duration);
    scrollAnimation->setEasingCurve(easing);
    scrollAnimation->start();
}

// The ids come in the order selectedItems gives, which need not be the row order.
QList<int> MultipleThumbnailsWidget::GetSelectedImageIDs() const {
    QList<int> ids;
    for (const QListWidgetItem* item : selectedItems())
        ids.append(IdOf(item));
    return ids;
}

void MultipleThumbnailsWidget::SetAllSelected(bool selected) {
    // Through the selection model: the view's single-selection rule binds the user's own
    // clicks, not the window's commands.
    if (count() > 0) {
        selectionModel()->select(
            QItemSelection(model()->index(0, 0), model()->index(count() - 1, 0)),
            selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    }
    // Sent by hand, so listeners hear of the command even when the list is empty or the selection
    // was already as asked.
    emit itemSelectionChanged();
}

// Clearing the selection leaves the current index in place, so it can be selected again. Listeners
// are told of the empty selection first and then of the final one; without a current item it stays
// empty.
void MultipleThumbnailsWidget::SelectOnlyCurrent() {
    clearSelection();
    emit itemSelectionChanged();
    if (currentIndex().isValid())
        selectionModel()->select(currentIndex(), QItemSelectionModel::Select);
    emit itemSelectionChanged();
}

int MultipleThumbnailsWidget::heightForWidth(int w) const {
    // A ratio of practically 0 means no fixed proportion: -1 is also what a plain QWidget answers,
    // and it avoids dividing by 0. Otherwise the ratio is length over thickness: at ratio 4 a
    // horizontal strip 800 wide is 200 high, and a vertical one 200 wide is 800 high.
    if (std::fabs(aspectRatio) <= 1e-7f)
        return -1;
    const double h =
        orientation == Qt::Horizontal ? w / double(aspectRatio) : w * double(aspectRatio);
    return int(std::floor(h + 0.5));
}

int MultipleThumbnailsWidget::ImageIdAt(int row) const {
    return IdOf(item(row));
}

// Searches from the first row and returns the first match. The -1 for an unknown id can go
// straight to item(), which answers it with null.
int MultipleThumbnailsWidget::RowOf(int imageId) const {
    for (int row = 0; row < count(); ++row) {
        if (IdOf(item(row)) == imageId)
            return row;
    }
    return -1;
}

// Reads the name from its own role, so it is found even when showNames is off and the item has no
// text.
QString MultipleThumbnailsWidget::NameOf(int imageId) const {
    const QListWidgetItem* i = item(RowOf(imageId));
    return i ? i->data(kNameRole).toString() : QString();
}

void MultipleThumbnailsWidget::filesRemoved(QList<int> imageIds) {
    int firstRemoved = -1;
    // The row advances only past items that stay: after a removal the next item has moved up into
    // the same row.
    for (int row = 0; row < count();) {
        QListWidgetItem* item = this->item(row);
        if (!imageIds.contains(IdOf(item))) {
            ++row;
            continue;
        }
        if (firstRemoved < 0)
            firstRemoved = row;
        // The bare pointer leaves the queue before the item is deleted. takeItem gives up the
        // list's ownership, so the delete is needed.
        pendingItems.removeAll(item);
        delete takeItem(row);
    }
    // A list that names no item of the strip leaves the current image alone: moving to row 0
    // would switch the user's image when nothing went away (the window hears of one removal
    // both from the host and from its own thumbnail rendering).
    if (firstRemoved < 0)
        return;
    // With no images left there is no row to go to, so the window is told with a pair of zeros.
    if (count() == 0) {
        emit CurrentItemChangedSignal(0, 0);
        return;
    }
    // Goes to the row before the first one removed: after removing rows 3 and 5 that is row 2, and
    // after removing row 0 it is the new row 0. force is needed because Qt may already have made
    // that row current while items were taken out, and then no signal would follow.
    SetCurrentRow(firstRemoved == 0 ? 0 : firstRemoved - 1, QItemSelectionModel::ClearAndSelect,
                  true, true, true);
}

void MultipleThumbnailsWidget::MoveBy(int rows) {
    const int current = currentRow();
    // Stops at both ends, where the row equals the current one and nothing is signalled. In an
    // empty list a step back yields row 0, which SetCurrentRow rejects.
    const int row = rows > 0 ? std::min(count() - 1, current + rows) : std::max(0, current + rows);
    if (row != current)
        SetCurrentRow(row, QItemSelectionModel::ClearAndSelect, true, true, false);
}

void MultipleThumbnailsWidget::GotoNextImage() {
    MoveBy(1);
}

void MultipleThumbnailsWidget::GotoPreviousImage() {
    MoveBy(-1);
}

int MultipleThumbnailsWidget::GridAlong() const {
    return orientation == Qt::Horizontal ? gridSize().width() : gridSize().height();
}

// Takes the range the list view has computed as the real limits, then opens the bar's range so
// that it accepts values beyond them, as dragging past an end and centring the end items need.
void MultipleThumbnailsWidget::OnRangeChanged(int minRange, int maxRange) {
    // The strip's own widening below.
    if (minRange == INT_MIN)
        return;
    centringMargin = 0;
    // The margin lets the first and last items reach the middle. With a view of 800, cells of 200
    // and a range of 0 to 1000, the margin is 300 and the limits become -300 and 1300.
    if (mode == 5) {
        centringMargin = orientation == Qt::Horizontal ? (width() - gridSize().width()) / 2
                                                       : (height() - gridSize().height()) / 2;
    }
    if (scrollAnimation && scrollAnimation->state() == QAbstractAnimation::Running) {
        // An animation aimed at the old range is cut short and its end value taken at once; the
        // code below then fits that to the new limits.
        const QVariant end = scrollAnimation->endValue();
        scrollAnimation->stop();
        scrollBar->setValue(end.toInt());
    }
    scrollMinimum = minRange - centringMargin;
    scrollMaximum = maxRange + centringMargin;
    // This raises rangeChanged again, and the INT_MIN test at the top ends that second call.
    // Without it the widened range would be taken for the real limits.
    scrollBar->setRange(INT_MIN, INT_MAX);
    if (mode == 5) {
        if (QListWidgetItem* current = currentItem())
            scrollToItem(current, PositionAtCenter);
    } else {
        scrollBar->setValue(std::clamp(scrollBar->value(), scrollMinimum, scrollMaximum));
    }
}

void MultipleThumbnailsWidget::OnScrollAnimationFinished() {}

int MultipleThumbnailsWidget::PositionAlong(const QPoint& p) const {
    return orientation == Qt::Horizontal ? p.x() : p.y();
}

// Beyond a limit only a third of the way counts, so the strip seems to pull back: with
// scrollMaximum 1000, a value of 1090 gives 1030. Values within the limits pass unchanged.
int MultipleThumbnailsWidget::WithResistance(int value) const {
    if (value < scrollMinimum)
        return scrollMinimum + (value - scrollMinimum) / 3;
    if (value > scrollMaximum)
        return scrollMaximum + (value - scrollMaximum) / 3;
    return value;
}

void MultipleThumbnailsWidget::mousePressEvent(QMouseEvent* event) {
    // Not passed on: a press alone selects nothing; the release decides.
    const QPoint position = event->position().toPoint();
    pressed = true;
    dragging = false;
    pressPosition = position;
    // The drag is always measured from this value and the press position, so rounding does not add
    // up over many moves.
    pressScrollValue = scrollBar->value();
    // A press catches a strip that is still coasting and holds it where it is.
    scrollAnimation->stop();
    pressTime = clock();
    // Sample times count from the press, so the first one is 0.
    dragSamples = {{PositionAlong(position), 0}};
}

void MultipleThumbnailsWidget::mouseMoveEvent(QMouseEvent* event) {
    // Only between a press and its release (moves without a button follow no press).
    if (!pressed)
        return;
    const QPoint position = event->position().toPoint();
    const int d = PositionAlong(position) - PositionAlong(pressPosition);
    // Up to 10 pixels of movement still count as a click. Once a drag has begun, coming back near
    // the press point does not end it.
    if (!dragging && std::abs(d) <= 10)
        return;
    dragging = true;
    dragSamples.append({PositionAlong(position), clock() - pressTime});
    // The contents follow the pointer: moving it 40 pixels right lowers the scroll value by 40.
    scrollBar->setValue(WithResistance(pressScrollValue - d));
}

void MultipleThumbnailsWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed)
        return;
    if (dragging && dragSamples.size() >= 2)
        Coast(clock() - pressTime);
    else
        Click(event->position().toPoint(), event->modifiers());
    dragging = false;
    pressed = false;
}

// Lets the strip run on after a drag, using a speed in pixels per millisecond taken from the
// samples. A strip released beyond a limit is brought back even at speed 0, since the final
// position is clamped.
void MultipleThumbnailsWidget::Coast(qint64 releaseTime) {
    const auto& last = dragSamples.last();
    double velocity = 0.0;
    // If the pointer rested for more than 100 ms before the release, the speed stays 0 and nothing
    // is thrown.
    if (releaseTime - last.second <= 100) {
        const auto& previous = dragSamples[dragSamples.size() - 2];
        // Two samples less than 50 ms apart give a jumpy speed, so it is then averaged from the
        // start of the drag. The dt test keeps samples with equal times from dividing by 0.
        const auto& reference = last.second - previous.second < 50 ? dragSamples.first() : previous;
        const qint64 dt = last.second - reference.second;
        if (dt > 0)
            velocity = double(last.first - reference.first) / double(dt);
    }
    const int current = scrollBar->value();
    // The throw is a quarter of the duration times the speed: at a duration of 400 ms and 2 pixels
    // per ms it is 200 pixels. It is subtracted because the scroll value runs against the pointer.
    const int target =
        WithResistance(current - int(std::floor(animationDuration * 0.25 * velocity + 0.5)));
    if (mode == 5) {
        // Snaps to the cell nearest the target. With scrollMinimum -300 and cells of 200, a target
        // of 130 gives (430 + 100) / 200 = 2, and row 2 is centred at 100. The lower bound of 1
        // covers a grid size that is not set yet.
        const int g = std::max(1, GridAlong());
        const int row = std::clamp((target - scrollMinimum + g / 2) / g, 0, count() - 1);
        SetCurrentRow(row, QItemSelectionModel::ClearAndSelect, true, true, false);
        return;
    }
    const auto inRange = [this](int v) { return v >= scrollMinimum && v <= scrollMaximum; };
    // A strip already pulled past an end returns in half the time. One thrown beyond an end stops
    // at the limit, with OutBack making it overshoot a little and settle.
    const double k = inRange(current) ? 1.0 : 0.5;
    AnimateScroll(current, std::clamp(target, scrollMinimum, scrollMaximum),
                  int(std::floor(animationDuration * k + 0.5)),
                  inRange(target) ? QEasingCurve::OutCubic : QEasingCurve::OutBack);
}

void MultipleThumbnailsWidget::SelectOnly(const QItemSelection& selection) {
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    emit itemSelectionChanged();
}

// Applies a press and release without a drag. Shift and Ctrl change only the selection; a plain
// click also changes the current image. Empty space and other modifiers do nothing.
void MultipleThumbnailsWidget::Click(const QPoint& position, Qt::KeyboardModifiers modifiers) {
    QListWidgetItem* clicked = itemAt(position);
    if (!clicked)
        return;
    const int clickedRow = row(clicked);
    const int current = currentRow();
    if (modifiers & Qt::ShiftModifier) {
        // The range runs between the current row and the clicked one, and the current row stays
        // the anchor: with current row 2, Shift on row 5 selects 2 to 5, and then Shift on row 0
        // selects 0 to 2. Without a current row only the clicked item is taken.
        const int from = current < 0 ? clickedRow : std::min(clickedRow, current);
        const int to = current < 0 ? clickedRow : std::max(clickedRow, current);
        SelectOnly(QItemSelection(model()->index(from, 0), model()->index(to, 0)));
    } else if (modifiers & Qt::ControlModifier) {
        // Ctrl cannot deselect the current image.
        if (clickedRow == current)
            return;
        selectionModel()->select(model()->index(clickedRow, 0), QItemSelectionModel::Toggle);
        emit itemSelectionChanged();
    } else if (modifiers == Qt::NoModifier) {
        // Nothing to do when the item is already current and the only one selected. In a larger
        // selection the click goes on with force and reduces the selection to this item.
        if (selectedItems().size() == 1 && clickedRow == current)
            return;
        SetCurrentRow(clickedRow, QItemSelectionModel::ClearAndSelect, true, true, true);
    }
}

void MultipleThumbnailsWidget::keyPressEvent(QKeyEvent* event) {
    // A held key steps only once; its repeats are ignored here and Qt offers them to the parent
    // widget.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            event->accept();
            MoveBy(-1);
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            event->accept();
            MoveBy(1);
            return;
        default:
            event->ignore();
    }
}

// Fits the icon and the grid cell to the strip's thickness and returns the icon edge, or 0 for an
// empty size, which keeps resizeEvent from growing anything.
int MultipleThumbnailsWidget::ApplyItemSizes(int w, int h) {
    if (w <= 0 || h <= 0)
        return 0;
    const bool horizontal = orientation == Qt::Horizontal;
    const int d = horizontal ? h - 2 : w;
    int edge = d, gridHeight = d;
    if (showNames) {
        // The height kept for names: twice the font height of the first item, or 25 while the list
        // is empty.
        int textHeight = 25;
        if (count() > 0) {
            const QVariant font = item(0)->data(Qt::FontRole);
            textHeight =
                2 * QFontMetrics(font.canConvert<QFont>() ? font.value<QFont>() : QFont()).height();
        }
        // In a horizontal strip the text takes its room from the icon, as the height is fixed:
        // with h 202 and 40 for the text, the cell is 200 high and the icon 160. A vertical strip
        // keeps the full icon and makes the cell taller.
        if (horizontal)
            edge = d - textHeight;
        else
            gridHeight = d + textHeight;
    }
    const int along = horizontal ? edge : gridHeight;
    // Spacing is part of the cell width, as the view's own spacing is 0: an edge of 160 with a
    // factor of 0.1 gives 176.
    const int gridWidth = int(std::floor(along * (1.0 + double(spacingFactor)) + 0.5));
    setIconSize(QSize(edge, edge));
    setGridSize(QSize(gridWidth, gridHeight));
    return edge;
}

// Raises the icon size with a fifth to spare, so that a slow resize does not redo it at each step:
// an edge of 200 sets 240, and the next growth comes only above 240.
void MultipleThumbnailsWidget::GrowItemSize(int iconEdge) {
    const int old = itemSize;
    itemSize = int(std::floor(iconEdge * 1.2 + 0.5));
    const QSize oldSize(old, old), newSize(itemSize, itemSize);
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* item = this->item(row);
        const QIcon icon = item->icon();
        if (icon.isNull())
            continue;
        // The old pixmaps are stretched so the strip stays filled at the new size. Both states are
        // carried over, or the selected frame would be lost. The signal then tells the owner which
        // size icons now have.
        QIcon grown(icon.pixmap(oldSize, QIcon::Normal, QIcon::Off)
                        .scaled(newSize, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        grown.addPixmap(icon.pixmap(oldSize, QIcon::Selected, QIcon::Off)
                            .scaled(newSize, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                        QIcon::Selected, QIcon::Off);
        item->setIcon(grown);
    }
    emit MaximumItemSizeChanged(itemSize);
}

void MultipleThumbnailsWidget::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    // The event comes from the viewport (the scroll area passes its resizes on), inside the
    // frame; the sizes follow the whole strip, as UpdateThumbnail's do.
    const int edge = ApplyItemSizes(width(), height());
    // Growth happens only upward; a smaller strip keeps the larger pixmaps, which the view draws
    // at the reduced icon size.
    if (itemSize < edge)
        GrowItemSize(edge);
    // Keeps the current item in view.
    if (currentRow() >= 0)
        SetCurrentRow(currentRow(), QItemSelectionModel::NoUpdate, false, false, false);
}

}  // namespace pigmora
