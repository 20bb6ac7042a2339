// The navigator: the whole current image small (read through the host adapter's pyramid, so
// always the unfiltered source), centred on grey and never enlarged, with a red box around
// the part the preview shows. A press or drag with the left button reports the point under
// the pointer as fractions (0..1) of the image, for the preview to centre on.
//
// The picture is built by NewImage(), or by the first paint after the widget was made; a
// failed build keeps the previous picture. Reads and paints honour PixelReadGuard, so they
// never run inside another source read for display. Images with alpha show over white;
// grey images in grey; other colour spaces than RGB and grey leave the picture grey.
// GUI thread only.
#pragma once

#include <QFrame>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <memory>

#include "image/Image.h"
#include "image/Rect.h"

namespace pigmora {

class IHostAdapter;

class ThumbnailWidget : public QFrame {
    Q_OBJECT

public:
    explicit ThumbnailWidget(IHostAdapter* hostAdapter);
    ~ThumbnailWidget() override;

    QSize sizeHint() const override;

    // The picture as built (null before the first build), where the scaled source lies in it
    // (inclusive edges), the red box in widget coordinates, and the host image's rectangle at
    // the last build.
    const QImage& DisplayedImage() const;
    QRect ImageArea() const { return imageArea; }
    QRectF VisibleRect() const { return visibleRect; }
    Rect SourceRect() const { return sourceRect; }

public slots:
    // The visible part of the image in image coordinates.
    void setCurrentRectangle(QRectF Footprint);
    void NewImage();

signals:
    void viewRecentered(double RelativeX, double RelativeY);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Builds the picture; the caller holds the read guard.
    void Build();
    void Recentre(QMouseEvent* event);
    void ReportOutOfMemory();

    IHostAdapter* hostAdapter;
    std::shared_ptr<Image<unsigned char>> navigatorImage;
    std::shared_ptr<QImage> navigatorQImage;
    QRectF visibleRect;
    QRect imageArea;
    Rect sourceRect;
    bool imageReady = false;
};

}  // namespace pigmora
