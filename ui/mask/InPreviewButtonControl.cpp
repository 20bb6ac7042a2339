/*
 * Sets up a compact tool button from a text, an optional picture and a tool tip, and signals when
 * the pointer enters or leaves it.
 */
#include "ui/mask/InPreviewButtonControl.h"

#include <QPixmap>

namespace pigmora {

InPreviewButtonControl::InPreviewButtonControl(const QString& text, const QString& iconPath,
                                               const QString& toolTip) {
    setText(text);
    setToolTip(toolTip);
    if (!iconPath.isEmpty()) {
        const QPixmap picture(iconPath);
        setIcon(QIcon(picture));
        // A picture that failed to load has size 0 x 0, which must not become the icon size; the
        // style's default stays.
        if (!picture.isNull())
            setIconSize(picture.size());
    }
    // A picture without a text would keep an empty text line below it.
    setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    setMaximumWidth(80);
    setMouseTracking(true);
}

void InPreviewButtonControl::enterEvent(QEnterEvent* event) {
    emit mouseOnButton(true);
    QToolButton::enterEvent(event);
}

void InPreviewButtonControl::leaveEvent(QEvent* event) {
    emit mouseOnButton(false);
    QToolButton::leaveEvent(event);
}

}  // namespace pigmora
