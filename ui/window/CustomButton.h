// A tool button that also reports double clicks (the zoom tool's double click zooms to 1:1).
#pragma once

#include <QToolButton>

namespace pigmora {

class CustomButton : public QToolButton {
    Q_OBJECT

public:
    using QToolButton::QToolButton;

signals:
    // Before the base handling, so a listener acts ahead of the button's own click logic.
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace pigmora
