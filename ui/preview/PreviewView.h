// The view over the preview scene. The zoom lives in the scene (Preview::SetZoom clamps it to
// 0.01 .. 1.0 and keeps every image at least 3 display pixels wide and high); the view asks
// for a zoom, reads back what the scene took and scales its transform by exactly that, so the
// scene point at the view's centre stays put unless an operation recentres. Zoom steps, fit
// (never enlarging), 1:1, a typed zoom, the wheel (the point under the cursor stays there for
// a whole gesture: wheel events at most 200 ms apart), the zoom rectangle, recentring from the
// navigator and every scroll are reported once per operation as geometryChanged(2).
//
// Tools: the hand drags, the zoom tool zooms into a dragged rectangle or steps in on a click,
// Ctrl (with the hand selected) and Alt switch to zoom in and zoom out while held, the space
// bar to the hand; the in-preview tool leaves the mouse to the scene's items. The left button
// shows the unfiltered image while it is held. The view takes the focus only from a click in
// it, so the window's keys work again after a control had them; otherwise keys reach it as the
// window forwards them. GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>
#include <functional>

#include "ui/preview/RedrawReason.h"

class QMenu;

namespace pigmora {

class IHostAdapter;
class Preview;

enum PreviewTool : int { NoTool = 0, HandTool, ZoomInTool, ZoomOutTool, InPreviewTool };

class PreviewView : public QGraphicsView {
    Q_OBJECT

public:
    // Largest first; ZoomIn and ZoomOut move to the neighbouring step of the current zoom.
    static constexpr int kZoomStepCount = 15;
    static constexpr double kZoomSteps[kZoomStepCount] = {1.0,   0.6667, 0.5,    0.3333, 0.25,
                                                          0.167, 0.125,  0.0833, 0.0625, 0.05,
                                                          0.04,  0.03,   0.02,   0.015,  0.01};
    // Wheel events further apart than this start a new gesture with a new anchor.
    static constexpr qint64 kWheelGestureGapMs = 200;
    // A zoom rectangle up to this many pixels each way is a click.
    static constexpr int kClickSlop = 5;

    // Milliseconds that only go forward; tests hand in their own.
    using Clock = std::function<qint64()>;

    // The scene is the window's Preview.
    PreviewView(IHostAdapter* hostAdapter, QGraphicsScene* scene, QWidget* parent = nullptr);
    ~PreviewView() override;

    // Another image became current: sets the scene up for it and fits it 1 ms later.
    void NewImageLoaded();
    // Shown on a context-menu request; not owned.
    void SetContextMenu(QMenu* menu) { contextMenu = menu; }
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    double ZoomLevel() const;
    PreviewTool SelectedTool() const { return selectedTool; }
    PreviewTool ActiveTool() const { return activeTool; }
    bool FitMode() const { return fitMode; }
    bool BandActive() const { return bandActive; }
    int AntsPhase() const { return antsPhase; }

public slots:
    void ZoomIn();
    void ZoomOut();
    void ZoomFit();
    void ZoomOneToOne();
    void ZoomInArea(QPoint P0, QPoint P1);
    // Centres on a point given as fractions of the image's width and height.
    void recenterView(double RelativeX, double RelativeY);
    void useHandDrag();
    void useZoomTool();
    void useInPreviewTool();
    void setZoomLevel(double zoom);
    void spacePressed();
    void spaceReleased();

signals:
    void geometryChanged(RedrawReason reason);
    void droppedData(QList<QUrl> urls);
    void previewEntered(QEvent* event);
    void previewLeft(QEvent* event);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class OwnScroll;

    qint64 Now() const;
    void ScheduleInitialZoom();
    // The scene point at the middle of the viewport.
    QPointF ViewCentre() const;
    // Scales the view to the scene's zoom around the scene point at its middle.
    void ApplyZoom();
    // Asks the scene for a step; true when the zoom changed (and was then applied).
    bool StepZoom(bool in);
    void FitIntoView();
    void CentreOn(const QPointF& scenePoint);
    void ReportGeometry() { emit geometryChanged(kRedrawGeometryChanged); }
    void ApplyToolRow();
    void UpdateScene();
    // The zoom rectangle from bandStart to bandEnd, normalised and clamped into the image.
    QRect ClampedBand() const;

    IHostAdapter* hostAdapter;
    // Cleared when the scene is destroyed; the view can outlive it while its window goes.
    QPointer<Preview> preview;
    Clock clock_;
    QElapsedTimer monotonic_;
    qint64 wheelClock = 0;
    bool wheelClockValid = false;
    QPointF wheelAnchor;
    QPoint bandStart;
    QPoint bandEnd;
    bool bandActive = false;
    PreviewTool selectedTool = NoTool;
    PreviewTool activeTool = NoTool;
    QMenu* contextMenu = nullptr;
    QTimer repaintTimer;
    int antsPhase = 0;
    qint64 antsNextStep = 0;
    bool fitMode = false;
    // Scrolls the view makes while carrying out one of its own operations belong to that
    // operation's single report.
    int ownScrolls_ = 0;
};

}  // namespace pigmora
