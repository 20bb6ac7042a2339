// What the mask tool draws over the preview: the current mask or the stroke being painted, a
// layer's mask while its dot is hovered or just after it was selected, the layer dots, the
// empty-mask message and the brush cursor.
#include <algorithm>
#include <cmath>

#include <QGraphicsView>
#include <QPainter>

#include "ui/mask/InPreviewPaintControl.h"

namespace pigmora {

QRectF InPreviewPaintControl::boundingRect() const {
    QGraphicsView* view = FirstView();
    if (!view)
        return QRectF();
    const QRect r = view->viewport()->rect();
    return view->mapToScene(QRect(0, 0, r.width(), r.height())).boundingRect();
}

void InPreviewPaintControl::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (SpaceHeld())
        return;
    QGraphicsView* view = FirstView();
    if (!view)
        return;
    const Rect imageRect = HostImageRect();
    const double z = Zoom();
    const QRect picture = view->mapFromScene(scene()->sceneRect()).boundingRect();
    const QRect viewRect(0, 0, view->viewport()->width(), view->viewport()->height());
    if (layers.currentLayer < 0 || imageRect.IsEmpty())
        return;
    if (!cursorOutside)
        SetToolCursor(dotHoverState);
    RebuildBufferAndBrush();

    const bool showHover = dotHoverState == 1 || dotHoverState == 2 || maskHoverFrame < 0.99;
    const int current = ClampedCurrent();
    const QColor colour = layers.OverlayColour(current);

    if (emptyMaskFrame < 0.99 && !strokeInProgress && layers.CurrentMask()->strokes.empty()) {
        painter->save();
        painter->resetTransform();
        painter->setPen(colour);
        // Bold: Qt 6 weighs fonts from 1 to 1000, where the old 75 is 700.
        QFont font(QStringLiteral("ariel"), 16, QFont::Bold, false);
        painter->setFont(font);
        painter->drawText(viewRect,
                          Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextWordWrap,
                          tr("The Layer Mask is empty (draw the mask here on the image)"));
        painter->restore();
    }

    if (overlayShown || strokeInProgress || showHover) {
        // Zoomed in, a canvas pixel is an image pixel: the painter scales it up, so the
        // canvas's corner goes where the visible part of the image starts, in image pixels.
        const QPointF corner(std::max(0, picture.left()), std::max(0, picture.top()));
        const QPointF position = z > 1.0 ? corner / z : corner;
        painter->save();
        painter->resetTransform();
        if (z > 1.0)
            painter->scale(z, z);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (overlayShown)
            painter->drawImage(position, currentCanvas.image);
        else if (strokeInProgress)
            painter->drawImage(position, strokeCanvas.image);
        if (showHover) {
            const int top = std::max(0, layers.layerCount - 1);
            const int shown =
                std::clamp(maskHoverFrame < 0.99 ? hoverAnimLayer : hoveredDot, 0, top);
            if (!(overlayShown && shown == current))
                painter->drawImage(position, hoverCanvases[shown].image);
        }
        painter->restore();
    }

    if (PreviewIsLarge() && !strokeInProgress) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        const double r = 8.0 / z;
        for (int i = 0; i < layers.layerCount; ++i) {
            QPen pen = layerPens[i].greyRound;
            pen.setColor(layers.OverlayColour(i));
            painter->setPen(pen);
            if (LayerHasMask(i)) {
                const auto& brush =
                    i == current ? layerPens[i].gradient : layerPens[i].darkGradient;
                painter->setBrush(*brush);
            } else {
                painter->setBrush(Qt::NoBrush);
            }
            painter->drawEllipse(QPointF(i * 2.5 * r + 2 * r, 2 * r), r, r);
        }
        painter->setRenderHint(QPainter::Antialiasing, false);
    }

    // The ring goes where the window system has the pointer, and only once a hover or an
    // enter told that the pointer is in the view: a window that appears under a pointer at rest
    // gets neither, nor the leave that would take a ring drawn then away again. A stroke
    // follows its own moves.
    bool pointerHere = !cursorOutside;
    if (!strokeInProgress && pointerHere) {
        QPointF pointer;
        pointerHere = PointerOverView(pointer);
        if (pointerHere && !brushInCenter)
            brushPos = pointer;
    }
    const bool cursorShown = brushInCenter || pointerHere;
    if (!cursorShown || dotHoverState != 0 || !currentStroke)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setOpacity(1.0);
    const float r = 8.0f / float(z);
    const double half = 0.5 * r;
    const MaskPenSet& pens = layerPens[current];
    if (layers.CurrentMask()->strokes.empty() && !strokeInProgress && !brushInCenter &&
        !eraseMode) {
        painter->setPen(pens.greyRound);
        painter->setBrush(*pens.gradient);
        painter->drawEllipse(brushPos, r, r);
    }
    if (brushInCenter) {
        if (!dabImage || dabImage->isNull())
            UpdateBrush();
        if (!dabImage || dabImage->isNull()) {
            painter->setRenderHint(QPainter::Antialiasing, false);
            return;
        }
        painter->save();
        painter->resetTransform();
        if (z > 1.0)
            painter->scale(z, z);
        const double scale = std::max(z, 1.0);
        const QPointF at(viewRect.width() * 0.5 / scale - dabImage->width() / 2,
                         viewRect.height() * 0.5 / scale - dabImage->height() / 2);
        painter->drawImage(at, *dabImage);
        painter->drawImage(at, *dabImage);
        painter->restore();
    }
    painter->setBrush(Qt::NoBrush);
    painter->setPen(cursorPens.darkHalfSolid);
    const QPointF p = brushPos;
    if (eraseMode) {
        painter->drawLine(QPointF(p.x() - half, p.y()), QPointF(p.x() + half, p.y()));
    } else {
        painter->drawLine(QPointF(p.x(), p.y() - half), QPointF(p.x(), p.y() + half));
        painter->drawLine(QPointF(p.x() - half, p.y()), QPointF(p.x() + half, p.y()));
    }
    const float d = currentStroke->Diameter(imageRect.Width(), imageRect.Height());
    const int radius = int(0.5f * d);
    const int outer =
        int(std::ceil(d + std::max(1.0f, (0.95f * currentStroke->feather + 0.05f) * d))) / 2;
    if (radius > 6) {
        painter->drawEllipse(p, radius, radius);
        painter->setPen(cursorPens.darkSolid);
        painter->drawEllipse(p, radius, radius);
        painter->setPen(cursorPens.darkHalfDashed);
        painter->drawEllipse(p, outer, outer);
        painter->setPen(cursorPens.darkDashed);
        painter->drawEllipse(p, outer, outer);
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace pigmora
