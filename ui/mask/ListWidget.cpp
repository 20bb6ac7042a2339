/*
 * Turns a drag between rows into one MoveLayer signal, pairing the row under the pointer when the
 * drag enters with the row under the drop.
 */
#include "ui/mask/ListWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>

namespace pigmora {

ListWidget::ListWidget(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
}

Qt::DropActions ListWidget::supportedDropActions() const {
    return Qt::MoveAction;
}

void ListWidget::dragEnterEvent(QDragEnterEvent* event) {
    QListWidgetItem* item = itemAt(event->position().toPoint());
    dragStartRow = item ? row(item) : -1;
    event->acceptProposedAction();
}

void ListWidget::dropEvent(QDropEvent* event) {
    QListWidgetItem* item = itemAt(event->position().toPoint());
    const int endRow = item ? row(item) : -1;
    // The layers move, not the rows: the owner rebuilds the rows from the layers.
    event->setDropAction(Qt::IgnoreAction);
    // accept() keeps the ignore action set above. acceptProposedAction() would bring the move
    // back, and after a move the source view deletes the dragged rows.
    event->accept();
    emit MoveLayer(dragStartRow, endRow);
}

}  // namespace pigmora
