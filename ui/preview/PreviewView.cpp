/*
 * Turns mouse, wheel, key and resize events into zoom requests to the scene, and scales and
 * scrolls the view to match. A zoom operation calls SetZoom on the scene, then ApplyZoom to copy
 * the accepted value into the transform, recentres if it has a target point, and ends with
 * ReportGeometry. While ownScrolls_ is above zero, scrollContentsBy leaves the reporting to the
 * running operation. fitMode says that the current zoom came from a fit, so a resize fits again.
 * selectedTool is the lasting choice, activeTool the one in force while a key is held, and
 * ApplyToolRow turns the latter into drag mode and cursor.
 */
#include "ui/preview/PreviewView.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/BaseGraphicsApplication.h"
#include "filter/Filter.h"
#include "filter/GeneralFilter.h"
#include "ui/preview/Preview.h"

namespace pigmora {

namespace {

// The one initial zoom mode that schedules a fit; with other values the zoom stays as the scene
// set it up.
constexpr int kFitMode = 3;
// What the fit leaves free around the image: a little air and the shadow, and below it the
// image name.
constexpr int kFitMarginX = 20;
constexpr int kFitMarginY = 25;
constexpr int kBandRepaintMs = 100;
constexpr int kAntsStepMs = 100;
constexpr double kWheelStep = 0.9;

// Without a filter this gives 0, which is not kFitMode, so no fit is scheduled.
int InitialZoomMode() {
    GeneralFilter* general = GeneralFilter::Instance();
    return general && general->filter ? general->filter->GetInitialZoomMode() : 0;
}

QCursor ToolCursor(const char* resource, int hotX, int hotY) {
    return QCursor(QPixmap(QString::fromLatin1(resource)), hotX, hotY);
}

}  // namespace

// Marks the scrolls of one of the view's own operations, which that operation reports.
class PreviewView::OwnScroll {
public:
    // A count rather than a flag, because guards nest: resizeEvent holds one while FitIntoView and
    // ApplyZoom take and drop another, and the outer one must still hold afterwards.
    explicit OwnScroll(PreviewView* view) : view_(view) { ++view_->ownScrolls_; }
    ~OwnScroll() { --view_->ownScrolls_; }
    OwnScroll(const OwnScroll&) = delete;
    OwnScroll& operator=(const OwnScroll&) = delete;

private:
    PreviewView* view_;
};

PreviewView::PreviewView(IHostAdapter* hostAdapter, QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent),
      hostAdapter(hostAdapter),
      preview(qobject_cast<Preview*>(scene)) {
    // Must run before the first Now() below, as an unstarted QElapsedTimer has no defined elapsed
    // time.
    monotonic_.start();
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    if (preview)
        preview->SetupForCurrentImage();
    ScheduleInitialZoom();
    // A click takes the keyboard away from the control last used (a list keeps Space and the
    // tool letters otherwise); the Tab chain still passes the view by.
    setFocusPolicy(Qt::ClickFocus);
    // With the scene as context object the connection goes when the scene is destroyed, so the
    // lambda never runs on a dead pointer.
    if (scene)
        connect(&repaintTimer, &QTimer::timeout, scene, [scene] { scene->update(); });
    antsPhase = 0;
    // One step in the past, so the first painted band already advances the dashes.
    antsNextStep = Now() - kAntsStepMs;
}

PreviewView::~PreviewView() {
    repaintTimer.stop();
}

qint64 PreviewView::Now() const {
    return clock_ ? clock_() : monotonic_.elapsed();
}

// The fit waits for the event loop, past the end of the constructor. fitMode is set at once, so a
// resize that arrives before the timer already fits. The timer is bound to the view and does not
// fire once it is gone.
void PreviewView::ScheduleInitialZoom() {
    if (InitialZoomMode() != kFitMode)
        return;
    fitMode = true;
    QTimer::singleShot(1, this, &PreviewView::ZoomFit);
}

void PreviewView::NewImageLoaded() {
    if (preview)
        preview->SetupForCurrentImage();
    ScheduleInitialZoom();
}

double PreviewView::ZoomLevel() const {
    return preview ? preview->Zoom() : 1.0;
}

void PreviewView::UpdateScene() {
    if (scene())
        scene()->update();
}

QPointF PreviewView::ViewCentre() const {
    // Where centerOn puts a point: half the viewport's size in, which is no whole pixel.
    const QSizeF port = viewport()->size();
    // ApplyZoom scales both axes alike, so the horizontal factor serves for both. Dividing by it
    // turns viewport pixels into scene units: half of an 801 pixel wide viewport is 400.5 pixels,
    // or 801 units at zoom 0.5.
    const double scale = transform().m11();
    return mapToScene(QPoint(0, 0)) + QPointF(port.width(), port.height()) / 2.0 / scale;
}

void PreviewView::ApplyZoom() {
    const double z = ZoomLevel();
    // Qt's own anchor would centre the point it last centred on or found after a scroll, which
    // a resize at another zoom, or a point the scroll bars could not reach, leaves elsewhere:
    // the first 1:1 after the window opened went to the photo's top-left corner.
    const QPointF centre = ViewCentre();
    // The centre has to be read before this point, since ViewCentre divides by the transform that
    // is about to change. Both calls below can move the scroll bars, so the guard covers them
    // together.
    const OwnScroll own(this);
    setTransform(QTransform::fromScale(z, z));
    centerOn(centre);
}

// Does not report; callers follow it with ReportGeometry.
void PreviewView::CentreOn(const QPointF& scenePoint) {
    const OwnScroll own(this);
    centerOn(scenePoint);
}

// Looks for the nearest step strictly beyond the current zoom, which need not be a step itself:
// from 0.4, in gives 0.5 and out gives 0.3333. The preset first or last step is the answer when
// the loop finds none.
bool PreviewView::StepZoom(bool in) {
    if (!preview)
        return false;
    const double current = preview->Zoom();
    double step = in ? kZoomSteps[0] : kZoomSteps[kZoomStepCount - 1];
    if (in) {
        // Runs from the smallest step upwards, so the first one above the current zoom is the
        // nearest. The other direction walks the table the opposite way.
        for (int i = kZoomStepCount - 1; i >= 1; --i) {
            if (kZoomSteps[i] > current) {
                step = kZoomSteps[i];
                break;
            }
        }
    } else {
        for (int i = 0; i <= kZoomStepCount - 2; ++i) {
            if (kZoomSteps[i] < current) {
                step = kZoomSteps[i];
                break;
            }
        }
    }
    // A refused step leaves the transform and fitMode untouched and reports nothing.
    if (!preview->SetZoom(step))
        return false;
    ApplyZoom();
    fitMode = false;
    ReportGeometry();
    return true;
}

void PreviewView::ZoomIn() {
    StepZoom(true);
}

void PreviewView::ZoomOut() {
    StepZoom(false);
}

// Measures the widget, not the viewport, so scroll bars coming or going do not alter the result.
// For a 1600 x 1000 scene in an 820 x 645 widget with a caption of 20, the ratios are 800 / 1600 =
// 0.5 and 600 / 1000 = 0.6, and the smaller one shows the whole image.
void PreviewView::FitIntoView() {
    if (!preview)
        return;
    const QRectF r = sceneRect();
    double zoom = 1.0;
    // An empty scene rect would divide by zero; it keeps 1:1 instead.
    if (r.width() > 0 && r.height() > 0) {
        const double horizontal = (width() - kFitMarginX) / r.width();
        const double vertical = (height() - kFitMarginY - preview->CaptionHeight()) / r.height();
        zoom = std::min({horizontal, vertical, 1.0});
    }
    preview->SetZoom(zoom);
    ApplyZoom();
    UpdateScene();
    fitMode = true;
    ReportGeometry();
}

void PreviewView::ZoomFit() {
    FitIntoView();
}

void PreviewView::ZoomOneToOne() {
    setZoomLevel(1.0);
}

// Applies and reports even when the scene keeps its old zoom, and ends fit mode in either case.
void PreviewView::setZoomLevel(double zoom) {
    if (preview)
        preview->SetZoom(zoom);
    ApplyZoom();
    UpdateScene();
    fitMode = false;
    ReportGeometry();
}

// The corners are viewport pixels and are mapped to the scene first, because the mapping changes
// with the zoom. The smaller ratio wins so that the whole area fits: 1600 x 600 scene units in an
// 800 x 600 view give min(0.5, 1) = 0.5.
void PreviewView::ZoomInArea(QPoint P0, QPoint P1) {
    const QPointF s0 = mapToScene(P0);
    const QPointF s1 = mapToScene(P1);
    // A zero extent one way leaves the decision to the other.
    auto ratio = [](double size, double extent) {
        return extent > 0 ? size / extent : std::numeric_limits<double>::infinity();
    };
    const double zoom = std::min(ratio(width(), std::abs(s1.x() - s0.x())),
                                 ratio(height(), std::abs(s1.y() - s0.y())));
    if (preview)
        preview->SetZoom(zoom);
    ApplyZoom();
    CentreOn((s0 + s1) / 2);
    fitMode = false;
    ReportGeometry();
}

void PreviewView::recenterView(double RelativeX, double RelativeY) {
    const QRectF r = sceneRect();
    CentreOn(QPointF(RelativeX * r.width(), RelativeY * r.height()));
    // Centring on a point that needs no scrolling does not reach scrollContentsBy, so the scene is
    // told here as well.
    if (preview)
        preview->GeometryHasChanged();
    fitMode = false;
    ReportGeometry();
}

// The scene hears of every scroll, but only one made outside the view's own operations, such as a
// hand drag or a scroll bar, ends fit mode and is reported here.
void PreviewView::scrollContentsBy(int dx, int dy) {
    if (preview)
        preview->GeometryHasChanged();
    QGraphicsView::scrollContentsBy(dx, dy);
    if (ownScrolls_ > 0)
        return;
    fitMode = false;
    ReportGeometry();
}

void PreviewView::ApplyToolRow() {
    switch (activeTool) {
        case HandTool:
            setDragMode(QGraphicsView::ScrollHandDrag);
            viewport()->setCursor(Qt::OpenHandCursor);
            break;
        case ZoomInTool:
            // The drag mode goes first: on leaving ScrollHandDrag Qt unsets the viewport's cursor,
            // which would discard one set earlier.
            setDragMode(QGraphicsView::NoDrag);
            viewport()->setCursor(
                ToolCursor(":/cursors/magnifying_glass_zoom_in_16_cursor.png", 6, 5));
            break;
        case ZoomOutTool:
            setDragMode(QGraphicsView::NoDrag);
            viewport()->setCursor(
                ToolCursor(":/cursors/magnifying_glass_zoom_out_16_cursor.png", 6, 5));
            break;
        case InPreviewTool:
            setDragMode(QGraphicsView::NoDrag);
            // A hot spot of -1, -1 is the pixmap's centre.
            viewport()->setCursor(ToolCursor(":/cursors/arrow_16_cursor.png", -1, -1));
            break;
        case NoTool:
            break;
    }
}

void PreviewView::useHandDrag() {
    selectedTool = activeTool = HandTool;
    ApplyToolRow();
}

void PreviewView::useZoomTool() {
    selectedTool = activeTool = ZoomInTool;
    ApplyToolRow();
}

void PreviewView::useInPreviewTool() {
    selectedTool = activeTool = InPreviewTool;
    ApplyToolRow();
}

// Changes only activeTool, so that spaceReleased can return to the selected tool.
void PreviewView::spacePressed() {
    activeTool = HandTool;
    ApplyToolRow();
}

void PreviewView::spaceReleased() {
    activeTool = selectedTool;
    ApplyToolRow();
}

// Auto-repeats are swallowed so that a held key switches the tool once. Other keys are accepted
// too and do not reach QGraphicsView's own key handling.
void PreviewView::keyPressEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Control && selectedTool == HandTool)
        activeTool = ZoomInTool;
    else if (event->key() == Qt::Key_Alt)
        activeTool = ZoomOutTool;
    event->accept();
    ApplyToolRow();
}

void PreviewView::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    // Ctrl counts only with the hand selected, matching the press, which changes nothing for the
    // other tools.
    if (event->key() == Qt::Key_Control && selectedTool == HandTool) {
        setDragMode(QGraphicsView::ScrollHandDrag);
        selectedTool = activeTool = HandTool;
    } else if (event->key() == Qt::Key_Alt) {
        if (selectedTool == HandTool) {
            setDragMode(QGraphicsView::ScrollHandDrag);
            activeTool = HandTool;
        } else if (selectedTool == InPreviewTool) {
            setDragMode(QGraphicsView::NoDrag);
            activeTool = InPreviewTool;
        } else if (selectedTool == ZoomInTool) {
            activeTool = ZoomInTool;
        }
    }
    event->accept();
    ApplyToolRow();
}

void PreviewView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (selectedTool == InPreviewTool) {
            // The scene's mask tool may take the press; only where it does not, the button
            // shows the unfiltered image.
            QGraphicsView::mousePressEvent(event);
            if (event->isAccepted())
                return;
            if (preview)
                preview->setShowOriginal(true);
            UpdateScene();
            return;
        }
        if (preview)
            preview->setShowOriginal(true);
        UpdateScene();
    }
    // The hand needs the base class to start its drag. The zoom-out tool also passes through here
    // and acts on release.
    if (activeTool != ZoomInTool) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton) {
        bandActive = true;
        // Both ends start equal, so a press without movement releases as an empty band, which is a
        // click.
        bandStart = bandEnd = event->position().toPoint();
        // Repaints on a timer, so the dashes keep walking while the mouse rests.
        repaintTimer.start(kBandRepaintMs);
    }
}

void PreviewView::mouseMoveEvent(QMouseEvent* event) {
    if (activeTool == ZoomInTool) {
        event->accept();
        if (bandActive) {
            bandEnd = event->position().toPoint();
            const QPoint d = bandEnd - bandStart;
            if (std::abs(d.x()) > kClickSlop || std::abs(d.y()) > kClickSlop)
                UpdateScene();
        }
    }
    QGraphicsView::mouseMoveEvent(event);
}

QRect PreviewView::ClampedBand() const {
    const QRect image = mapFromScene(sceneRect()).boundingRect();
    auto clamp = [&image](QPoint p) {
        return QPoint(std::clamp(p.x(), image.left(), image.right()),
                      std::clamp(p.y(), image.top(), image.bottom()));
    };
    const QPoint topLeft(std::min(bandStart.x(), bandEnd.x()),
                         std::min(bandStart.y(), bandEnd.y()));
    const QPoint bottomRight(std::max(bandStart.x(), bandEnd.x()),
                             std::max(bandStart.y(), bandEnd.y()));
    // Dragging from (50, 40) to (10, 90) gives (10, 40) to (50, 90); if the image starts at x =
    // 20, the left edge becomes 20. A band wholly beside the image collapses to zero width.
    return QRect(clamp(topLeft), clamp(bottomRight));
}

void PreviewView::mouseReleaseEvent(QMouseEvent* event) {
    // buttons() holds what is still down after this release, so letting go of another button
    // during a left drag does not end the band.
    const bool leftUp = !(event->buttons() & Qt::LeftButton);
    if (leftUp) {
        // The space bar keeps the unfiltered image up.
        const BaseGraphicsApplication* app = BaseGraphicsApplication::Instance();
        if (preview && !(app && app->spaceBarHeld))
            preview->setShowOriginal(false);
        UpdateScene();
    }
    if (activeTool == ZoomInTool && leftUp && bandActive) {
        event->accept();
        bandActive = false;
        repaintTimer.stop();
        bandEnd = event->position().toPoint();
        const QRect band = ClampedBand();
        // QRect's corners are inclusive and width() would count one more. From 10 to 15 is 5 and
        // still a click, from 10 to 16 is a rectangle.
        const int w = band.right() - band.left();
        const int h = band.bottom() - band.top();
        if (w > kClickSlop || h > kClickSlop) {
            ZoomInArea(band.topLeft(), band.bottomRight());
        } else {
            // Mapped before the step changes the transform. The point is centred even when
            // StepZoom finds nothing larger.
            const QPointF at = mapToScene(band.topLeft());
            StepZoom(true);
            CentreOn(at);
            ReportGeometry();
        }
        UpdateScene();
        return;
    }
    if (activeTool == ZoomOutTool && leftUp) {
        event->accept();
        const QPointF at = mapToScene(event->position().toPoint());
        StepZoom(false);
        CentreOn(at);
        ReportGeometry();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void PreviewView::wheelEvent(QWheelEvent* event) {
    const QPoint cursor = event->position().toPoint();
    const qint64 now = Now();
    // The gap is measured from the previous event, so a long gesture keeps its anchor as long as
    // no pause exceeds the limit. Keeping the scene point avoids the rounding of mapping the
    // cursor's whole pixel anew each time.
    if (!wheelClockValid || now - wheelClock > kWheelGestureGapMs)
        wheelAnchor = mapToScene(cursor);
    wheelClock = now;
    wheelClockValid = true;
    // The viewport's centre: the widget's own centre lies off it by half a scroll bar whenever
    // one shows, and the anchor would drift by that much.
    const QPointF centre = ViewCentre();
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    // Only the sign of the turn counts. The two factors are reciprocal, so a notch each way
    // cancels out: 0.5, 0.45, 0.5.
    const double factor = delta < 0 ? kWheelStep : 1 / kWheelStep;
    event->ignore();
    if (!preview || !preview->SetZoom(preview->Zoom() * factor))
        return;
    ApplyZoom();
    // Moves the view so that the gesture's anchor is back under the cursor.
    const QPointF under = mapToScene(cursor);
    // With centre 500 and anchor 300 at zoom 0.5, the cursor is 100 pixels left of the middle. At
    // 0.45 it lies over 277.8, so the centre moves to 522.2 and 300 is under the cursor again, as
    // far as the scroll bars reach.
    CentreOn(centre - (under - wheelAnchor));
    fitMode = false;
    ReportGeometry();
}

void PreviewView::resizeEvent(QResizeEvent* event) {
    // Arrives for the viewport's resizes: the view's own (through its layout) and those of
    // scroll bars coming and going.
    const OwnScroll own(this);
    // The guard above has to last through the base call below: a scroll made there would otherwise
    // clear fitMode, and later resizes would no longer fit.
    if (fitMode)
        FitIntoView();
    ReportGeometry();
    if (preview)
        preview->GeometryHasChanged();
    QGraphicsView::resizeEvent(event);
}

void PreviewView::paintEvent(QPaintEvent* event) {
    QGraphicsView::paintEvent(event);
    if (!bandActive)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect band = ClampedBand();
    QPen pen(QBrush(Qt::black), 0, Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    pen.setDashPattern({4, 4});
    const qint64 now = Now();
    // Steps by time, not by paint, so extra repaints from mouse moves do not speed up the dashes.
    // The pattern repeats after 4 + 4 = 8, so wrapping the phase at 8 shows no jump.
    if (now >= antsNextStep) {
        antsPhase = (antsPhase + 1) % 8;
        antsNextStep = now + kAntsStepMs;
    }
    const QLine edges[] = {
        QLine(band.topLeft(), band.topRight()), QLine(band.topRight(), band.bottomRight()),
        QLine(band.bottomRight(), band.bottomLeft()), QLine(band.bottomLeft(), band.topLeft())};
    // White dashes fill the black gaps; the offsets walk one step per 100 ms.
    for (const auto& [colour, offset] : {std::pair{Qt::black, 7}, std::pair{Qt::white, 11}}) {
        pen.setColor(colour);
        // The offsets 7 and 11 differ by 4, half the pattern, which puts one colour's dashes on
        // the other's gaps at any phase.
        pen.setDashOffset(offset - antsPhase);
        painter.setPen(pen);
        for (const QLine& edge : edges)
            painter.drawLine(edge);
    }
}

void PreviewView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (contextMenu)
        contextMenu->exec(event->globalPos());
}

void PreviewView::enterEvent(QEnterEvent* event) {
    QGraphicsView::enterEvent(event);
    emit previewEntered(event);
}

void PreviewView::leaveEvent(QEvent* event) {
    QGraphicsView::leaveEvent(event);
    emit previewLeft(event);
}

void PreviewView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Replaces the base handling, which asks the scene's items and would refuse the drop where none
// accepts it.
void PreviewView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void PreviewView::dropEvent(QDropEvent* event) {
    if (event->mimeData() && event->mimeData()->hasUrls())
        emit droppedData(event->mimeData()->urls());
}

}  // namespace pigmora
