// The preview scene. Scene coordinates are the current image's pixel coordinates (origin at
// the image's top left), so the view's transform alone sets the zoom. The scene shows the
// host adapter's current image, reduced for display, and over it the filtered preview: a
// render of the whole image fitted into at most 512 pixels on its longer side, made with a
// filter instance of its own so that the window's pipelines and caches are left alone.
//
// RunFilterStep1 shows the unfiltered image; RunFilterStep2 renders, processing events while
// it waits; abortRendering stops a running render (the slot may arrive from inside that wait).
// A step that arrives while a render runs aborts it and renders again with the newest
// parameters. Every render that was not aborted is followed by PreviewProcessingDone().
// Splits 1 and 3 show the filtered picture right of the middle, 2 and 4 below it. GUI thread
// only.
#pragma once

#include <QGraphicsScene>
#include <QImage>
#include <QRectF>
#include <memory>

#include "image/KVResult.h"

namespace pigmora {

class IHostAdapter;
class Filter;
class PreviewAbort;

// The split layouts in the order of the window's split combo.
enum SPLITMODE : int {
    kSplitNone = 0,
    kSplitVertical = 1,
    kSplitHorizontal = 2,
    kSplitSideBySide = 3,
    kSplitAboveBelow = 4,
};

class Preview : public QGraphicsScene {
    Q_OBJECT

public:
    // The longer side of the filtered render, in pixels.
    static constexpr int kMaximumRenderSide = 512;

    Preview(IHostAdapter* host, QObject* parent);
    ~Preview() override;

    // Leaves no render running. A running render can only lie beneath this call (it runs on
    // this thread and processes events while it waits), so it is aborted and its picture
    // dropped, and the call returns at once.
    void WaitForRendering();
    // Scene rectangle, split and progress state, caption font, for the current image again.
    void SetupForCurrentImage();

    // The view reports what it shows: the visible part in image coordinates and the zoom
    // (1.0 shows image pixels one to one). Emits CurrentRectangleChanged and
    // CurrentZoomChanged when they differ from what was reported last.
    void SetViewState(const QRectF& visibleImageRect, double zoom);

    // Clamps to 0.01 .. 1.0, then raises the zoom so that the image spans at least 3 display
    // pixels each way. False when the clamped request equals the current zoom; otherwise
    // stores it, marks the layout pending and emits CurrentZoomChanged.
    bool SetZoom(double zoom);
    // Display pixels per image pixel; 0 before the first SetZoom.
    double Zoom() const { return zoom_; }
    // Height of the image name drawn below the image, 0 without a name.
    int CaptionHeight() const;

    bool IsRendering() const { return rendering_; }
    bool ShowsOriginal() const { return showOriginal_; }
    SPLITMODE SplitMode() const { return splitMode_; }
    // The last finished render (null before the first) and how many renders finished.
    const QImage& RenderedImage() const { return rendered_; }
    int FinishedRenders() const { return finishedRenders_; }

public slots:
    void RunFilterStep1();
    void RunFilterStep2();
    void abortRendering();
    void setShowOriginal(bool show);
    void setSplitMode(SPLITMODE mode);
    // The view's visible part changed: the next paint lays the image out again.
    void GeometryHasChanged() { layoutPending_ = true; }

signals:
    void forcePipelineRerun();
    void PreviewProcessingDone();
    void CurrentRectangleChanged(QRectF rect);
    void CurrentZoomChanged(double zoom);

protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void LoadOriginal();
    // One render of the current parameters into rendered_; Cancelled when aborted.
    KVResult RenderOnce();
    void UpdateItems();

    IHostAdapter* host_;
    std::shared_ptr<Filter> filter_;
    std::shared_ptr<PreviewAbort> abort_;
    QGraphicsPixmapItem* originalItem_ = nullptr;
    QGraphicsRectItem* clipItem_ = nullptr;
    QGraphicsPixmapItem* renderedItem_ = nullptr;
    QImage rendered_;
    QRectF imageRect_;
    QRectF visibleRect_;
    double zoom_ = 0.0;
    bool layoutPending_ = true;
    bool rendering_ = false;
    bool rerunRequested_ = false;
    bool showOriginal_ = false;
    SPLITMODE splitMode_ = kSplitNone;
    int finishedRenders_ = 0;
};

}  // namespace pigmora
