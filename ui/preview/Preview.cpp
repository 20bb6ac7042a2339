/*
 * Paints the photo with its matte, split view, shadow and caption as the background of a graphics
 * scene, and a progress bar as its foreground. The tiles render the pixels and report by signals;
 * each paint fetches whatever pixmap they have. Zoom, image and geometry changes just set
 * layoutPending_, and the next paint passes the view geometry to the tiles. The filter steps need
 * that geometry, so they put themselves off until a paint has set geometryReady_. Errors from
 * paints and steps end in one message box, opened later from the event loop.
 */
#include "ui/preview/Preview.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <algorithm>
#include <new>

#include "app/BaseGraphicsApplication.h"
#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "image/KVColor.h"
#include "platform/PreferenceKeys.h"
#include "render/RenderPipeline.h"

namespace pigmora {

namespace {

constexpr int kProgressIntervalMs = 100;
constexpr int kStepRepaintMs = 100;
constexpr int kGeometryRetryMs = 1;
constexpr int kBusyRepaintMs = 200;
constexpr int kIdleRepaintMs = 500;
constexpr double kMinimumZoom = 0.01;
constexpr double kMaximumZoom = 1.0;
constexpr double kMinimumImageSide = 3.0;
const QColor kSurround(191, 191, 191);
constexpr int kShadowDepth = 14;
constexpr int kCornerInset = 15;
// Entry 0 lies next to the image and entry 13 furthest out. The last grey, 190, is one below the
// surround's 191, so the shadow ends without a visible rim.
constexpr int kShadowGrey[kShadowDepth] = {144, 151, 157, 163, 168, 173, 177,
                                           180, 183, 185, 187, 188, 189, 190};

QColor SettingColor(QSettings& settings, const QString& key, const QString& fallback) {
    KVColor color;
    color.FromString(settings.value(key, fallback).toString());
    unsigned char r = 0, g = 0, b = 0;
    color.ToRGB(r, g, b);
    return QColor(r, g, b);
}

// The brush under transparent pixels, from the preferences; false for none.
bool MatteBrush(QBrush& brush, QPoint origin) {
    QSettings settings;
    settings.beginGroup(prefs::kFilterDialogGroup);
    switch (settings.value(prefs::kPreviewMatte, 0).toInt()) {
        case 0: {
            // A stored size of zero or less, or text that is no number, becomes 1; the cell image
            // would otherwise be empty and could not be painted on.
            const int n = std::max(1, settings
                                          .value(prefs::kPreviewCheckerboardSize,
                                                 prefs::kDefaultPreviewCheckerboardSize)
                                          .toInt());
            const QColor one = SettingColor(settings, prefs::kPreviewCheckerboardColor1,
                                            QString::fromLatin1(prefs::kDefaultCheckerboardColor1));
            const QColor two = SettingColor(settings, prefs::kPreviewCheckerboardColor2,
                                            QStringLiteral("RGB: 255 255 255  "));
            // One period of the pattern, which the texture brush repeats: n = 8 gives a 16 x 16
            // image whose second colour fills the top right and bottom left 8 x 8 cells.
            QImage cells(2 * n, 2 * n, QImage::Format_RGB32);
            cells.fill(one);
            QPainter p(&cells);
            p.fillRect(n, 0, n, n, two);
            p.fillRect(0, n, n, n, two);
            p.end();
            brush = QBrush(cells);
            brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
            return true;
        }
        case 1:
            brush = QBrush(Qt::black);
            return true;
        case 2:
            brush = QBrush(Qt::gray);
            return true;
        case 3:
            brush = QBrush(Qt::white);
            return true;
        case 4:
            brush = QBrush(SettingColor(settings, prefs::kCustomMatteColor,
                                        QString::fromLatin1(prefs::kDefaultCustomMatteColor)));
            return true;
        default:
            // An unknown stored value gives the surround colour, so transparent parts look like
            // the area around the image.
            brush = QBrush(kSurround);
            return true;
    }
}

// The corner picture's outside half at an image edge e on the side d (+1 beyond the right or
// bottom edge, -1 before the left or top one), and its inside half, first and last inclusive.
std::pair<int, int> OutsideSpan(int e, int d) {
    // For e = 100 this gives 100 to 114 beyond a right or bottom edge and 85 to 99 before a left
    // or top one.
    return d > 0 ? std::pair{e, e + kCornerInset - 1} : std::pair{e - kCornerInset, e - 1};
}
std::pair<int, int> InsideSpan(int e, int d) {
    // For e = 100 this gives 86 to 99 (14 pixels) at a right or bottom edge, because the edge
    // lines still draw pixel 85, but 100 to 114 (15 pixels) at a left or top one, where they start
    // at 115.
    return d > 0 ? std::pair{e - (kCornerInset - 1), e - 1} : std::pair{e, e + kCornerInset - 1};
}

// The L-shaped band outside the image where a corner picture shows: the strip beside the
// side edge joined with the strip beyond the other one. Each reaches 15 pixels along the image
// on its side, to where the edge lines begin (x + 15) or end (x + w - 15); mirroring the
// bottom-right band instead would leave a one-pixel gap of surround before the lines on the
// left and top, since those lines start one pixel further in than they end on the right.
QRegion CornerBand(int ex, int ey, int dx, int dy) {
    // Spans include their last pixel, hence the + 1 in width and height.
    const auto rect = [](std::pair<int, int> c, std::pair<int, int> r) {
        return QRegion(c.first, r.first, c.second - c.first + 1, r.second - r.first + 1);
    };
    const auto both = [](std::pair<int, int> a, std::pair<int, int> b) {
        return std::pair{std::min(a.first, b.first), std::max(a.second, b.second)};
    };
    return rect(OutsideSpan(ex, dx), both(InsideSpan(ey, dy), OutsideSpan(ey, dy)))
        .united(rect(both(InsideSpan(ex, dx), OutsideSpan(ex, dx)), OutsideSpan(ey, dy)));
}

}  // namespace

Preview::Preview(IHostAdapter* host, QObject* parent)
    : QGraphicsScene(parent), host_(host), tiles_(host) {
    setBackgroundBrush(QBrush(Qt::gray));
    const Rect r = host_ ? host_->GetImageRect() : Rect();
    setSceneRect(QRectF(0, 0, r.Width(), r.Height()));
    SetupForCurrentImage();
    connect(&tiles_, &TileRenderer::newPixmapAvailable, this, [this] { update(); });
    // Queued: a box must not open inside the tile code that reported it.
    connect(&tiles_, &TileRenderer::renderingError, this, &Preview::showError,
            Qt::QueuedConnection);
    connect(&tiles_, &TileRenderer::FullResCompleted, this, &Preview::allDone);
    connect(&tiles_, &TileRenderer::forcePipelineRerun, this, &Preview::forwardRerunRequest);
    renderClock_.start();
    LoadCorners();
    progressTimer_.setInterval(kProgressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, &Preview::updateProgress);
    nextProgressRepaint_ = QDeadlineTimer(0);
}

Preview::~Preview() {
    progressTimer_.stop();
    // The base class would take the scene from its views only after the tiles are gone, and a
    // view zoomed in resets its scroll bars then, reporting a geometry change whose redraw
    // reaches the tiles. Taken here, while everything is whole, that redraw finds them alive.
    for (QGraphicsView* view : views())
        view->setScene(nullptr);
    // The tiles abort and wait for their tasks in their own destructors, without events.
    tiles_.AbortAll();
}

void Preview::LoadCorners() {
    const QImage corner(QStringLiteral(":/corner.png"));
    if (corner.isNull())
        return;
    // The loaded picture is the bottom right corner; its mirrorings follow as bottom left, top
    // left and top right. DrawShadow's corner table relies on this order. Without the picture the
    // entries stay null and only the straight shadow lines are drawn.
    corners_ = {corner, corner.mirrored(true, false), corner.mirrored(true, true),
                corner.mirrored(false, true)};
}

bool Preview::HasImage() const {
    return host_ && host_->GetImageCount() != 0 && host_->GetCurrentImage() != -1;
}

QWidget* Preview::Viewport() const {
    // Drawing is laid out for the first view alone; without a view this is null and nothing is
    // painted.
    const QList<QGraphicsView*> all = views();
    return all.isEmpty() ? nullptr : all.first()->viewport();
}

// Clamps the request, then raises it so that neither side shows smaller than 3 pixels: a scene 200
// pixels wide at 0.01 would show 2 pixels, so the zoom becomes 3 / 200 = 0.015. No repaint is
// requested here; the new layout waits for the next one.
bool Preview::SetZoom(double z) {
    z = std::clamp(z, kMinimumZoom, kMaximumZoom);
    if (z == zoom_)
        return false;
    zoom_ = z;
    const QRectF scene = sceneRect();
    if (scene.width() > 0 && zoom_ * scene.width() < kMinimumImageSide)
        zoom_ = kMinimumImageSide / scene.width();
    if (scene.height() > 0 && zoom_ * scene.height() < kMinimumImageSide)
        zoom_ = kMinimumImageSide / scene.height();
    layoutPending_ = true;
    emit CurrentZoomChanged(zoom_);
    return true;
}

void Preview::SetupForCurrentImage() {
    const Rect r = host_ ? host_->GetImageRect() : Rect();
    setSceneRect(QRectF(0, 0, r.Width(), r.Height()));
    layoutPending_ = true;
    // Holds the filter steps back until a paint has given the tiles the geometry of this image.
    geometryReady_ = false;
    errorState_ = false;
    // The media keep the working source they read from the first photo they saw.
    if (!tiles_.IsBusy()) {
        GeneralFilter* general = GeneralFilter::Instance();
        if (RenderPipeline<unsigned char>* pipeline =
                general && general->filter ? general->filter->GetPipeline8() : nullptr)
            pipeline->ReleaseData();
    }
    captionFont_ = QFont(font().family(), 10);
    caption_ = host_ ? host_->GetCurrentImageName() : QString();
    if (caption_.isEmpty()) {
        // A zero height is what tells DrawImage to leave the caption out.
        captionWidth_ = captionHeight_ = 0;
    } else {
        const QSize size = QFontMetrics(captionFont_).size(Qt::TextSingleLine, caption_);
        captionWidth_ = size.width();
        captionHeight_ = size.height();
    }
    update();
}

bool Preview::WaitForRendering() {
    tiles_.WaitUntilIdle();
    return true;
}

void Preview::GeometryHasChanged() {
    layoutPending_ = true;
}

void Preview::setShowOriginal(bool show) {
    beforeView_ = show;
    update();
}

void Preview::setSplitMode(SPLITMODE mode) {
    // A value outside the enumeration's range turns the split off.
    splitMode_ = (mode >= kSplitNone && mode <= kSplitRightOriginal) ? mode : kSplitNone;
    update();
}

void Preview::abortRendering() {
    tiles_.AbortAll();
}

void Preview::allDone() {
    progress_ = 1.0;
    // Hides the bar at the next paint instead of letting it linger for kIdleRepaintMs.
    renderPending_ = false;
    emit PreviewProcessingDone();
}

void Preview::forwardRerunRequest() {
    emit forcePipelineRerun();
}

void Preview::updateProgress() {
    // The timer ticks every 100 ms, but drawForeground moves the deadline on with each bar it
    // draws, so repaints asked for here come about 200 ms apart while busy and 500 ms apart
    // otherwise.
    if (nextProgressRepaint_.hasExpired())
        update();
}

void Preview::showError(PreviewErrorException error) {
    if (messageOpen_)
        return;
    // The box runs its own event loop, in which further queued errors can arrive; the flag drops
    // them instead of stacking boxes.
    messageOpen_ = true;
    QMessageBox::critical(QApplication::focusWidget(), BaseGraphicsApplication::ProductName(),
                          error.Message(), QMessageBox::Ok);
    messageOpen_ = false;
}

void Preview::ShowErrorLater(const PreviewErrorException& error) {
    if (messageOpen_)
        return;
    // Counts as open from now on, so that errors meanwhile are dropped as while it shows.
    messageOpen_ = true;
    // Errors can be caught in the middle of a paint, where no box may open, so the call goes
    // through the event loop. With this as its context it is discarded if the scene is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            // Must be cleared before the call, or showError would take the box as already open and
            // return.
            messageOpen_ = false;
            showError(error);
        },
        Qt::QueuedConnection);
}

void Preview::FailedStep(const PreviewErrorException& error) {
    // Stops paints from repeating the failing work and its message. drawBackground tries again
    // once the layout or the parameters change, so the pending layout is cleared below; a new
    // image also ends the state.
    errorState_ = true;
    ShowErrorLater(error);
    layoutPending_ = false;
}

// Runs a step without letting an exception escape into Qt's event handling, which does not support
// that. Preview errors and lack of memory are reported and enter the error state; anything else is
// dropped without a message.
template <typename F>
void Preview::ReportedStep(F step) {
    try {
        step();
    } catch (const PreviewErrorException& e) {
        FailedStep(e);
    } catch (const std::bad_alloc&) {
        FailedStep(PreviewErrorException(KVResult::OutOfMemory));
    } catch (...) {
        // A failed read is tried again by the next paint or step.
    }
}

void Preview::RunFilterStep1() {
    if (!HasImage())
        return;
    // Asks for the paint that supplies the geometry and looks again after 1 ms, for as long as it
    // takes; the check above ends the retries if the image goes away.
    if (!geometryReady_) {
        update();
        QTimer::singleShot(kGeometryRetryMs, this, &Preview::RunFilterStep1);
        return;
    }
    progress_ = 0.0;
    renderPending_ = true;
    renderClock_.restart();
    // Gives the progress bar a chance to appear even if the tiles deliver no pixmap by then.
    QTimer::singleShot(kStepRepaintMs, this, [this] { update(); });
    // Comes last, so that if the tiles complete during the call, the values set by allDone are not
    // overwritten by the starting ones.
    ReportedStep([this] { tiles_.Step1(); });
}

void Preview::RunFilterStep2() {
    if (!host_ || host_->GetImageCount() == 0)
        return;
    if (!geometryReady_) {
        update();
        // The retry goes to step 1, so a step 2 asked for before the first paint restarts the run
        // from the beginning.
        QTimer::singleShot(kGeometryRetryMs, this, &Preview::RunFilterStep1);
        return;
    }
    renderClock_.restart();
    QTimer::singleShot(kStepRepaintMs, this, [this] { update(); });
    ReportedStep([this] { tiles_.Step2(); });
}

void Preview::drawBackground(QPainter* painter, const QRectF& rect) {
    // painting_ turns away a paint that arrives while another is still in DrawImage.
    if (zoom_ == 0.0 || painting_)
        return;
    if (!HasImage()) {
        // There is nothing to lay out, so the geometry counts as settled.
        layoutPending_ = false;
        geometryReady_ = true;
        painter->fillRect(rect, Qt::white);
        return;
    }
    GeneralFilter* general = GeneralFilter::Instance();
    const ParameterMap current = general ? general->parameters : ParameterMap();
    if (errorState_) {
        // Same layout and same parameters would fail again, so nothing is drawn until one of them
        // differs.
        if (!layoutPending_ && current == drawnParameters_)
            return;
        errorState_ = false;
    }
    QWidget* viewport = Viewport();
    if (!viewport)
        return;
    painting_ = true;
    drawnParameters_ = current;
    const QRectF visible = rect.intersected(sceneRect());
    bool drawn = false;
    // Saved and restored outside the guarded step, so the painter gets its state back even when
    // DrawImage throws halfway.
    painter->save();
    ReportedStep([&] {
        DrawImage(painter, rect, viewport);
        drawn = true;
    });
    painter->restore();
    // Sent only after a successful draw with a new layout. Both flags are still set here: a
    // listener that repaints at once is turned away, and a layout it requests is cleared below.
    if (drawn && layoutPending_)
        emit CurrentRectangleChanged(visible);
    layoutPending_ = false;
    painting_ = false;
}

void Preview::DrawImage(QPainter* painter, const QRectF& exposed, QWidget* viewport) {
    const int vw = viewport->width();
    const int vh = viewport->height();
    const QRectF visible = exposed.intersected(sceneRect());
    // Without a pending layout the offset from the last one stays in use.
    if (layoutPending_) {
        imageOffset_ = tiles_.SetViewGeometry(exposed, sceneRect(), QRectF(0, 0, vw, vh), zoom_);
        geometryReady_ = true;
    }
    // The painter arrives in scene coordinates; from here on everything is in viewport pixels,
    // with the zoom already contained in the pixmaps.
    painter->resetTransform();
    painter->setPen(Qt::NoPen);
    painter->fillRect(QRect(0, 0, vw, vh), kSurround);

    QBrush matte;
    const bool hasMatte =
        host_->GetPixelFormat(nullptr).hasAlpha &&
        MatteBrush(matte, QPoint(int(visible.x() * zoom_), int(visible.y() * zoom_)));
    const QPoint position = viewport->mapToGlobal(imageOffset_);
    QPixmap* pixmap = beforeView_ ? tiles_.GetSourcePixmap(position) : tiles_.GetPixmap(position);
    // Without a pixmap the caption is placed as if the image ended at its top edge.
    int bottom = imageOffset_.y();
    if (pixmap) {
        const QRect area(imageOffset_, pixmap->size());
        if (hasMatte)
            painter->fillRect(area, matte);
        painter->drawPixmap(imageOffset_, *pixmap);
        DrawShadow(painter, area.x(), area.y(), area.width(), area.height());
        bottom = imageOffset_.y() + pixmap->height();
    }
    DrawSplit(painter, position);
    // The caption is left out rather than drawn over the image. With vh = 600 and a text height of
    // 16 it fills rows 583 to 598, so the image may reach down to row 582.
    if (captionHeight_ > 0 && bottom <= vh - 1 - captionHeight_) {
        painter->setFont(captionFont_);
        painter->setPen(Qt::black);
        painter->drawText(QRect(0, vh - 1 - captionHeight_, vw, captionHeight_), Qt::AlignHCenter,
                          caption_);
    }
}

void Preview::DrawSplit(QPainter* painter, QPoint position) {
    if (splitMode_ == kSplitNone)
        return;
    // The source pixmap covers the whole image, and just the half showing the original is copied
    // over the filtered picture. With an odd height of 101 the top half has 50 rows and the bottom
    // half 51, so the two meet without a gap.
    QPixmap* source = tiles_.GetSplitSourcePixmap(position);
    if (!source)
        return;
    const int x = imageOffset_.x();
    const int y = imageOffset_.y();
    const int w = source->width();
    const int h = source->height();
    QLine line;
    switch (splitMode_) {
        case kSplitTopOriginal:
            painter->drawPixmap(x, y, *source, 0, 0, w, h / 2);
            line = QLine(x, y + h / 2, x + w, y + h / 2);
            break;
        case kSplitLeftOriginal:
            painter->drawPixmap(x, y, *source, 0, 0, w / 2, h);
            line = QLine(x + w / 2, y, x + w / 2, y + h);
            break;
        case kSplitBottomOriginal:
            painter->drawPixmap(x, y + h / 2, *source, 0, h / 2, w, h - h / 2);
            line = QLine(x, y + h / 2, x + w, y + h / 2);
            break;
        case kSplitRightOriginal:
            painter->drawPixmap(x + w / 2, y, *source, w / 2, 0, w - w / 2, h);
            line = QLine(x + w / 2, y, x + w / 2, y + h);
            break;
        default:
            return;
    }
    painter->setPen(QPen(Qt::gray, 1));
    painter->drawLine(line);
}

void Preview::DrawShadow(QPainter* painter, int x, int y, int w, int h) {
    const int m = std::min(w, h);
    // Fades the shadow out for small images by their shorter side: 200 pixels or more give 1, 114
    // give 0.5, and 28 or fewer give no shadow.
    const double opacity = m < 200 ? std::clamp((m - 28) / 172.0, 0.0, 1.0) : 1.0;
    if (opacity <= 0.0)
        return;
    painter->setOpacity(opacity);
    // Each pass draws one pixel further out on all four sides. For x = 100 and w = 300 the left
    // lines run from column 99 to 86 and the right ones from 400 to 413, so none touches the
    // image.
    for (int i = 0; i < kShadowDepth; ++i) {
        painter->setPen(QPen(QColor(kShadowGrey[i], kShadowGrey[i], kShadowGrey[i]), 1));
        painter->drawLine(x + 15, y - 1 - i, x + w - 15, y - 1 - i);
        painter->drawLine(x - 1 - i, y + 15, x - 1 - i, y + h - 15);
        painter->drawLine(x + w + i, y + 15, x + w + i, y + h - 15);
        painter->drawLine(x + 15, y + h + i, x + w - 15, y + h + i);
    }
    if (!corners_[0].isNull()) {
        struct Corner {
            int index, ex, ey, dx, dy;
        };
        const Corner corners[] = {
            {0, x + w, y + h, 1, 1},
            {1, x, y + h, -1, 1},
            {2, x, y, -1, -1},
            {3, x + w, y, 1, -1},
        };
        for (const Corner& c : corners) {
            // The corner picture also reaches over the image, so the clip keeps it to the band
            // outside.
            painter->setClipRegion(CornerBand(c.ex, c.ey, c.dx, c.dy));
            painter->drawImage(c.ex - kCornerInset, c.ey - kCornerInset,
                               corners_[std::size_t(c.index)]);
        }
        painter->setClipping(false);
    }
    // The split view and caption are drawn later with the same painter and must be opaque.
    painter->setOpacity(1.0);
}

void Preview::drawForeground(QPainter* painter, const QRectF&) {
    painter->save();
    painter->resetTransform();
    const bool busy = tiles_.IsBusy();
    QWidget* viewport = Viewport();
    // The bar lingers between the passes of a render, never over a finished picture (or
    // before the first render asked for).
    if (viewport && (busy || (renderPending_ && renderClock_.elapsed() < kIdleRepaintMs))) {
        // Started from the paint, the timer then keeps asking for the repaints that advance the
        // bar.
        if (!progressTimer_.isActive())
            progressTimer_.start();
        if (busy) {
            renderClock_.restart();
            // At least a tenth is filled, so the bar is visible from the start.
            progress_ = std::max(0.1, tiles_.GetProgress());
            nextProgressRepaint_ = QDeadlineTimer(kBusyRepaintMs);
        } else {
            nextProgressRepaint_ = QDeadlineTimer(kIdleRepaintMs);
        }
        painter->setRenderHint(QPainter::Antialiasing, true);
        const int vw = viewport->width();
        const int vh = viewport->height();
        // Sizes follow the viewport: 1000 x 600 gives a bar 200 wide and 12 high at (400, 540),
        // with a border and corner radius r of 3.
        const int b = std::max(2, int(0.02 * vh));
        const int left = int(0.4 * vw);
        const int top = int(0.9 * vh);
        const int width = int(0.2 * vw);
        const int r = int(0.33 * b);
        painter->setPen(Qt::black);
        painter->setBrush(Qt::black);
        painter->drawRoundedRect(QRect(left, top, width, b), r, r, Qt::AbsoluteSize);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::gray);
        const int filled = int((width - 2 * r) * progress_);
        // A QRect made from two points includes both, hence the - 1. In the example above,
        // progress 0.5 fills 97 columns, 403 to 499, in rows 543 to 548.
        painter->drawRect(
            QRect(QPoint(left + r, top + r), QPoint(left + r + filled - 1, top + b - 1 - r)));
    } else if (progressTimer_.isActive()) {
        // One last repaint of the whole scene clears what is left of the bar before the timer
        // stops.
        update();
        progressTimer_.stop();
    }
    painter->restore();
}

}  // namespace pigmora
