// The preview scene. Scene coordinates are the current image's pixels (origin at its top
// left); the scene paints everything itself in viewport pixels: the grey surround, a matte
// under transparent images, the rendered image with a drop shadow, the unfiltered half of a
// split view, the image name and, while a render is under way, the progress bar. Rendering is
// progressive and tiled (TileRenderer): the window's redraw clock starts it through RunFilterStep1,
// and the tiles' pixmaps arrive at display size, so nothing is scaled at paint time.
//
// The zoom (display pixels per image pixel) changes only through SetZoom; a zoom, scroll or
// resize marks the layout pending and the next paint aims the tiles at the new view. The
// viewport is that of the scene's first view. Errors are shown in one message box at a time,
// opened by a queued call (never inside a paint); a failure caught while painting or starting
// a step freezes painting until the parameters or the view change. GUI thread only.
#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFont>
#include <QGraphicsScene>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QTimer>
#include <array>

#include "filter/ParameterMap.h"
#include "ui/preview/PreviewErrorException.h"
#include "ui/preview/TileRenderer.h"

namespace pigmora {

class IHostAdapter;

// Which part shows the unfiltered image, in the order of the window's split combo.
enum SPLITMODE : int {
    kSplitNone = 0,
    kSplitTopOriginal = 1,
    kSplitLeftOriginal = 2,
    kSplitBottomOriginal = 3,
    kSplitRightOriginal = 4,
};

class Preview : public QGraphicsScene {
    Q_OBJECT

public:
    Preview(IHostAdapter* host, QObject* parent);
    ~Preview() override;

    // Clamps to 0.01 .. 1 (more only where the image would be under 3 pixels on a side);
    // false when the zoom stays as it was.
    bool SetZoom(double zoom);
    double Zoom() const { return zoom_; }
    // 0 when the image has no name.
    int CaptionHeight() const { return captionHeight_; }
    // For a new current image: scene rect, caption, and the pipeline's data of the old photo
    // released (the next setup reads the new one). Call WaitForRendering first.
    void SetupForCurrentImage();
    // Stops the tiles and serves events until no stage runs.
    bool WaitForRendering();

    bool ShowsOriginal() const { return beforeView_; }
    SPLITMODE SplitMode() const { return splitMode_; }
    bool GeometryReady() const { return geometryReady_; }
    bool InErrorState() const { return errorState_; }
    double Progress() const { return progress_; }
    TileRenderer& Tiles() { return tiles_; }

public slots:
    void GeometryHasChanged();
    void setShowOriginal(bool show);
    void setSplitMode(SPLITMODE mode);
    void RunFilterStep1();
    void RunFilterStep2();
    void abortRendering();
    void updateProgress();
    void allDone();
    void showError(PreviewErrorException error);
    void forwardRerunRequest();

signals:
    void CurrentRectangleChanged(QRectF rect);
    void CurrentZoomChanged(double zoom);
    void forcePipelineRerun();
    void PreviewProcessingDone();

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    bool HasImage() const;
    QWidget* Viewport() const;
    // Opens the error box after the current event (a paint, a step): once, one at a time.
    void ShowErrorLater(const PreviewErrorException& error);
    // A failure of a paint or a step: painting waits for a change.
    void FailedStep(const PreviewErrorException& error);
    // A render step; what it throws is reported, never passed on.
    template <typename F>
    void ReportedStep(F step);
    void DrawImage(QPainter* painter, const QRectF& visible, QWidget* viewport);
    void DrawShadow(QPainter* painter, int x, int y, int w, int h);
    void DrawSplit(QPainter* painter, QPoint position);
    void LoadCorners();

    IHostAdapter* host_;
    double zoom_ = 0.0;
    bool layoutPending_ = true;
    bool beforeView_ = false;
    QElapsedTimer renderClock_;
    TileRenderer tiles_;
    QPoint imageOffset_;
    bool geometryReady_ = false;
    SPLITMODE splitMode_ = kSplitNone;
    bool messageOpen_ = false;
    bool errorState_ = false;
    ParameterMap drawnParameters_;
    double progress_ = 0.0;
    // A render step started and its full-resolution pass has not finished yet.
    bool renderPending_ = false;
    QFont captionFont_;
    int captionWidth_ = 0;
    int captionHeight_ = 0;
    QString caption_;
    bool painting_ = false;
    // Bottom right as loaded, then mirrored horizontally, both ways, vertically.
    std::array<QImage, 4> corners_;
    QTimer progressTimer_;
    QDeadlineTimer nextProgressRepaint_;
};

}  // namespace pigmora
