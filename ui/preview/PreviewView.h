// The view over the preview scene: zoom by steps, to fit or to 1:1 (zooms run from 0.01 to
// 1.0), panning by dragging with the hand tool (or any tool while the space bar is held),
// clicking with the zoom tool (Alt zooms out), and the in-preview tool, which leaves the mouse
// to the scene's items. Every zoom, scroll and resize emits geometryChanged(2) and tells the
// scene what is visible. GUI thread only.
#pragma once

#include <QGraphicsView>
#include <QPoint>

#include "ui/preview/RedrawReason.h"

class QMenu;

namespace pigmora {

class IHostAdapter;
class Preview;

class PreviewView : public QGraphicsView {
    Q_OBJECT

public:
    enum Tool : int { kHandDrag = 0, kZoomTool = 1, kInPreviewTool = 2 };

    static constexpr double kMinimumZoom = 0.01;
    static constexpr double kMaximumZoom = 1.0;

    PreviewView(IHostAdapter* host, Preview* scene);
    ~PreviewView() override;

    // Sets the scene up for the current image and zooms to fit.
    void NewImageLoaded();
    // Shown on a context-menu request; not owned.
    void SetContextMenu(QMenu* menu) { contextMenu_ = menu; }

    double ZoomLevel() const { return zoom_; }
    Tool CurrentTool() const { return tool_; }
    bool SpaceHeld() const { return spaceHeld_; }

public slots:
    void ZoomIn();
    void ZoomOut();
    void ZoomFit();
    void ZoomOneToOne();
    void setZoomLevel(double zoom);
    // Centres the view on the image point (x, y).
    void recenterView(double x, double y);
    void useHandDrag();
    void useZoomTool();
    void useInPreviewTool();
    void spacePressed();
    void spaceReleased();
    // Drops a cursor the view set on its viewport.
    void _q_unsetViewportCursor();

signals:
    void geometryChanged(RedrawReason reason);
    void previewEntered(QEvent* event);
    void previewLeft(QEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ApplyZoom(double zoom, bool keepCentre);
    double FitZoom() const;
    void ReportGeometry();
    void UpdateCursor();

    IHostAdapter* host_;
    Preview* preview_;
    QMenu* contextMenu_ = nullptr;
    double zoom_ = 1.0;
    Tool tool_ = kHandDrag;
    bool spaceHeld_ = false;
    bool dragging_ = false;
    QPoint lastDragPosition_;
};

}  // namespace pigmora
