// A tool button of the mask panel: text under an optional icon shown at the picture's own
// size, at most 80 pixels wide; it reports the pointer entering and leaving it so that the
// preview can show the brush meanwhile. GUI thread only.
#pragma once

#include <QToolButton>

namespace pigmora {

class InPreviewButtonControl : public QToolButton {
    Q_OBJECT

public:
    InPreviewButtonControl(const QString& text, const QString& iconPath, const QString& toolTip);

signals:
    void mouseOnButton(bool on);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace pigmora
