#include "ui/preview/PreviewView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <array>

#include "ui/preview/Preview.h"

namespace pigmora {

namespace {

// The zoom steps of ZoomIn and ZoomOut.
constexpr std::array<double, 14> kZoomSteps = {0.01,     0.02,    0.03,    0.05, 1.0 / 15,
                                               1.0 / 12, 0.125,   1.0 / 6, 0.25, 1.0 / 3,
                                               0.5,      2.0 / 3, 0.75,    1.0};
constexpr double kZoomTolerance = 1e-6;

}  // namespace

PreviewView::PreviewView(IHostAdapter* host, Preview* scene)
    : QGraphicsView(scene), host_(host), preview_(scene) {
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setAlignment(Qt::AlignCenter);
    setDragMode(QGraphicsView::NoDrag);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    UpdateCursor();
}

PreviewView::~PreviewView() = default;

void PreviewView::NewImageLoaded() {
    if (preview_)
        preview_->SetupForCurrentImage();
    ZoomFit();
}

double PreviewView::FitZoom() const {
    const QRectF r = sceneRect();
    if (r.isEmpty())
        return kMaximumZoom;
    const QSize v = viewport()->size();
    const double zoom = std::min(v.width() / r.width(), v.height() / r.height());
    return std::clamp(zoom, kMinimumZoom, kMaximumZoom);
}

void PreviewView::ApplyZoom(double zoom, bool keepCentre) {
    const QPointF centre = mapToScene(viewport()->rect().center());
    zoom_ = std::clamp(zoom, kMinimumZoom, kMaximumZoom);
    setTransform(QTransform::fromScale(zoom_, zoom_));
    if (keepCentre)
        centerOn(centre);
    ReportGeometry();
}

void PreviewView::ReportGeometry() {
    if (preview_) {
        preview_->SetZoom(zoom_);
        preview_->GeometryHasChanged();
    }
    emit geometryChanged(kRedrawGeometryChanged);
}

void PreviewView::ZoomIn() {
    const auto next = std::find_if(kZoomSteps.begin(), kZoomSteps.end(),
                                   [this](double z) { return z > zoom_ + kZoomTolerance; });
    ApplyZoom(next == kZoomSteps.end() ? kMaximumZoom : *next, true);
}

void PreviewView::ZoomOut() {
    const auto previous = std::find_if(kZoomSteps.rbegin(), kZoomSteps.rend(),
                                       [this](double z) { return z < zoom_ - kZoomTolerance; });
    ApplyZoom(previous == kZoomSteps.rend() ? kMinimumZoom : *previous, true);
}

void PreviewView::ZoomFit() {
    ApplyZoom(FitZoom(), false);
    centerOn(sceneRect().center());
}

void PreviewView::ZoomOneToOne() {
    ApplyZoom(1.0, true);
}

void PreviewView::setZoomLevel(double zoom) {
    ApplyZoom(zoom, true);
}

void PreviewView::recenterView(double x, double y) {
    centerOn(x, y);
    ReportGeometry();
}

void PreviewView::useHandDrag() {
    tool_ = kHandDrag;
    UpdateCursor();
}

void PreviewView::useZoomTool() {
    tool_ = kZoomTool;
    UpdateCursor();
}

void PreviewView::useInPreviewTool() {
    tool_ = kInPreviewTool;
    UpdateCursor();
}

void PreviewView::spacePressed() {
    spaceHeld_ = true;
    UpdateCursor();
}

void PreviewView::spaceReleased() {
    spaceHeld_ = false;
    dragging_ = false;
    UpdateCursor();
}

void PreviewView::_q_unsetViewportCursor() {
    viewport()->unsetCursor();
}

void PreviewView::UpdateCursor() {
    if (dragging_)
        viewport()->setCursor(Qt::ClosedHandCursor);
    else if (tool_ == kHandDrag || spaceHeld_)
        viewport()->setCursor(Qt::OpenHandCursor);
    else if (tool_ == kZoomTool)
        viewport()->setCursor(Qt::CrossCursor);
    else
        viewport()->unsetCursor();
}

void PreviewView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    ReportGeometry();
}

void PreviewView::scrollContentsBy(int dx, int dy) {
    QGraphicsView::scrollContentsBy(dx, dy);
    ReportGeometry();
}

void PreviewView::enterEvent(QEnterEvent* event) {
    QGraphicsView::enterEvent(event);
    emit previewEntered(event);
}

void PreviewView::leaveEvent(QEvent* event) {
    QGraphicsView::leaveEvent(event);
    emit previewLeft(event);
}

void PreviewView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && (tool_ == kHandDrag || spaceHeld_)) {
        dragging_ = true;
        lastDragPosition_ = event->position().toPoint();
        UpdateCursor();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && tool_ == kZoomTool) {
        const QPointF at = mapToScene(event->position().toPoint());
        if (event->modifiers() & Qt::AltModifier)
            ZoomOut();
        else
            ZoomIn();
        recenterView(at.x(), at.y());
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void PreviewView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        const QPoint p = event->position().toPoint();
        const QPoint d = p - lastDragPosition_;
        lastDragPosition_ = p;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void PreviewView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        UpdateCursor();
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void PreviewView::contextMenuEvent(QContextMenuEvent* event) {
    if (contextMenu_) {
        contextMenu_->exec(event->globalPos());
        event->accept();
        return;
    }
    QGraphicsView::contextMenuEvent(event);
}

}  // namespace pigmora
