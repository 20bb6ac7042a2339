#include "ui/window/ZoomLineEdit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace pigmora {

namespace {
ushort Low16(int key) {
    return ushort(key & 0xffff);
}
}  // namespace

ZoomLineEdit::ZoomLineEdit(QWidget* parent) : QLineEdit(parent) {
    for (int key : {int(Qt::Key_Backspace), int(Qt::Key_Left), int(Qt::Key_Right), int(Qt::Key_Up),
                    int(Qt::Key_Delete), int(Qt::Key_Down), int(Qt::Key_Period), int(Qt::Key_Enter),
                    int(Qt::Key_Return), int(Qt::Key_Escape)})
        allowedKeys.insert(Low16(key));
}

void ZoomLineEdit::textModified() {
    const QString current = text();
    if (current == lastText)
        return;
    lastText = current;
    QString number = current;
    number.replace('%', ' ');
    bool ok = false;
    const double percent = number.trimmed().toDouble(&ok);
    // A pasted "nan" reads as a number but is no zoom.
    ok = ok && std::isfinite(percent);
    // The shown zoom stays what the preview last reported: the preview may not take the
    // request (a tiny image keeps its larger zoom), and a later text that is no number must
    // bring back what is shown, not what was asked for.
    emit NewZoomLevel(ok ? std::clamp(percent / 100.0, 0.01, 1.0) : zoom);
}

void ZoomLineEdit::newZoomValue(double newZoom) {
    const QSignalBlocker blocker(this);
    zoom = newZoom;
    // From 1:1 on the whole percent, cut off rather than rounded.
    const QString shown = newZoom < 1.0 ? QStringLiteral("%1 %").arg(newZoom * 100.0, 0, 'f', 2)
                                        : QStringLiteral("%1 %").arg(qint64(newZoom * 100.0));
    setText(shown);
    lastText = shown;
}

bool ZoomLineEdit::IsUndoOrRedo(const QKeyEvent* event) {
    return (event->key() == Qt::Key_Z || event->key() == Qt::Key_Y) &&
           event->modifiers().testFlag(Qt::ControlModifier);
}

bool ZoomLineEdit::IsReturn(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool ZoomLineEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The window's undo and redo shortcuts take these keys, not the field's text undo.
        if (IsUndoOrRedo(key)) {
            key->ignore();
            return false;
        }
        // Return applies the zoom here instead of triggering the window's OK shortcut.
        if (IsReturn(key)) {
            key->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void ZoomLineEdit::keyPressEvent(QKeyEvent* event) {
    if (IsUndoOrRedo(event) && !event->isAutoRepeat()) {
        QWidget* holder = parentWidget() ? parentWidget()->parentWidget() : nullptr;
        if (holder) {
            QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                           event->isAutoRepeat(), ushort(event->count()));
            QCoreApplication::sendEvent(holder, &copy);
        }
        event->accept();
        return;
    }
    if (IsReturn(event)) {
        textModified();
        event->accept();
        return;
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && !typed.at(0).isDigit() && !allowedKeys.contains(Low16(event->key()))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ZoomLineEdit::focusOutEvent(QFocusEvent* event) {
    textModified();
    QLineEdit::focusOutEvent(event);
}

}  // namespace pigmora
