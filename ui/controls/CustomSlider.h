// The horizontal slider of the slider controls: its label drawn over it (the size hint is 15
// pixels taller for it), a zero line on ranges -n..n, a left press that jumps straight to the
// value under the cursor and keeps dragging from there, a catch to exactly 0 within 5 pixels
// of the groove's centre, a double click to 0 (clamped to the range) and no wheel, so the
// wheel scrolls the panel. AddUndoStep() at each release of the left button.
#pragma once

#include <QSlider>

namespace pigmora {

class CustomSlider : public QSlider {
    Q_OBJECT

public:
    explicit CustomSlider(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return text_; }
    QSize sizeHint() const override;

signals:
    void AddUndoStep();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool IsSymmetric() const { return minimum() == -maximum(); }
    QString text_;
};

}  // namespace pigmora
