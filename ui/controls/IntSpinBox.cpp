#include "ui/controls/IntSpinBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

namespace pigmora {

bool IntLineEdit::IsUndoKey(const QKeyEvent* event) {
    return !event->isAutoRepeat() && (event->modifiers() & Qt::ControlModifier) &&
           (event->key() == Qt::Key_Z || event->key() == Qt::Key_Y);
}

void IntLineEdit::keyPressEvent(QKeyEvent* event) {
    // The line edit claims these keys through the shortcut override, so they arrive here.
    // Sent on (no longer spontaneous), the press passes the shortcut map again and reaches
    // the window's undo and redo shortcuts; without them, the control and its parents.
    if (IsUndoKey(event)) {
        if (QWidget* spin = parentWidget(); spin && spin->parentWidget())
            QCoreApplication::sendEvent(spin->parentWidget(), event);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

IntSpinBox::IntSpinBox(QWidget* parent) : QSpinBox(parent) {
    setLineEdit(new IntLineEdit(this));
}

IntLineEdit* IntSpinBox::LineEdit() const {
    return static_cast<IntLineEdit*>(lineEdit());
}

void IntSpinBox::stepBy(int steps) {
    if ((steps == 1 || steps == -1) && (QApplication::keyboardModifiers() & Qt::ShiftModifier))
        steps *= 10;
    QSpinBox::stepBy(steps);
}

bool IntSpinBox::event(QEvent* event) {
    // Claimed before the shortcut map sees it, so Return commits the typed number (the spin
    // box's own editingFinished) instead of accepting the window around it.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QSpinBox::event(event);
}

void IntSpinBox::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ShiftModifier) {
        if (event->key() == Qt::Key_Up) {
            stepBy(10);
            return;
        }
        if (event->key() == Qt::Key_Down) {
            stepBy(-10);
            return;
        }
    }
    QSpinBox::keyPressEvent(event);
}

void IntSpinBox::keyReleaseEvent(QKeyEvent* event) {
    QSpinBox::keyReleaseEvent(event);
    if (event->isAutoRepeat())
        return;
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            emit editingFinished();
            break;
        default:
            break;
    }
}

void IntSpinBox::mouseReleaseEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        emit editingFinished();
    QSpinBox::mouseReleaseEvent(event);
}

void IntSpinBox::focusOutEvent(QFocusEvent* event) {
    bool ok = false;
    int n = lineEdit()->text().toInt(&ok, 10);
    if (!ok)
        n = 0;
    if (n != value())
        setValue(std::clamp(n, minimum(), maximum()));
    lineEdit()->deselect();
    QSpinBox::focusOutEvent(event);
}

void IntSpinBox::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

}  // namespace pigmora
