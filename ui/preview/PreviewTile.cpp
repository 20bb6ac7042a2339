/*
 * Renders one resolution level of the preview in the background and turns the pixels into pixmaps
 * at display size. SetView fixes the render, display and painted rects, FetchSource reads the
 * visible pixels, and StartPipeline fills context_ and launches the first stage. From there the
 * watcher drives the run: when a stage's tasks finish, advanceStage settles it and starts the
 * next, until PublishResult stores the result and emits processDone. requestGeneration_ counts
 * view changes and source reads, so a run begun before the latest of them publishes nothing.
 * context_ holds raw pointers to the tile's members, so the tile has to outlive its tasks.
 */
#include "ui/preview/PreviewTile.h"

#include <QImage>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <new>

#include "filter/Filter.h"
#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "image/RenderException.h"
#include "render/FinalRender.h"
#include "render/RenderPipeline.h"
#include "ui/preview/PixelReadGuard.h"

namespace pigmora {

namespace {

// Rects derived from the display size get at least this many pixels a side, so a very thin image
// is stretched to it; PaintedRectFor cuts the excess.
constexpr int kMinimumSide = 4;
constexpr int kNearestRoundKernel = 5;
constexpr unsigned char kUnshownGrey = 192;

int RoundDown(double v) {
    return int(std::floor(v + 0.5));
}

// Image pixels per render pixel along each axis, never below one.
struct Reduction {
    double x, y;
};
// An image of 3000 x 2000 rendered at 600 x 400 gives 5 on both axes. An empty render rect counts
// as one pixel, which avoids dividing by zero.
Reduction ReductionOf(const Rect& renderRect, int imageWidth, int imageHeight) {
    return {std::max(1.0, double(imageWidth) / std::max(renderRect.Width(), 1)),
            std::max(1.0, double(imageHeight) / std::max(renderRect.Height(), 1))};
}

RenderPipeline<unsigned char>* PreviewPipeline() {
    GeneralFilter* general = GeneralFilter::Instance();
    return general && general->filter ? general->filter->GetPipeline8() : nullptr;
}

// An RGB copy of a display source, for the colour correction: grey spreads into the three
// channels; spaces the display cannot show (HSB, CMYK, Lab) become flat grey.
void CopyAsRgb(const Image<unsigned char>& source, Image<unsigned char>& rgb) {
    const PixelFormat& f = source.format;
    if (f.colorSpace == kColorSpaceRGB && f.colorChannels == 3) {
        rgb.CopyFrom(source);
        return;
    }
    // The loop takes its bounds from source and writes the first three bytes of each target pixel,
    // so rgb must already cover the same rect; callers size it with EnsureImage just before.
    const Rect& r = source.GetRect();
    const bool grey = f.colorSpace == kColorSpaceGray && f.colorChannels == 1;
    const int alphaOut = rgb.format.AlphaIndex();
    for (int y = r.y0; y < r.y1; ++y) {
        const unsigned char* s = source.PixelPointer(r.x0, y);
        unsigned char* d = rgb.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, s += source.pixelStep, d += rgb.pixelStep) {
            const unsigned char v = grey ? s[f.ColorIndex(0)] : kUnshownGrey;
            d[0] = d[1] = d[2] = v;
            if (rgb.format.hasAlpha)
                d[alphaOut] = f.hasAlpha ? s[f.AlphaIndex()] : 255;
        }
    }
}

}  // namespace

PreviewTile::PreviewTile(double level, IHostAdapter* host, QObject* parent)
    : QObject(parent), host_(host), level_(level) {
    connect(&watcher_, &QFutureWatcher<KVResult>::finished, this, &PreviewTile::OnStageFinished);
    connect(&watcher_, &QFutureWatcher<KVResult>::canceled, this, &PreviewTile::OnFutureCanceled);
}

PreviewTile::~PreviewTile() {
    // No task may outlive the images and the run record it reads; no event loop here.
    abortTester_.SetAborted(true);
    // cancel() drops the tasks that have not started; one already running notices only the abort
    // flag, which is why the flag is raised before the wait.
    future_.cancel();
    future_.waitForFinished();
}

// From zoom 2, or above 1 at level 1, the render is in image pixels and enlarging is left to
// ConvertToPixmap. Otherwise it is the display size over the level: 900 x 600 at level 3 renders
// 300 x 200.
Rect PreviewTile::RenderRectFor(int level, int displayWidth, int displayHeight, double zoom,
                                int imageWidth, int imageHeight) {
    if (zoom > 1.0 && (zoom >= 2.0 || level == 1))
        return Rect(0, 0, imageWidth, imageHeight);
    const int l = std::max(level, 1);
    return Rect(0, 0, std::max(displayWidth / l, kMinimumSide),
                std::max(displayHeight / l, kMinimumSide));
}

// Maps the visible rect to render pixels, with one extra at the far edges so that a partly covered
// pixel is read. With divisor 3, a span of 10 to 110 becomes 3 to 38.
Rect PreviewTile::SourceRectFor(const QRectF& v, int divisor, const Rect& renderRect) {
    const double l = double(std::max(divisor, 1));
    const Rect r(RoundDown(v.x() / l), RoundDown(v.y() / l), RoundDown((v.x() + v.width()) / l) + 1,
                 RoundDown((v.y() + v.height()) / l) + 1);
    return r.Intersected(renderRect);
}

// Places the filter rect in render pixels, on a grid of 3 display pixels while both scales are
// below 2. At scale 0.5 an edge at 100 falls on 50, and 50 / 3 is 16: level 3 uses 16 and level 1
// uses 48, so both levels meet at the same display pixel.
Rect PreviewTile::OutputRectFor(int level, const Rect& displayRect, int imageWidth, int imageHeight,
                                const Rect& f, const Rect& renderRect) {
    if (imageWidth <= 0 || imageHeight <= 0)
        return Rect(0, 0, 0, 0);
    const double sx = double(displayRect.Width()) / imageWidth;
    const double sy = double(displayRect.Height()) / imageHeight;
    const int g = (sx >= 2.0 || sy >= 2.0) ? 1 : 3;
    const auto a = [g](int v, double s) { return RoundDown(v * s) / g; };
    Rect out(a(f.x0, sx), a(f.y0, sy), a(f.x1, sx), a(f.y1, sy));
    if (level == 1) {
        // Here the level 1 render is in image pixels, so the snapped edge is divided by the scale
        // again: at 1.5, an edge at 100 goes to 150, 50 and back to 100.
        if (sx > 1.0 && sy > 1.0) {
            const auto back = [g](int v, double s) { return RoundDown(g * v / s); };
            out = Rect(back(out.x0, sx), back(out.y0, sy), back(out.x1, sx), back(out.y1, sy));
        } else {
            out = Rect(g * out.x0, g * out.y0, g * out.x1, g * out.y1);
        }
    }
    return out.Intersected(renderRect);
}

double PreviewTile::RenderScaleFor(const Rect& renderRect, int imageWidth, int imageHeight) {
    const Reduction r = ReductionOf(renderRect, imageWidth, imageHeight);
    return std::max(r.x, r.y);
}

// Finds how much of the display rect the image fills once the minimum side has stretched it. A
// 1000 x 10 image at zoom 0.1 renders at 100 x 4; the scale is the larger reduction, 10, so the
// height painted is 10 / 10 = 1 pixel and the result is 100 x 1.
Rect PreviewTile::PaintedRectFor(const Rect& displayRect, const Rect& renderRect, int imageWidth,
                                 int imageHeight) {
    // A render of image pixels, or one that enlarges an image of a few pixels, is left whole.
    if (renderRect.IsEmpty() || renderRect.Width() > imageWidth ||
        renderRect.Height() > imageHeight || renderRect == Rect(0, 0, imageWidth, imageHeight))
        return displayRect;
    const double scale = RenderScaleFor(renderRect, imageWidth, imageHeight);
    // Only a display pixel that the painted image does not reach at all is cut: the
    // tolerance keeps an exact fit from losing a pixel to rounding.
    const auto extent = [scale](int image, int render, int display) {
        const double painted = image / scale * display / render;
        return std::min(display, int(std::ceil(painted - 1e-6)));
    };
    return Rect(displayRect.x0, displayRect.y0,
                displayRect.x0 + extent(imageWidth, renderRect.Width(), displayRect.Width()),
                displayRect.y0 + extent(imageHeight, renderRect.Height(), displayRect.Height()));
}

// From zoom 2 RenderRectFor uses image pixels at every level, so visible coordinates must not be
// divided by the level there.
int PreviewTile::LevelDivisor() const {
    return zoom_ >= 2.0 ? 1 : int(level_);
}

// Gives the holder an image of this format and rect, or null for an empty rect, which callers test
// for. With equal size and format only the rect moves and the old pixels stay, so the caller has
// to fill the image.
void PreviewTile::EnsureImage(ImageHolder& holder, const PixelFormat& format, const Rect& rect) {
    if (rect.IsEmpty()) {
        holder.reset();
        return;
    }
    if (holder && holder->Width() == rect.Width() && holder->Height() == rect.Height() &&
        holder->format == format) {
        holder->buffer.rect = rect;
        return;
    }
    // Letting go of the old image first means this holder does not keep two buffers during the
    // allocation, and it is left null if that throws.
    holder.reset();
    holder = std::make_shared<Image<unsigned char>>(format, rect);
}

// Only records the view and marks source and result as out of date; reading and rendering wait for
// FetchSource and StartPipeline. A run in progress is told to stop, but its tasks may still be
// finishing on return.
void PreviewTile::SetView(const QRectF& sceneVisible, const QRectF& displayVisible,
                          int displayWidth, int displayHeight, double zoom) {
    sceneVisible_ = sceneVisible;
    displayVisible_ = displayVisible;
    displayWidth_ = displayWidth;
    displayHeight_ = displayHeight;
    zoom_ = zoom;
    ++requestGeneration_;
    const Rect image = host_->GetImageRect();
    renderRect_ = RenderRectFor(int(level_), displayWidth, displayHeight, zoom, image.Width(),
                                image.Height());
    displayRect_ =
        Rect(0, 0, std::max(displayWidth, kMinimumSide), std::max(displayHeight, kMinimumSide));
    paintedRect_ = PaintedRectFor(displayRect_, renderRect_, image.Width(), image.Height());
    sourceNeeded_ = true;
    resultStale_ = true;
    if (watcher_.isRunning() || pendingStage_) {
        abortTester_.SetAborted(true);
        watcher_.cancel();
    }
}

// True means the tile was already idle. After false the tasks are still winding down, and the
// caller has to ask IsBusy again later.
bool PreviewTile::Abort() {
    if (!IsBusy())
        return true;
    abortTester_.SetAborted(true);
    watcher_.cancel();
    return false;
}

// pendingStage_ counts as well: the tasks may be done while their finished() signal still waits in
// the event loop and the stage is not yet settled.
bool PreviewTile::IsBusy() const {
    return running_ || pendingStage_ || watcher_.isRunning();
}

void PreviewTile::ReadPyramid(Image<unsigned char>& image) {
    ThrowOnResult(
        host_->ReadPyramidPixels(image, IntPoint{renderRect_.Width(), renderRect_.Height()}, true));
}

// True means that a read was due, not that it took place: without the guard sourceNeeded_ stays
// set, and the next call tries again.
bool PreviewTile::FetchSource() {
    if (!sourceNeeded_)
        return false;
    PixelReadGuard guard;
    if (!guard.Held())
        return true;
    // Taken before displayVisible_ may be switched to image coordinates below, because
    // ConvertToPixmap needs this rect in display pixels.
    currentRect_ = displayVisible_;
    const Rect image = host_->GetImageRect();
    const int l = LevelDivisor();
    // The render is then in image pixels, so the visible part is taken in scene coordinates, which
    // are image pixels too.
    if (displayRect_.Width() >= l * image.Width() || displayRect_.Height() >= l * image.Height())
        displayVisible_ = sceneVisible_;
    const Rect sourceRect = SourceRectFor(displayVisible_, l, renderRect_);
    EnsureImage(sourceImage_, host_->GetPixelFormat(nullptr), sourceRect);
    // The source pixels are about to change, so a run started earlier no longer matches and
    // StartNextStage will ask for a rerun.
    ++requestGeneration_;
    if (sourceImage_)
        ReadPyramid(*sourceImage_);
    sourcePixmap_ = QPixmap();
    sourceNeeded_ = false;
    return true;
}

// Returns false while an earlier stage is unsettled: it only asks that one to stop, and the caller
// has to call again. An exception from a mask read passes to the caller.
bool PreviewTile::StartPipeline() {
    if (watcher_.isRunning() || pendingStage_) {
        abortTester_.SetAborted(true);
        watcher_.cancel();
        return false;
    }
    const Rect image = host_->GetImageRect();
    const auto [rx, ry] = ReductionOf(renderRect_, image.Width(), image.Height());
    const Rect f = host_->GetFilterRect();
    GeneralFilter* general = GeneralFilter::Instance();
    parameters_ = general ? general->parameters : ParameterMap();
    // The run works on its own copy, since context_ points to it while the user may go on editing
    // the filter's parameters.
    parameters_.detach();
    // Cleared only now that no stage is left over; done earlier, it would let the tasks of an
    // aborted run carry on.
    abortTester_.SetAborted(false);

    Rect output =
        OutputRectFor(int(level_), displayRect_, image.Width(), image.Height(), f, renderRect_);
    const IntPoint renderSize{renderRect_.Width(), renderRect_.Height()};
    if (host_->HasMask()) {
        if (!hostMask_) {
            auto mask = std::make_shared<SingleChannelImage<unsigned char>>(f);
            ThrowOnResult(host_->ReadMask(f, mask->buffer));
            hostMask_ = mask;
        }
        if (!scaledMask_ || scaledMask_->GetRect() != output) {
            // The mask needs at least one pixel, so an empty output becomes the pixel at the
            // filter's corner, for example 100 / 10 = 10, or the whole render rect if that pixel
            // lies outside it.
            if (output.IsEmpty()) {
                const int x = f.x0 / std::max(int(rx), 1);
                const int y = f.y0 / std::max(int(ry), 1);
                output = Rect(x, y, x + 1, y + 1).Intersected(renderRect_);
                if (output.IsEmpty())
                    output = renderRect_;
            }
            scaledMask_.reset();
            auto scaled = std::make_shared<SingleChannelImage<unsigned char>>(output);
            ThrowOnResult(host_->ReadScaledMask(scaled->buffer, renderSize));
            // Stored only after the read succeeded, so that a failed read is not taken for a valid
            // mask by the next run.
            scaledMask_ = scaled;
        }
    }

    context_.imageRect = image;
    context_.filterRect = f;
    context_.documentRect = host_->GetDocumentRect();
    context_.scaledImageRect = renderRect_;
    context_.scaledFilterRect = output;
    context_.scaledMask = scaledMask_.get();
    context_.fullMask = hostMask_.get();
    context_.parameters = &parameters_;
    context_.abortTester = &abortTester_;
    context_.inverseScale = std::max(rx, ry);
    context_.purpose = level_ == 1.0 ? kPurposePreviewFull : kPurposePreviewLow;
    context_.pieceIndex = 0;
    context_.sessionFlag = host_->GetSessionFlag();
    context_.seed = host_->GetImageSeed(host_->GetCurrentImage());

    stages_.clear();
    // Build comes before the stage list is copied, and context_ is filled before the weights are
    // asked for, as they are computed from it. Without a pipeline the list stays empty and
    // advanceStage goes straight to its end.
    if (RenderPipeline<unsigned char>* pipeline = PreviewPipeline()) {
        pipeline->Build(parameters_);
        stages_ = pipeline->stages;
    }
    doneWeight_ = 0.0;
    stageWeight_ = 0.0;
    totalWeight_ = 0.0;
    for (const Stage& stage : stages_)
        totalWeight_ += stage->GetCostWeight(&context_);
    tasks_.clear();
    stageCursor_ = 0;
    running_ = true;
    errorReported_ = false;
    renderGeneration_ = requestGeneration_;
    advanceStage();
    return true;
}

// The slowest task stands for the current stage. With weights 1 and 3, the first stage done and
// the slowest task of the second at 0.5, this gives (0.5 * 3 + 1) / 4 = 0.625.
double PreviewTile::GetProgress() const {
    if (totalWeight_ <= 0.0)
        return 0.0;
    double m = 1.0;
    for (const auto& task : tasks_) {
        if (auto* sink = dynamic_cast<RenderStageTaskProgress*>(task->GetProgress().get()))
            m = std::min(m, sink->Fraction());
    }
    return (m * stageWeight_ + doneWeight_) / totalWeight_;
}

void PreviewTile::OnStageFinished() {
    // A finished() of a future the watcher no longer watches must not end the current stage.
    if (pendingStage_ && watcher_.isFinished())
        advanceStage();
}

void PreviewTile::OnFutureCanceled() {
    if (!watcher_.isCanceled())
        return;  // from a future watched before the current one
    running_ = false;
    // With the cursor at the end no further stage can start; the cancelled stage itself is still
    // settled when finished() arrives.
    stageCursor_ = stages_.size();
}

// Takes the stage out of pendingStage_, so the next can be started, and abandons it unless it
// succeeded. The result is read only when there is one; a cancelled future counts as Cancelled.
KVResult PreviewTile::SettleFinishedStage() {
    const Stage stage = std::move(pendingStage_);
    pendingStage_.reset();
    KVResult result = KVResult::Cancelled;
    if (!future_.isCanceled() && future_.resultCount() > 0)
        result = future_.result();
    if (!result.IsSuccess())
        stage->Abandon(&context_);
    return result;
}

void PreviewTile::advanceStage() {
    // Reached from the watcher: nothing may escape into the event loop.
    Stage failing;
    // Cancelled means no message: an abort leaves it so, and the run then ends silently.
    KVResult failure = KVResult::Cancelled;
    try {
        if (pendingStage_) {
            const KVResult result = SettleFinishedStage();
            if (!result.IsSuccess()) {
                running_ = false;
                if (result.Code() == KVResult::Error || result.Code() == KVResult::OutOfMemory)
                    ReportError(result);
                return;
            }
        }
        if (!running_)
            return;
        if (stageCursor_ >= stages_.size()) {
            // Cleared before publishing, so that a slot of processDone does not find the run still
            // marked as active.
            running_ = false;
            if (requestGeneration_ == renderGeneration_ && sourceImage_)
                PublishResult();
            return;
        }
        failing = stages_[stageCursor_];
        StartNextStage();
        return;
    } catch (const std::bad_alloc&) {
        failure = KVResult::OutOfMemory;
    } catch (const RenderAbortException&) {
        // An aborted read shows nothing, like an aborted stage.
    } catch (const RenderException&) {
        failure = KVResult::Error;
    } catch (...) {
    }
    if (failing)
        failing->Abandon(&context_);
    CancelRun();
    if (failure.Code() != KVResult::Cancelled)
        ReportError(failure);
}

// running_ is cleared before the signal, for a slot may start the next run from inside it.
void PreviewTile::StopForRerun() {
    CancelRun();
    running_ = false;
    emit forcePipelineRerun();
}

void PreviewTile::StartNextStage() {
    // A view that changed, or a source read that had to be skipped, would render stale or
    // unread pixels: the owner renders again instead.
    if (sourceNeeded_ || requestGeneration_ != renderGeneration_) {
        StopForRerun();
        return;
    }
    if (!sourceImage_) {
        running_ = false;  // nothing of the image is visible
        return;
    }
    const Stage stage = stages_[stageCursor_];
    const Rect sourceRect = sourceImage_->GetRect();
    const PixelFormat format = sourceImage_->format;
    const IntPoint renderSize{renderRect_.Width(), renderRect_.Height()};

    Rect input(0, 0, 0, 0);
    stage->GetInputRect(sourceRect, context_.scaledFilterRect, &context_, renderSize, input);
    input.Intersect(Rect(0, 0, renderSize.x, renderSize.y));
    if (!input.IsEmpty()) {
        EnsureImage(stageInput_, format, input);
        // The stage wants just the visible part, which is already in memory, so the host read and
        // its guard are not needed.
        if (input == sourceRect) {
            stageInput_->CopyFrom(*sourceImage_);
        } else {
            PixelReadGuard guard;
            if (!guard.Held()) {
                StopForRerun();
                return;
            }
            ReadPyramid(*stageInput_);
        }
        context_.stageInput = stageInput_;
    } else {
        context_.stageInput.reset();
    }
    // A null buffer means the stage has nothing for the host to fill.
    if (KVImageBuffer* prepared = stage->Prepare(format, &context_)) {
        const KVResult read = host_->ReadScaledInputPixels(
            *prepared, IntPoint{prepared->rect.Width(), prepared->rect.Height()});
        if (!read.IsSuccess()) {
            // The working source is filled once per pipeline data: an unread one must not
            // stay behind for the next run to take as read.
            if (RenderPipeline<unsigned char>* pipeline = PreviewPipeline())
                pipeline->ReleaseData();
            ThrowOnResult(read);
        }
    }
    // Starts from the filter's output rect, lets the filter widen or change it, and clips it to
    // the pixels that were read. It may end up empty, which leaves tileOutput null.
    Rect required = context_.scaledFilterRect;
    if (GeneralFilter* general = GeneralFilter::Instance(); general && general->filter)
        general->filter->GetRequiredInputRect(context_.scaledFilterRect, parameters_, required);
    required.Intersect(sourceRect);
    EnsureImage(context_.tileOutput, format, required);
    // The tasks draw over the source, as in every driver of the stages.
    if (context_.tileOutput)
        context_.tileOutput->CopyRectFrom(*sourceImage_, required);

    // Tasks are created after the input, the working source and tileOutput are ready, because they
    // get their data through context_. The source is copied into tileOutput anew for each stage,
    // so one stage cannot hand pixels to the next through it.
    tasks_ = stage->CreateTasks(QThreadPool::globalInstance()->maxThreadCount(), &context_);
    for (const auto& task : tasks_)
        task->SetProgress(std::make_shared<RenderStageTaskProgress>());
    // stageWeight_ still holds the previous stage's weight here, 0 before the first, so the
    // finished stage is added before the new weight replaces it.
    doneWeight_ += stageWeight_;
    stageWeight_ = stage->GetCostWeight(&context_);
    future_ = QtConcurrent::mappedReduced<KVResult>(
        QThreadPool::globalInstance(), tasks_, ProcessTask<unsigned char>(), ReduceRenderResult,
        KVResult(KVResult::Success),
        QtConcurrent::UnorderedReduce | QtConcurrent::SequentialReduce);
    // Set before the future is watched, since OnStageFinished ignores a finish without a pending
    // stage. Until this point a failure is cleaned up by advanceStage's own Abandon.
    pendingStage_ = stage;
    ++stageCursor_;
    watcher_.setFuture(future_);
}

void PreviewTile::PublishResult() {
    const Rect sourceRect = sourceImage_->GetRect();
    EnsureImage(resultImage_, sourceImage_->format, sourceRect);
    const ImageHolder& output = context_.tileOutput;
    // Where the output does not cover the whole visible part, the unfiltered source fills the
    // rest; with equal rects the copy would be overwritten entirely.
    if (!output || output->GetRect() != sourceRect)
        resultImage_->CopyRectFrom(*sourceImage_, sourceRect);
    if (output)
        resultImage_->CopyRectFrom(*output, output->GetRect());
    resultPixmap_ = QPixmap();
    // Has to precede processDone, or a slot that calls GetResultPixmap would get null.
    resultStale_ = false;
    emit processDone();
}

// Reports one error per run; StartPipeline clears the flag again.
void PreviewTile::ReportError(KVResult code) {
    if (errorReported_)
        return;
    errorReported_ = true;
    emit renderingError(PreviewErrorException(code));
}

// Returns true while tasks are still on the pool, and running_ then stays set. It does not raise
// the abort flag, so tasks that have begun run on unless the flag is already up.
bool PreviewTile::CancelRun() {
    if (watcher_.isRunning() || pendingStage_)
        watcher_.cancel();
    if (!watcher_.isRunning())
        running_ = false;
    return watcher_.isRunning();
}

// Cuts the image to the painted part of the visible rect, corrects its colours and scales it to
// display size; out is null when nothing is left to show.
void PreviewTile::ConvertToPixmap(const Image<unsigned char>& image, QPixmap& out,
                                  const QRectF& current, QPoint position) {
    const PixelFormat rgb(kColorSpaceRGB, 3, image.format.hasAlpha);
    // Cut to the painted part, for the unfiltered image too: both show in one frame (the
    // split views draw one over the other), and the placeholder keeps the frame of the render
    // that replaces it. The scale stays that of the whole display rect.
    const Rect visible =
        Rect(int(current.x()), int(current.y()), int(current.x() + current.width()),
             int(current.y() + current.height()))
            .Intersected(paintedRect_);
    EnsureImage(displayImage_, rgb, visible);
    if (!displayImage_) {
        out = QPixmap();
        return;
    }
    const IntPoint origin{position.x(), position.y()};
    const bool asIs = image.format.colorSpace == kColorSpaceRGB && image.format.colorChannels == 3;
    if (host_->GetPixelFormat(nullptr).hasAlpha) {
        // The host converts the picture at its size on screen into its own 32-bit pixels,
        // alpha included; shown as they come, uncorrected should the host fail.
        if (!asIs) {
            EnsureImage(conversionBuffer_, rgb, image.GetRect());
            CopyAsRgb(image, *conversionBuffer_);
        }
        displayImage_->ResampleFrom(asIs ? image : *conversionBuffer_, renderRect_, displayRect_,
                                    kNearestRoundKernel);
        QImage packed(displayImage_->Width(), displayImage_->Height(), QImage::Format_ARGB32);
        if (packed.isNull()) {
            out = QPixmap();
            return;
        }
        PackDisplayPixels(displayImage_->buffer, packed.bits());
        host_->ColorCorrectForDisplay(displayImage_->buffer, origin, packed.bits());
        out = QPixmap::fromImage(packed);
        return;
    }
    // Correction works in place, so it is done on a copy: the source image is still the input of
    // later stages. Unlike the alpha case, it comes before the scaling.
    EnsureImage(conversionBuffer_, rgb, image.GetRect());
    CopyAsRgb(image, *conversionBuffer_);
    host_->ColorCorrectForDisplay(conversionBuffer_->buffer, origin, nullptr);
    displayImage_->ResampleFrom(*conversionBuffer_, renderRect_, displayRect_, kNearestRoundKernel);
    // This QImage only wraps displayImage_'s memory and must not outlive it; the stride is passed
    // because rows of 3-byte pixels need not end where Qt would assume.
    const QImage view(displayImage_->buffer.data, displayImage_->Width(), displayImage_->Height(),
                      displayImage_->buffer.rowBytes,
                      rgb.hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    out = QPixmap::fromImage(view);
}

// Null until a run for the current view has published. The pixmap is made once and kept, so
// position matters only on the first call; the pointer stays the tile's.
QPixmap* PreviewTile::GetResultPixmap(QPoint position) {
    if (resultStale_ || !resultImage_)
        return nullptr;
    if (resultPixmap_.isNull())
        ConvertToPixmap(*resultImage_, resultPixmap_, currentRect_, position);
    return resultPixmap_.isNull() ? nullptr : &resultPixmap_;
}

// Reads the source first if that is still due, so a call from a paint can reach the host and may
// throw.
QPixmap* PreviewTile::GetSourcePixmap(QPoint position) {
    if (sourceNeeded_)
        FetchSource();
    if (!sourceImage_)
        return nullptr;
    // A skipped read leaves the old pixels for a new geometry: only a picture already made
    // from them is shown.
    if (sourcePixmap_.isNull() && !sourceNeeded_)
        ConvertToPixmap(*sourceImage_, sourcePixmap_, currentRect_, position);
    return sourcePixmap_.isNull() ? nullptr : &sourcePixmap_;
}

}  // namespace pigmora
