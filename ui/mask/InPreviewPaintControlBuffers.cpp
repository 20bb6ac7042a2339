// The mask tool's canvases: their geometry over the visible part of the picture, the current
// mask and the hover masks repainted from the layers' strokes at most twice and once a second,
// the host selection under layer 0, and the animations after a layer is selected.
#include <algorithm>

#include <QGraphicsView>
#include <QTimer>

#include "filter/IHostAdapter.h"
#include "filter/RenderMaskOverlay.h"
#include "ui/mask/InPreviewPaintControl.h"

namespace pigmora {

namespace {

constexpr int kCurrentMaskThrottleMs = 500;
constexpr int kHoverMaskThrottleMs = 1000;
constexpr int kRepaintAfterViewChangeMs = 1000;
constexpr int kMaskHoverMs = 2000;
constexpr int kEmptyMaskMs = 5000;
constexpr int kLargePreview = 150;

// The picture's extent in view pixels: the distance between its mapped corners.
QRectF PictureInView(const QGraphicsView& view, const QRectF& sceneRect) {
    const QRect b = view.mapFromScene(sceneRect).boundingRect();
    // QRect::right() names the last pixel inside, so b.width() counts one pixel more than the
    // distance: corners mapped to 0 and 100 give b.width() 101, while right() - left() gives 100.
    return QRectF(b.left(), b.top(), b.right() - b.left(), b.bottom() - b.top());
}

}  // namespace

// Returns an empty rectangle without a view or scene, and also when clipping finds no overlap.
// With scaleDown at zoom 2, a picture at x -200 and 1000 wide in a 400 wide view becomes x -100,
// width 500 against a 200 wide view, and clipping leaves x 0, width 200. At zoom 1 or below the
// result stays in view pixels.
QRectF InPreviewPaintControl::ViewGeometry(bool clipToView, bool scaleDown) const {
    QGraphicsView* view = FirstView();
    if (!view || !scene())
        return QRectF();
    QRectF r = PictureInView(*view, scene()->sceneRect());
    QRectF viewRect(0, 0, view->viewport()->width(), view->viewport()->height());
    const double z = Zoom();
    // Zoomed in, one canvas pixel is one image pixel; the view is clipped in the same units,
    // so that the canvas lines up with the image wherever its corner lies.
    if (z > 1.0 && scaleDown) {
        r = QRectF(r.x() / z, r.y() / z, r.width() / z, r.height() / z);
        viewRect = QRectF(0, 0, viewRect.width() / z, viewRect.height() / z);
    }
    if (clipToView)
        r = r.intersected(viewRect);
    return r;
}

// Measured in view pixels without the zoom division, so the limit is the size on screen. Both
// sides must exceed it; the layer dots depend on this.
bool InPreviewPaintControl::PreviewIsLarge() const {
    QGraphicsView* view = FirstView();
    if (!view || !scene())
        return false;
    const QRectF r = PictureInView(*view, scene()->sceneRect());
    return r.width() > kLargePreview && r.height() > kLargePreview;
}

// The mask covers the whole picture at canvas scale, not just the visible part. Null means no
// host, no selection or a size that rounds to zero; a failed read gives an all-zero mask instead.
std::shared_ptr<KVImageBuffer> InPreviewPaintControl::ReadHostMask(const MaskCanvas& canvas) {
    IHostAdapter* host = Host();
    if (!host || !host->HasSelection())
        return nullptr;
    const int w = qRound(canvas.fullRect.width());
    const int h = qRound(canvas.fullRect.height());
    if (w <= 0 || h <= 0)
        return nullptr;
    auto mask = std::make_shared<KVImageBuffer>(Rect(0, 0, w, h), 1, 1);
    std::fill(mask->data, mask->data + std::ptrdiff_t(mask->rowBytes) * h, 0);
    // Cleared again so that rows a failed read may already have written do not show up as a
    // selection.
    if (host->ReadScaledMask(*mask, IntPoint(w, h)) != KVResult::Success)
        std::fill(mask->data, mask->data + std::ptrdiff_t(mask->rowBytes) * h, 0);
    return mask;
}

// Runs on every paint, so it must return early while the geometry is unchanged; otherwise each
// paint would abandon the stroke and blank the canvases.
void InPreviewPaintControl::RebuildBufferAndBrush() {
    const QRectF full = ViewGeometry(false, true);
    const QRectF visible = ViewGeometry(true, true);
    if (full == currentCanvas.fullRect && visible == currentCanvas.visibleRect)
        return;
    const int w = qRound(visible.width());
    const int h = qRound(visible.height());
    // The visible part's offset inside the full picture: with full.x() -100 and visible.x() 0 it
    // starts at 100.
    const QRectF inFull(visible.x() - full.x(), visible.y() - full.y(), visible.width(),
                        visible.height());
    auto place = [&](MaskCanvas& canvas) {
        canvas.visibleRect = visible;
        canvas.fullRect = full;
        canvas.visibleInFullRect = inFull;
        // An empty visible part keeps the old image while the rectangles still change;
        // UpdateCurrentMask checks the rectangles for that reason.
        const bool replace = w > 0 && h > 0 && canvas.image.size() != QSize(w, h);
        if (replace) {
            canvas.image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
            canvas.image.fill(Qt::transparent);
        }
    };
    place(currentCanvas);
    place(strokeCanvas);
    for (MaskCanvas& hover : hoverCanvases)
        place(hover);
    // The canvases moved under a stroke being painted: it is abandoned, not committed.
    strokeInProgress = false;
    currentCanvas.Clear();
    strokeCanvas.Clear();
    NewStroke();
    // The dab is made for the size of the full rectangle, so a new geometry needs a new one.
    dabImage.reset();
    // Must follow place(), which sets the fullRect that gives the mask its size.
    hostMask = ReadHostMask(currentCanvas);
    // The old text describes pixels that were just cleared; if kept, it would make
    // UpdateCurrentMask take the mask as already painted and leave the canvas blank.
    paintedMaskText.clear();
    for (QString& text : hoverMaskTexts)
        text = QStringLiteral("0");
    QTimer::singleShot(kRepaintAfterViewChangeMs, this, &InPreviewPaintControl::UpdateCurrentMask);
}

void InPreviewPaintControl::DeferredCurrentMask() {
    // Cleared first, because the update may find the throttle running again and must be able to
    // queue another call.
    currentMaskPending = false;
    UpdateCurrentMask();
}

void InPreviewPaintControl::UpdateCurrentMask() {
    if (layers.layerCount < 1 || !currentCanvas.HasImage())
        return;
    if (currentCanvas.visibleRect.width() <= 0 || currentCanvas.visibleRect.height() <= 0 ||
        currentCanvas.fullRect.width() <= 0 || currentCanvas.fullRect.height() <= 0)
        return;
    // A call inside the window is postponed, not dropped, and further calls share the queued one.
    // After a paint at 0 ms, calls at 100 and 300 ms lead to one update at about 600 ms.
    if (!currentMaskNotBefore.hasExpired()) {
        if (!currentMaskPending) {
            currentMaskPending = true;
            QTimer::singleShot(kCurrentMaskThrottleMs, this,
                               &InPreviewPaintControl::DeferredCurrentMask);
        }
        return;
    }
    const int current = ClampedCurrent();
    const QString text = MaskTextOf(current);
    // The mask's text stands for its content, so an unchanged mask costs only a comparison.
    if (text != paintedMaskText) {
        currentCanvas.Clear();
        strokeCanvas.Clear();
        const QColor colour = layers.OverlayColour(current);
        if (current == 0)
            RenderMaskOverlay(currentCanvas.Target(), hostMask.get(), colour);
        layers.masks[std::size_t(current)]->Paint(currentCanvas.Target(), &abortTester, colour);
        paintedMaskText = text;
        // Marks this layer's hover canvas as stale, so that UpdateHoverMask copies the canvas
        // painted just above. That copy is why the painting comes first.
        hoverMaskTexts[current] = QStringLiteral("Reset");
        UpdateHoverMask();
        PushLayerEffectValues();
        UpdateLayerButtons();
    }
    currentMaskPending = false;
    currentMaskNotBefore = QDeadlineTimer(kCurrentMaskThrottleMs);
}

void InPreviewPaintControl::DeferredHoverMask() {
    hoverMaskPending = false;
    UpdateHoverMask();
}

void InPreviewPaintControl::UpdateHoverMask() {
    if (!hoverMaskNotBefore.hasExpired()) {
        if (!hoverMaskPending) {
            hoverMaskPending = true;
            QTimer::singleShot(kHoverMaskThrottleMs, this,
                               &InPreviewPaintControl::DeferredHoverMask);
        }
        return;
    }
    for (int i = 0; i < LayerSet::kLayerCount; ++i) {
        const QString text = MaskTextOf(i);
        MaskCanvas& hover = hoverCanvases[i];
        if (text != hoverMaskTexts[i]) {
            if (i == layers.currentLayer) {
                // The current layer is already painted, so its pixels are copied instead of its
                // strokes being replayed.
                hover.image = currentCanvas.image.copy();
            } else if (hover.HasImage()) {
                const QColor colour = layers.OverlayColour(i);
                hover.Clear();
                if (i == 0)
                    RenderMaskOverlay(hover.Target(), hostMask.get(), colour);
                // Layer 0 can show a host selection without strokes; another layer without strokes
                // keeps its cleared canvas.
                if (!layers.masks[std::size_t(i)]->strokes.empty())
                    layers.masks[std::size_t(i)]->Paint(hover.Target(), &abortTester, colour);
            }
            // Recorded even when the canvas has no image yet; RebuildBufferAndBrush resets the
            // texts when it creates one.
            hoverMaskTexts[i] = text;
        }
        if (i == 0)
            lastMask1Text = hoverMaskTexts[0];
    }
    hoverMaskPending = false;
    // Counted from the end of the painting, so a slow repaint is not followed at once by the next.
    hoverMaskNotBefore = QDeadlineTimer(kHoverMaskThrottleMs);
}

void InPreviewPaintControl::ShowMaskHover(int layer) {
    // Replaces an earlier timeline; once that one is destroyed its connections go too, and
    // StartTimeLine no longer reaches it.
    maskHoverTimeLine = std::make_shared<QTimeLine>(kMaskHoverMs, this);
    maskHoverTimeLine->setFrameRange(0, kMaskHoverMs);
    connect(maskHoverTimeLine.get(), &QTimeLine::frameChanged, this,
            &InPreviewPaintControl::SetAnimationFrame);
    connect(this, &InPreviewPaintControl::StartTimeLine, maskHoverTimeLine.get(),
            &QTimeLine::start);
    // Set before the start, because paint picks this layer as long as maskHoverFrame is below
    // 0.99.
    hoverAnimLayer = layer;
    emit StartTimeLine();
}

void InPreviewPaintControl::ShowMask0Hover() {
    ShowMaskHover(0);
}

void InPreviewPaintControl::ShowNoMaskHover() {
    emptyMaskTimeLine = std::make_shared<QTimeLine>(kEmptyMaskMs, this);
    // Frames to 100 end at a value of 1.0, so paint's 0.99 limit keeps the message up for nearly
    // the whole run, provided the layer still has no strokes.
    emptyMaskTimeLine->setFrameRange(0, 100);
    connect(emptyMaskTimeLine.get(), &QTimeLine::frameChanged, this,
            &InPreviewPaintControl::SetAnimationFrame2);
    connect(this, &InPreviewPaintControl::StartTimeLine2, emptyMaskTimeLine.get(),
            &QTimeLine::start);
    emit StartTimeLine2();
}

void InPreviewPaintControl::SetAnimationFrame(int frame) {
    // Frame 50 becomes 0.5 and the mask is still drawn; frame 100 becomes 1.0 and paint stops
    // showing it, though the frames run on to 2000.
    maskHoverFrame = double(float(frame) * 0.01f);
    QGraphicsItem::update();
}

void InPreviewPaintControl::SetAnimationFrame2(int frame) {
    emptyMaskFrame = double(float(frame) * 0.01f);
    QGraphicsItem::update();
}

}  // namespace pigmora
