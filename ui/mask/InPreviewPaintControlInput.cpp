// The mask tool's input: the pointer over the preview (layer dots, strokes), the commit of a
// stroke, and the brush values from the sliders, tool buttons and keys.
#include <algorithm>
#include <cmath>

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QTimer>
#include <QVector2D>

#include "app/BaseGraphicsApplication.h"
#include "ui/mask/InPreviewButtonControl.h"
#include "ui/mask/InPreviewPaintControl.h"

namespace pigmora {

namespace {

constexpr int kBrushThrottleMs = 200;

}  // namespace

bool InPreviewPaintControl::SpaceHeld() {
    BaseGraphicsApplication* app = BaseGraphicsApplication::Instance();
    return app && app->spaceBarHeld;
}

double InPreviewPaintControl::Zoom() const {
    QGraphicsView* view = FirstView();
    // The view's transform is the zoom the scene paints at; the item maps through it.
    const double z = view ? view->transform().m11() : 1.0;
    return std::max(0.001, z);
}

QGraphicsView* InPreviewPaintControl::FirstView() const {
    QGraphicsScene* s = scene();
    if (!s || s->views().isEmpty())
        return nullptr;
    return s->views().first();
}

bool InPreviewPaintControl::PointerOverView(QPointF& scenePos) const {
    QGraphicsView* view = FirstView();
    if (!view || !view->isVisible())
        return false;
    const QPoint at = view->viewport()->mapFromGlobal(QCursor::pos());
    if (!view->viewport()->rect().contains(at))
        return false;
    scenePos = view->mapToScene(at);
    return true;
}

QPointF InPreviewPaintControl::ViewCentre() const {
    QGraphicsView* view = FirstView();
    if (!view)
        return QPointF();
    const QRect r = view->viewport()->rect();
    return view->mapToScene(QPoint((r.right() - r.left()) / 2, (r.bottom() - r.top()) / 2));
}

InPreviewPaintControl::DotHit InPreviewPaintControl::HitTestDots(const QPointF& pos) const {
    const float z = float(Zoom());
    const float r = 8.0f / z;
    // Squared scene units against a squared radius: about 7.4 view pixels at every zoom.
    float best = 55.0f / (z * z);
    DotHit hit;
    for (int i = 0; i < layers.layerCount; ++i) {
        const QVector2D centre(float(i) * 2.5f * r + 2.0f * r, 2.0f * r);
        const float d = (QVector2D(pos) - centre).lengthSquared();
        if (d < best) {
            if (i == layers.currentLayer)
                return DotHit{1, i};
            hit = DotHit{2, i};
            best = d;
        }
    }
    return hit;
}

void InPreviewPaintControl::SetToolCursor(int state) {
    if (HostImageRect().IsEmpty())
        return;
    if (state == 0)
        QGraphicsItem::setCursor(Qt::BlankCursor);
    else if (state == 1 || state == 2)
        QGraphicsItem::setCursor(Qt::PointingHandCursor);
}

void InPreviewPaintControl::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    if (SpaceHeld()) {
        QGraphicsItem::setCursor(Qt::OpenHandCursor);
        QWidget::clearFocus();
        event->ignore();
        return;
    }
    brushPos = event->pos();
    cursorOutside = false;
    // The pointer shows the brush where it is now: a brush value set from a key or a box no
    // longer needs showing in the middle.
    brushInCenter = false;
    const DotHit hit = HitTestDots(brushPos);
    SetToolCursor(hit.state);
    if (PreviewIsLarge() && (hit.layer != hoveredDot || hit.state != dotHoverState)) {
        hoveredDot = hit.layer;
        dotHoverState = hit.state;
    }
    prepareGeometryChange();
    QGraphicsItem::update();
}

void InPreviewPaintControl::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (SpaceHeld()) {
        QWidget::clearFocus();
        event->ignore();
        return;
    }
    emit SwitchToLayerTab();
    const Rect imageRect = HostImageRect();
    if (event->button() != Qt::LeftButton)
        return;
    const DotHit hit = HitTestDots(event->pos());
    if (hit.state == 1 || hit.state == 2) {
        SelectLayer(hit.layer);
        return;
    }
    NewStroke();
    UpdateBrush();
    // Brush values changed within the throttle since the last rebuild: the stroke would be
    // stamped with another stroke's dab while its committed text repaints with its own.
    if (dabImage && dabFor != DabForCurrentStroke()) {
        brushNotBefore = QDeadlineTimer(0);
        UpdateBrush();
    }
    if (dabImage && !imageRect.IsEmpty()) {
        emit CancelRender();
        strokeInProgress = true;
        MaskCanvas& canvas = PaintCanvas();
        currentStroke->Start(event->pos(), canvas.Target(), dabImage.get(), imageRect);
    }
    QGraphicsItem::update();
}

void InPreviewPaintControl::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    brushPos = event->pos();
    if (SpaceHeld()) {
        QWidget::clearFocus();
        event->ignore();
        return;
    }
    if ((event->buttons() & Qt::LeftButton) && strokeInProgress && currentStroke) {
        MaskCanvas& canvas = PaintCanvas();
        currentStroke->Extend(event->pos(), canvas.Target(), dabImage.get(), HostImageRect());
    }
    QGraphicsItem::update();
}

void InPreviewPaintControl::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() == Qt::LeftButton && strokeInProgress)
        CommitStroke();
    QGraphicsItem::update();
}

void InPreviewPaintControl::cursorLeftEvent(QEvent*) {
    cursorOutside = true;
    if (strokeInProgress)
        CommitStroke();
    // A pointer that leaves at once sends no hover away from the dot it was over, and nothing
    // ends a brush shown in the middle after a key: the dot's mask and the brush would stay
    // drawn over a preview the pointer is no longer in. A brush slider entered next shows its
    // brush in the middle again (its enter comes after this leave).
    dotHoverState = 0;
    hoveredDot = -1;
    brushInCenter = false;
    QGraphicsItem::update();
}

void InPreviewPaintControl::cursorEnterEvent(QEvent*) {
    prepareGeometryChange();
    cursorOutside = false;
    QGraphicsItem::update();
}

void InPreviewPaintControl::CommitStroke() {
    strokeInProgress = false;
    EnsureActiveLayer();
    const int current = ClampedCurrent();
    const std::shared_ptr<BrushMask> mask = layers.masks[std::size_t(current)];
    if (currentStroke)
        mask->strokes.push_back(currentStroke);
    paintedMaskText = mask->ToString();
    if (!overlayShown && currentStroke) {
        currentStroke->Paint(currentCanvas.Target(), layers.OverlayColour(current), nullptr);
    }
    UpdateHoverMask();
    strokeCanvas.Clear();
    UpdateLayerLabel();
    RefreshLayerList();
    NewStroke();
    PushLayerEffectValues();
    PublishLayerValues(true);
    UpdateLayerButtons();
}

void InPreviewPaintControl::ClearCurrentMask() {
    EnsureActiveLayer();
    layers.CurrentMask()->strokes.clear();
    PushLayerEffectValues();
    SetToolCursor(dotHoverState);
    currentCanvas.Clear();
    strokeCanvas.Clear();
    paintedMaskText = QStringLiteral("Reset");
    UpdateCurrentMask();
    UpdateLayerButtons();
    RefreshLayerList();
    PublishLayerValues(true);
    UpdateLayerLabel();
}

void InPreviewPaintControl::NewStroke() {
    const float flow = brushFlow * 0.01f;
    currentStroke = std::make_shared<MaskBrushStroke>(
        std::clamp(brushSize * 0.01f, 0.0f, 1.0f), brushFeather * 0.01f, eraseMode ? -flow : flow);
}

void InPreviewPaintControl::DeferredBrush() {
    brushPending = false;
    UpdateBrush();
}

void InPreviewPaintControl::UpdateBrush() {
    if (!currentStroke)
        NewStroke();
    if (!brushNotBefore.hasExpired()) {
        if (!brushPending) {
            brushPending = true;
            QTimer::singleShot(kBrushThrottleMs, this, &InPreviewPaintControl::DeferredBrush);
        }
        return;
    }
    const DabFor wanted = DabForCurrentStroke();
    dabImage = currentStroke->CreateDabImage(Rect(0, 0, wanted.width, wanted.height),
                                             QColor::fromRgba(wanted.colour));
    dabFor = wanted;
    brushPending = false;
    brushNotBefore = QDeadlineTimer(kBrushThrottleMs);
    QGraphicsItem::update();
}

InPreviewPaintControl::DabFor InPreviewPaintControl::DabForCurrentStroke() const {
    // The dab is made for the rectangle strokes are painted into, so stamping while drawing
    // and repainting the committed stroke use the same dab.
    MaskCanvas geometry;
    geometry.fullRect = ViewGeometry(false, true);
    const Rect full = geometry.FullImageRect();
    DabFor key;
    if (currentStroke) {
        key.size = currentStroke->size;
        key.feather = currentStroke->feather;
        key.strength = std::fabs(currentStroke->flow);
    }
    key.width = full.Width();
    key.height = full.Height();
    key.colour = layers.OverlayColour(ClampedCurrent()).rgba();
    return key;
}

void InPreviewPaintControl::ShowBrushValue(float& field, int value) {
    field = float(value);
    brushInCenter = true;
    brushPos = ViewCentre();
    NewStroke();
    UpdateBrush();
    QGraphicsItem::update();
}

void InPreviewPaintControl::SetBrushSize(int size) {
    brushSize = float(std::clamp(size, 0, 100));
    emit SetBrushSizeSlider(kSizeKey, int(brushSize));
    NewStroke();
    QGraphicsItem::update();
}

void InPreviewPaintControl::SetFeatherSize(int feather) {
    emit SetFeatherSizeSlider(kFeatherKey, feather);
    ShowBrushValue(brushFeather, feather);
}

void InPreviewPaintControl::SetFlow(int flow) {
    emit SetFlowSlider(kFlowKey, flow);
    ShowBrushValue(brushFlow, flow);
}

void InPreviewPaintControl::DrawBrushSizeCenter(int, QVariant value) {
    emit SwitchToInpreviewControl();
    ShowBrushValue(brushSize, value.toInt());
}

void InPreviewPaintControl::BrushFeatherChanged(int, QVariant value) {
    ShowBrushValue(brushFeather, value.toInt());
}

void InPreviewPaintControl::BrushFlowChanged(int, QVariant value) {
    ShowBrushValue(brushFlow, value.toInt());
}

void InPreviewPaintControl::PaintButtonChanged(bool on) {
    if (!on)
        return;
    eraseMode = false;
    NewStroke();
    eraseButton->setChecked(false);
    if (overlayForcedByErase) {
        emit SetMaskOverlayCheckbox(false);
        overlayForcedByErase = false;
    }
}

void InPreviewPaintControl::EraseButtonChanged(bool on) {
    if (!on)
        return;
    eraseMode = true;
    NewStroke();
    addButton->setChecked(false);
    if (!overlayShown) {
        emit SetMaskOverlayCheckbox(true);
        overlayForcedByErase = true;
    }
}

void InPreviewPaintControl::MaskOverlayChanged(bool on) {
    if (on == overlayShown)
        return;
    SetOverlayShown(on);
}

void InPreviewPaintControl::SetOverlayShown(bool shown) {
    const bool changed = shown != overlayShown;
    if (shown && !overlayShown) {
        overlayShown = true;
        // Strokes paint straight into the current mask now, so it must show the mask first.
        UpdateCurrentMask();
    }
    overlayShown = shown;
    if (changed)
        QGraphicsItem::update();
}

void InPreviewPaintControl::ShowBrushInCenter(bool on) {
    brushInCenter = on;
    if (on)
        brushPos = ViewCentre();
    QGraphicsItem::update();
}

}  // namespace pigmora
