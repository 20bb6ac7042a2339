// The navigator: the current image small, with a red box over the part the preview view
// shows. Dragging the box (or clicking beside it) moves it and reports the new centre in image
// coordinates through viewRecentered. GUI thread only.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

namespace pigmora {

class IHostAdapter;

class ThumbnailWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 150;

    explicit ThumbnailWidget(IHostAdapter* host, QWidget* parent = nullptr);
    ~ThumbnailWidget() override;

    QSize sizeHint() const override;
    QRectF CurrentRectangle() const { return current_; }
    // The image as drawn (null without an image) and where, in widget coordinates.
    const QImage& DisplayedImage() const { return image_; }
    QRectF ImageArea() const;

public slots:
    // Reads the host adapter's current image again.
    void NewImage();
    // The visible part in image coordinates.
    void setCurrentRectangle(QRectF rect);

signals:
    void viewRecentered(double x, double y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void RecentreAt(const QPointF& widgetPoint);

    IHostAdapter* host_;
    QImage image_;
    QRectF imageRect_;  // the whole image in image coordinates
    QRectF current_;
    bool dragging_ = false;
    QPointF dragOffset_;
};

}  // namespace pigmora
