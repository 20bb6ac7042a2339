// The dials of RotationControl. RotationCanvas: a full circle about the widget's centre;
// InclinationCanvas: a quarter circle pivoting in the lower left corner. Angles count
// counter-clockwise from the direction pointing right, in whole degrees truncated from the
// cursor's direction about the pivot (0..360: right of the pivot gives 360). From a left
// press to the next release anywhere in the application every mouse move goes to the dial.
#pragma once

#include <QPoint>
#include <QWidget>

namespace pigmora {

class RotationCanvas : public QWidget {
    Q_OBJECT

public:
    explicit RotationCanvas(QWidget* parent = nullptr) : QWidget(parent) {}

    int Angle() const { return angle_; }
    void SetAngle(int angle);

    // The pivot in the canvas's own coordinates.
    virtual QPoint Pivot() const;

signals:
    void newRotation(int angle);
    void sendUndoStep();

protected:
    // The angle from the global cursor position; nothing when the cursor is on the pivot.
    virtual void UpdateAngleFromCursor(const QPoint& global);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The pen and antialiasing both dials draw with.
    void BeginPainting(class QPainter& painter) const;
    static void DrawKnob(QPainter& painter, const QPointF& at);

    int angle_ = 0;

private:
    bool tracking_ = false;
};

class InclinationCanvas : public RotationCanvas {
    Q_OBJECT

public:
    explicit InclinationCanvas(QWidget* parent = nullptr) : RotationCanvas(parent) {}

    QPoint Pivot() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pigmora
