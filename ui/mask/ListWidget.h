// The mask layer list: rows are dragged onto each other to reorder layers. The list never
// moves a row itself; it reports the row a drag started on and the row it was dropped on
// (-1 over empty space) and leaves the layers to its owner. GUI thread only.
#pragma once

#include <QListWidget>

namespace pigmora {

class ListWidget : public QListWidget {
    Q_OBJECT

public:
    explicit ListWidget(QWidget* parent = nullptr);

    int dragStartRow = -1;

signals:
    void MoveLayer(int startRow, int endRow);

protected:
    Qt::DropActions supportedDropActions() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace pigmora
