// The mask tool's keys, while the tool is shown: B and E pick the tool (a held E erases only
// while it is held), M and O toggle the overlay (or show it while held), R resets the layers,
// [ and ] step the brush size and the digits set the amount.
#include <algorithm>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>

#include "ui/mask/InPreviewPaintControl.h"

namespace pigmora {

namespace {

bool IsTextField(QObject* watched) {
    return qobject_cast<QLineEdit*>(watched) || qobject_cast<QTextEdit*>(watched) ||
           qobject_cast<QComboBox*>(watched);
}

}  // namespace

bool InPreviewPaintControl::IsKeyForToolWindow(QObject* watched) const {
    // Qt shows a key to the QWindow before the widget that gets it: only widgets count. And
    // only the keys of the window that holds the tool: a dialog opened over it, a completer's
    // or a list's pop-up (each a window of its own) and any other window keep their letters.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    const QWidget* target = widget->window();
    if (target == QWidget::window())
        return true;
    const QGraphicsScene* preview = scene();
    if (!preview)
        return false;
    const QList<QGraphicsView*> views = preview->views();
    return std::any_of(views.begin(), views.end(),
                       [target](const QGraphicsView* view) { return view->window() == target; });
}

bool InPreviewPaintControl::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    if (strokeInProgress || !QGraphicsItem::isVisible() || IsTextField(watched) ||
        !IsKeyForToolWindow(watched))
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int code = keyEvent->key();
    const bool repeat = keyEvent->isAutoRepeat();

    if (type == QEvent::KeyRelease) {
        switch (code) {
            case Qt::Key_E:
                if (repeat) {
                    toolKeyHeld = true;
                } else if (toolKeyHeld) {
                    eraseMode = false;
                    emit SetPaintMode(true);
                }
                return true;
            case Qt::Key_M:
            case Qt::Key_O:
                if (repeat) {
                    toolKeyHeld = true;
                } else if (toolKeyHeld) {
                    if (overlayShown)
                        QGraphicsItem::update();
                    overlayShown = false;
                    emit SetMaskOverlayCheckbox(false);
                } else {
                    emit SetMaskOverlayCheckbox(overlayShown);
                }
                return true;
            default:
                return false;
        }
    }

    switch (code) {
        case Qt::Key_B:
            if (!repeat) {
                eraseMode = false;
                emit SetPaintMode(true);
            }
            return true;
        case Qt::Key_E:
            if (repeat) {
                toolKeyHeld = true;
                return true;
            }
            toolKeyHeld = false;
            if (eraseMode)
                return false;
            eraseMode = true;
            emit SetEraseMode(true);
            return true;
        case Qt::Key_M:
        case Qt::Key_O: {
            if (repeat) {
                toolKeyHeld = true;
                return true;
            }
            toolKeyHeld = false;
            const bool shown = !overlayShown;
            if (shown)
                UpdateCurrentMask();
            if (shown != overlayShown)
                QGraphicsItem::update();
            overlayShown = shown;
            emit SetMaskOverlayCheckbox(shown);
            return true;
        }
        case Qt::Key_R:
            Reset();
            return true;
        case Qt::Key_BracketLeft:
        case Qt::Key_BracketRight: {
            if (keyEvent->modifiers() != Qt::NoModifier)
                return false;
            const int step = code == Qt::Key_BracketLeft ? -1 : 1;
            brushSize = float(std::clamp(int(brushSize) + step, 0, 100));
            emit SetBrushSizeSlider(kSizeKey, int(brushSize));
            NewStroke();
            QGraphicsItem::update();
            return true;
        }
        default:
            break;
    }
    // A number box keeps its digits (the brush Size box has the focus after a drag of its
    // slider); every other key of the tool works there as anywhere.
    if (code >= Qt::Key_0 && code <= Qt::Key_9 && !qobject_cast<QAbstractSpinBox*>(watched)) {
        const int digit = code - Qt::Key_0;
        const int value = digit == 0 ? 100 : 10 * digit;
        emit SetFlowSlider(kFlowKey, value);
        BrushFlowChanged(kFlowKey, value);
        return true;
    }
    return false;
}

}  // namespace pigmora
