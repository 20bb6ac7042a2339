/*
 * Schedules two preview tiles so that a quick coarse picture appears before the sharp one.
 * SetViewGeometry() aims both tiles, then Step1() starts the low pass or, without progressive
 * preview, the full one. When the low tile is done, the full pass is queued, and GetPixmap() picks
 * the best picture at hand at each stage. The pending flags record which pass is still wanted;
 * clearing one cancels a retry already posted or polled. An aborted tile may stay busy for a
 * while, so starts wait for IsBusy() to turn false through the event loop rather than block.
 */
#include "ui/preview/TileRenderer.h"

#include <QCoreApplication>
#include <QSettings>
#include <cmath>
#include <new>

#include "filter/Filter.h"
#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "platform/PreferenceKeys.h"

namespace pigmora {

namespace {

constexpr int kPollMs = 5;
constexpr double kLowLevel = 3.0;
constexpr double kFullLevel = 1.0;
constexpr int kMinimumSide = 4;

// The setting is kept per filter, in a group named by the filter's ID inside the dialog's group.
// Without a current filter the dialog's group itself is read, and a missing value counts as on.
bool ProgressivePreference() {
    QSettings settings;
    settings.beginGroup(prefs::kFilterDialogGroup);
    GeneralFilter* general = GeneralFilter::Instance();
    if (general && general->filter)
        settings.beginGroup(general->filter->GetFilterID());
    return settings.value(prefs::kUseProgressivePreview, true).toBool();
}

}  // namespace

TileRenderer::TileRenderer(IHostAdapter* host, QObject* parent)
    : QObject(parent), host_(host), lowTile_(kLowLevel, host), fullTile_(kFullLevel, host) {
    connect(&lowTile_, &PreviewTile::processDone, this, &TileRenderer::LowResProcessingDone);
    connect(&fullTile_, &PreviewTile::processDone, this, &TileRenderer::FullResProcessingDone);
    for (PreviewTile* tile : {&lowTile_, &fullTile_}) {
        connect(tile, &PreviewTile::renderingError, this, &TileRenderer::processError);
        connect(tile, &PreviewTile::forcePipelineRerun, this, &TileRenderer::forwardRerunRequest);
    }
    // The timer repeats until stopped, so each path that starts or cancels the full pass has to
    // stop it.
    pollTimer_.setInterval(kPollMs);
    connect(&pollTimer_, &QTimer::timeout, this, &TileRenderer::ProcessFullRes);
}

TileRenderer::~TileRenderer() {
    pollTimer_.stop();
    AbortAll();
}

QSize TileRenderer::ComputeDisplaySize(int imageWidth, int imageHeight, double zoom, int level) {
    // Rounds to the nearest pixel, then down to a multiple of the level: 1000 pixels at zoom 0.5
    // and level 3 give 500, then 3 * 166 = 498. The minimum side is applied last and wins over the
    // multiple, so a result of 3 becomes 4.
    const int l = zoom >= 2.0 ? 1 : std::max(level, 1);
    const int w = l * (int(std::floor(imageWidth * zoom + 0.5)) / l);
    const int h = l * (int(std::floor(imageHeight * zoom + 0.5)) / l);
    return QSize(std::max(w, kMinimumSide), std::max(h, kMinimumSide));
}

QPoint TileRenderer::SetViewGeometry(const QRectF& exposed, const QRectF& scene,
                                     const QRectF& viewport, double zoom) {
    // Read again for each view, so a changed preference takes effect with the next geometry
    // change.
    progressive_ = ProgressivePreference() && zoom < 2.0;
    const QRectF visible = exposed.intersected(scene);
    const int vw = int(viewport.width());
    const int vh = int(viewport.height());
    const Rect image = host_->GetImageRect();
    const QSize display = ComputeDisplaySize(image.Width(), image.Height(), zoom, int(kLowLevel));
    const int dw = display.width();
    const int dh = display.height();
    // Per axis: the visible span in display pixels, and the image's offset in the viewport
    // (centred when it is smaller).
    struct Axis {
        double start, length;
        int offset;
    };
    const auto axis = [zoom](int d, int v, double start, double length) {
        // A larger image is cropped: at zoom 0.5 a span starting at 101 with length 333 starts at
        // display pixel 51 and is 166 long. A smaller one is shown whole and centred: 300 pixels
        // in a viewport of 500 get the offset 100.
        if (d > v)
            return Axis{std::floor(zoom * start + 0.5), double(int(zoom * length)), 0};
        return Axis{0.0, double(d), (v - d) / 2};
    };
    const Axis x = axis(dw, vw, visible.x(), visible.width());
    const Axis y = axis(dh, vh, visible.y(), visible.height());
    const QPoint offset(x.offset, y.offset);
    const QRectF displayVisible(x.start, y.start, x.length, y.length);
    // What the tiles are rendering belongs to the old view, so both are aborted before they get
    // the new one.
    lowTile_.Abort();
    fullTile_.Abort();
    lowTile_.SetView(visible, displayVisible, dw, dh, zoom);
    fullTile_.SetView(visible, displayVisible, dw, dh, zoom);
    return offset;
}

void TileRenderer::StartLowPass() {
    // Cleared before the start, so that when the tile is done a set flag can only mean a newer
    // request.
    lowPending_ = false;
    lowTile_.FetchSource();
    lowTile_.StartPipeline();
    // Sent before any result exists: while the low result is stale, GetPixmap() hands out the
    // unfiltered source.
    emit newPixmapAvailable();
}

void TileRenderer::StartFullPass() {
    pollTimer_.stop();
    fullPending_ = false;
    fullTile_.FetchSource();
    fullTile_.StartPipeline();
}

void TileRenderer::Step1() {
    if (progressive_) {
        // A new low pass makes the waiting full pass obsolete; LowResProcessingDone() asks for it
        // again.
        lowPending_ = true;
        fullPending_ = false;
        pollTimer_.stop();
        fullTile_.Abort();
        if (IsBusy()) {
            PostLowRes();
            return;
        }
        StartLowPass();
        return;
    }
    // Without progressive preview a busy tile only delays the full pass: the flag stays set and
    // the timer calls ProcessFullRes() until both tiles are idle.
    fullPending_ = true;
    if (IsBusy()) {
        fullTile_.Abort();
        pollTimer_.start();
        return;
    }
    StartFullPass();
}

void TileRenderer::Step2() {}

template <typename F>
void TileRenderer::Reported(F step) {
    // Exceptions must not escape into Qt's event loop, so they become renderingError signals here.
    // Step1() calls the passes directly and lets its caller catch.
    try {
        step();
    } catch (const PreviewErrorException& e) {
        emit renderingError(e);
    } catch (const std::bad_alloc&) {
        emit renderingError(PreviewErrorException(KVResult::OutOfMemory));
    } catch (...) {
        // A failed read is tried again by the next step.
    }
}

void TileRenderer::PostLowRes() {
    // One posted retry at a time, however many requests arrive while a tile is busy.
    if (lowPosted_)
        return;
    lowPosted_ = true;
    QMetaObject::invokeMethod(this, &TileRenderer::ProcessLowRes, Qt::QueuedConnection);
}

void TileRenderer::ProcessLowRes() {
    // Cleared first, or the PostLowRes() at the end could not queue the next try.
    lowPosted_ = false;
    // The request may have been met by Step1() or dropped by WaitUntilIdle() since this call was
    // posted.
    if (!lowPending_)
        return;
    pollTimer_.stop();
    fullTile_.Abort();
    if (!IsBusy()) {
        Reported([this] { StartLowPass(); });
        return;
    }
    PostLowRes();
}

// Reached both from the poll timer and from the call posted after a low pass.
void TileRenderer::ProcessFullRes() {
    if (!fullPending_) {
        pollTimer_.stop();
        return;
    }
    if (IsBusy()) {
        fullTile_.Abort();
        // Starting an active timer would restart its interval.
        if (!pollTimer_.isActive())
            pollTimer_.start();
        return;
    }
    Reported([this] { StartFullPass(); });
}

void TileRenderer::LowResProcessingDone() {
    // The older full result must not cover the newer low one.
    if (progressive_)
        fullTile_.SetResultStale(true);
    emit newPixmapAvailable();
    // If a newer low pass is wanted, its posted retry goes first and the full pass waits for that
    // one's result. The call is queued so that the full pass does not start inside the low tile's
    // own signal.
    if (!lowPending_) {
        fullPending_ = true;
        QMetaObject::invokeMethod(this, &TileRenderer::ProcessFullRes, Qt::QueuedConnection);
    }
}

void TileRenderer::FullResProcessingDone() {
    emit FullResCompleted();
    emit newPixmapAvailable();
}

void TileRenderer::processError(PreviewErrorException error) {
    emit renderingError(error);
}

void TileRenderer::forwardRerunRequest() {
    emit forcePipelineRerun();
}

QPixmap* TileRenderer::GetPixmap(QPoint position) {
    // A fresh full result can still lack a pixmap, in which case the low tile is used.
    if (!fullTile_.ResultStale())
        if (QPixmap* full = fullTile_.GetResultPixmap(position))
            return full;
    if (!progressive_ || lowTile_.ResultStale())
        return lowTile_.GetSourcePixmap(position);
    return lowTile_.GetResultPixmap(position);
}

QPixmap* TileRenderer::GetSplitSourcePixmap(QPoint position) {
    // Until the full tile has fetched its source, the low tile's coarser one stands in for it.
    if (fullTile_.SourceNeeded())
        return lowTile_.GetSourcePixmap(position);
    return fullTile_.GetSourcePixmap(position);
}

QPixmap* TileRenderer::GetSourcePixmap(QPoint position) {
    return fullTile_.GetSourcePixmap(position);
}

bool TileRenderer::IsBusy() const {
    return lowTile_.IsBusy() || fullTile_.IsBusy();
}

double TileRenderer::GetProgress() const {
    // Only the full pass counts: the value is 0 during a low pass as well as when idle.
    return fullTile_.IsBusy() ? fullTile_.GetProgress() : 0.0;
}

void TileRenderer::WaitUntilIdle() {
    // A wait drops the passes still asked for: the caller is about to change what they render.
    lowPending_ = false;
    fullPending_ = false;
    pollTimer_.stop();
    AbortAll();
    // The abort is repeated each round because an event served here may have started another pass.
    // The loop sleeps until some event arrives, and callers must expect other slots to run before
    // it returns.
    while (IsBusy()) {
        AbortAll();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void TileRenderer::AbortAll() {
    lowTile_.Abort();
    fullTile_.Abort();
}

}  // namespace pigmora
