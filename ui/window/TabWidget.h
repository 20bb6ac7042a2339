// The scrollable page of a control tab. The wheel is left to the parent: scrolling over the
// controls must not both move the page and turn a slider under the pointer.
#pragma once

#include <QScrollArea>

namespace pigmora {

class TabWidget : public QScrollArea {
    Q_OBJECT

public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace pigmora
