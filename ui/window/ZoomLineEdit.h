// The zoom percentage field of the toolbar's zoom box. It shows the preview's zoom ("50.00 %"
// below 1:1, "100 %" from 1:1 on) without signalling, and turns a typed or chosen text into
// NewZoomLevel (the number / 100, limited to 0.01 .. 1.0; a text that is no number repeats
// the zoom last shown, which only newZoomValue changes). Only digits and a few editing keys reach
// the text. Return and Enter apply the typed zoom and go no further, so they never accept the
// window; Ctrl+Z and Ctrl+Y are the window's undo and redo, never the field's own. GUI thread.
#pragma once

#include <QLineEdit>
#include <QSet>
#include <QString>

namespace pigmora {

class ZoomLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit ZoomLineEdit(QWidget* parent = nullptr);

    double Zoom() const { return zoom; }

signals:
    void NewZoomLevel(double zoom);

public slots:
    void textModified();
    void newZoomValue(double newZoom);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    static bool IsUndoOrRedo(const QKeyEvent* event);
    static bool IsReturn(const QKeyEvent* event);

    double zoom = 1.0;
    QSet<ushort> allowedKeys;
    QString lastText;
};

}  // namespace pigmora
