// The number field of the int controls. IntSpinBox: Shift steps by 10 (keys and arrow
// buttons), a key release of Up, Down, Page Up or Page Down and a left-button release end the
// edit (editingFinished()), leaving the field with an unreadable text sets the in-range value
// nearest to it (0 for an empty text, clamped), the wheel is left to the panel, and Return
// and Enter end the edit there instead of reaching a window's Return shortcut.
// IntLineEdit: Ctrl+Z and Ctrl+Y are the window's undo and redo, never the field's own.
#pragma once

#include <QLineEdit>
#include <QSpinBox>

namespace pigmora {

class IntLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit IntLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    static bool IsUndoKey(const QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class IntSpinBox : public QSpinBox {
    Q_OBJECT

public:
    // The spin box with an IntLineEdit as its line edit.
    explicit IntSpinBox(QWidget* parent = nullptr);

    void stepBy(int steps) override;
    IntLineEdit* LineEdit() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace pigmora
