#include "render/FinalRender.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "image/ImageImpl.h"
#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "render/RenderContext.h"
#include "render/RenderPipeline.h"

namespace pigmora {

namespace {
std::atomic<bool> g_abortFlag{false};
}

FinalRenderingAbort::FinalRenderingAbort() {
    g_abortFlag.store(false);
}

bool FinalRenderingAbort::IsAborted() {
    return g_abortFlag.load();
}

void FinalRenderingAbort::SetAbortFlag() {
    g_abortFlag.store(true);
}

bool FinalRenderingAbort::AbortFlag() {
    return g_abortFlag.load();
}

FinalRenderingProgress::FinalRenderingProgress(const std::vector<Rect>& tiles) {
    double sum = 0.0;
    for (const Rect& t : tiles) {
        const double area = double(std::int64_t(t.x1 - t.x0) * std::int64_t(t.y1 - t.y0));
        tileWeights_.push_back(area);
        sum += area;
    }
    for (double& w : tileWeights_)
        w = sum > 0.0 ? w / sum : 0.0;
}

void FinalRenderingProgress::Update(double x) {
    const double weight =
        tileIndex_ < int(tileWeights_.size()) ? tileWeights_[std::size_t(tileIndex_)] : 0.0;
    const int v = int(std::floor(maximum_ * (weight * x + completedWeight_) + 0.5));
    value_ = std::max(value_, v);
}

void FinalRenderingProgress::BeginTile(int index) {
    tileIndex_ = index;
    completedWeight_ = 0.0;
    for (int i = 0; i < index && i < int(tileWeights_.size()); ++i) {
        completedWeight_ += tileWeights_[std::size_t(i)];
    }
}

template <typename T>
KVResult ProcessTask<T>::operator()(std::shared_ptr<RenderStageTask<T>> task) const {
    try {
        task->Run();
        return KVResult::Success;
    } catch (...) {
        return ResultFromCurrentException();
    }
}

template class ProcessTask<unsigned char>;
template class ProcessTask<unsigned short>;

void ReduceRenderResult(KVResult& accumulated, const KVResult& next) {
    switch (next.Code()) {
        case KVResult::OutOfMemory:
            accumulated = KVResult::OutOfMemory;
            break;
        case KVResult::Error:
            if (accumulated.Code() == KVResult::Success ||
                accumulated.Code() == KVResult::Cancelled) {
                accumulated = KVResult::Error;
            }
            break;
        case KVResult::Cancelled:
            if (accumulated.Code() == KVResult::Success)
                accumulated = KVResult::Cancelled;
            break;
        default:
            break;
    }
}

namespace {

// Waits on the GUI thread for a stage's reduction, keeping the interface alive and feeding
// progress from the slowest task. The 33 ms pause ends early when the stage finishes: a stage
// that is done waits for nobody, so a render of many short stages is not held up by the clock.
template <typename T>
KVResult WaitForStage(QFuture<KVResult>& future, const RenderTaskList<T>& tasks,
                      ProgressRange& range, FinalRenderingProgress& progress,
                      const RenderContext& context) {
    const auto finished = std::make_shared<QSemaphore>();
    future.then(QtFuture::Launch::Sync,
                [finished](const QFuture<KVResult>&) { finished->release(); });
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        finished->tryAcquire(1, 33);
        // Once the flag is set the receiver is asked nothing more; the poll that hears the
        // cancel still reports the progress made until then.
        if (FinalRenderingAbort::AbortFlag())
            continue;
        if (context.IsUserAborted())
            FinalRenderingAbort::SetAbortFlag();
        double slowest = 1.0;
        for (const auto& task : tasks) {
            if (auto* sink = dynamic_cast<RenderStageTaskProgress*>(task->GetProgress().get())) {
                slowest = std::min(slowest, sink->Fraction());
            }
        }
        range.Update(slowest);
        if (context.progressAbort) {
            context.progressAbort->SetProgress(double(progress.Value()) / progress.Maximum());
        }
    }
    return future.resultCount() > 0 ? future.result() : KVResult(KVResult::Success);
}

}  // namespace

namespace {

// Whole-image copies in bands of rows over the pool: on the render's serial path, between
// stages, they would otherwise hold every thread up.
void CopyRowsInParallel(KVImageBuffer& to, const KVImageBuffer& from, const Rect& rect) {
    const Rect r = rect.Intersected(to.rect).Intersected(from.rect);
    if (r.IsEmpty())
        return;
    ParallelForRows(r, 64, nullptr,
                    [&](int y0, int y1) { to.CopyRectFrom(Rect(r.x0, y0, r.x1, y1), from); });
}
template <typename T>
void CopyRowsInParallel(Image<T>& to, const Image<T>& from, const Rect& rect) {
    const Rect r = rect.Intersected(to.GetRect()).Intersected(from.GetRect());
    if (r.IsEmpty())
        return;
    ParallelForRows(r, 64, nullptr,
                    [&](int y0, int y1) { to.CopyRectFrom(from, Rect(r.x0, y0, r.x1, y1)); });
}

// Whether the piece can be the caller's output buffer itself: the same rect and layout, and
// no byte shared with the input, which later stages still read.
bool RendersInPlace(const RenderContext& context, const Rect& piece, const PixelFormat& format,
                    int bytesPerChannel) {
    const KVImageBuffer* out = context.output.get();
    const KVImageBuffer* in = context.input.get();
    if (!out || !out->data || !(out->rect == piece) || out->bytesPerChannel != bytesPerChannel ||
        out->channels != format.totalChannels)
        return false;
    if (!in || !in->data)
        return true;
    const auto begin = [](const KVImageBuffer* b) {
        return reinterpret_cast<std::uintptr_t>(b->data);
    };
    const auto end = [](const KVImageBuffer* b) {
        return reinterpret_cast<std::uintptr_t>(b->data) +
               std::uintptr_t(b->rowBytes) * std::uintptr_t(std::max(b->rect.Height(), 0));
    };
    return end(out) <= begin(in) || end(in) <= begin(out);
}

// The stage's input as a view of the caller's own pixels where reading it would only copy
// them: no host to ask, render scale 1 and the input's layout. The tasks only read their stage
// input, and the input outlives the render. Null where it must be read.
template <typename T>
std::shared_ptr<Image<T>> SourceView(const RenderContext& context, const PixelFormat& format,
                                     const Rect& rect, IntPoint size) {
    const KVImageBuffer* in = context.input.get();
    if (context.hostAdapter || !in || !in->data || in->bytesPerChannel != int(sizeof(T)) ||
        in->channels != format.totalChannels || !(in->rect == Rect(0, 0, size.x, size.y)) ||
        !rect.IsInside(in->rect))
        return nullptr;
    const KVImageBuffer view(in->PixelAddress(rect.x0, rect.y0), in->rowBytes, in->bytesPerChannel,
                             in->channels, rect);
    return std::make_shared<Image<T>>(format, view);
}

}  // namespace

template <typename T>
KVResult RenderPipeline<T>::Run(RenderContext& context) {
    const PixelFormat format(context.pixelFormat);
    const Rect scaledImageRect = context.imageRect.Scaled(context.scale);
    const Rect scaledFilterRect = context.filterRect.Scaled(context.scale);
    Rect inputRect;
    if (filter) {
        filter->GetRequiredInputRect(scaledFilterRect, context.parameters, inputRect);
    } else {
        inputRect = scaledFilterRect;
    }
    inputRect.Intersect(scaledImageRect);
    const std::vector<Rect> tiles = GetTiles(inputRect);
    FinalRenderingProgress progress(tiles);
    FinalRenderingAbort abortTester;

    std::shared_ptr<SingleChannelImage<T>> fullMask, scaledMask;
    if (context.HasMask()) {
        // Both masks are filled only where the context's masks reach: beyond them nothing is
        // selected, not whatever the allocation held.
        fullMask = std::make_shared<SingleChannelImage<T>>(context.filterRect);
        fullMask->Fill(T(0));
        const KVResult read = context.ReadMask(fullMask->GetRect(), fullMask->buffer);
        if (!read.IsSuccess())
            return read;
        if (context.renderMask) {
            scaledMask = std::make_shared<SingleChannelImage<T>>(scaledFilterRect);
            scaledMask->Fill(T(0));
            scaledMask->buffer.CopyRectFrom(scaledFilterRect, *context.renderMask);
        } else {
            scaledMask = std::make_shared<SingleChannelImage<T>>(fullMask->buffer);
        }
    }

    StageRunInfo<T> info;
    info.Clear();
    info.imageRect = context.imageRect;
    info.filterRect = context.filterRect;
    info.documentRect = context.documentRect;
    info.scaledImageRect = scaledImageRect;
    info.scaledFilterRect = scaledFilterRect;
    info.fullMask = fullMask.get();
    info.scaledMask = scaledMask.get();
    info.parameters = &context.parameters;
    info.abortTester = &abortTester;
    info.inverseScale = 1.0 / context.scale;
    info.purpose = context.purpose;
    info.sessionFlag = context.sessionFlag;
    info.seed = context.seed;

    ReleaseData();
    Build(context.parameters);
    // A medium that is not there (or no medium at all) renders nothing: never report the
    // untouched tiles as a rendered image.
    if (stages.empty())
        return KVResult::Error;

    const IntPoint size{scaledImageRect.Width(), scaledImageRect.Height()};
    // The render's pool has as many threads as the global one is allowed (a caller may have
    // limited it); the global pool itself stays free for Qt's painting while the GUI waits.
    RenderThreadPool()->setMaxThreadCount(QThreadPool::globalInstance()->maxThreadCount());
    const int cellCount = context.useAllThreads ? QThread::idealThreadCount() : 1;
    // One piece over the whole output buffer is rendered in place: no piece of that size to
    // allocate and none to copy out at the end.
    const bool inPlace = !context.hostAdapter && tiles.size() == 1 &&
                         RendersInPlace(context, tiles[0], format, int(sizeof(T)));
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        info.pieceIndex = int(i);
        auto tileOutput = inPlace ? std::make_shared<Image<T>>(format, *context.output)
                                  : std::make_shared<Image<T>>(format, tiles[i]);
        const std::vector<std::shared_ptr<RenderStage<T>>> stageList = stages;
        double total = 0.0;
        for (const auto& stage : stageList)
            total += stage->GetCostWeight(&info);
        double offset = 0.0;
        for (const auto& stage : stageList) {
            const double w = total > 0.0 ? stage->GetCostWeight(&info) / total : 0.0;
            ProgressRange range;
            range.SetRange(&progress, offset, offset + w);
            offset += w;

            Rect stageRect;
            stage->GetInputRect(tiles[i], scaledFilterRect, &info, size, stageRect);
            stageRect.Intersect(Rect(0, 0, size.x, size.y));
            if (!stageRect.IsEmpty()) {
                std::shared_ptr<Image<T>> stageInput =
                    SourceView<T>(context, format, stageRect, size);
                if (!stageInput) {
                    stageInput = std::make_shared<Image<T>>(format, stageRect);
                    const KVResult read = context.ReadScaledSource(stageInput->buffer, size);
                    if (!read.IsSuccess())
                        return read;
                }
                info.stageInput = stageInput;
                CopyRowsInParallel(*tileOutput, *stageInput, tiles[i]);
            }
            if (KVImageBuffer* prepared = stage->Prepare(format, &info)) {
                const KVResult read = context.ReadScaledSource(
                    *prepared, IntPoint{prepared->rect.Width(), prepared->rect.Height()});
                if (!read.IsSuccess())
                    return read;
            }
            info.tileOutput = tileOutput;
            RenderTaskList<T> tasks = stage->CreateTasks(cellCount, &info);
            for (const auto& task : tasks)
                task->SetProgress(std::make_shared<RenderStageTaskProgress>());
            QFuture<KVResult> future = QtConcurrent::mappedReduced<KVResult>(
                RenderThreadPool(), tasks, ProcessTask<T>(), ReduceRenderResult,
                KVResult(KVResult::Success),
                QtConcurrent::UnorderedReduce | QtConcurrent::SequentialReduce);
            const KVResult result = WaitForStage(future, tasks, range, progress, context);
            if (!result.IsSuccess()) {
                stage->Abandon(&info);
                return result;
            }
            info.stageInput.reset();
        }
        if (context.hostAdapter) {
            const KVResult written = context.hostAdapter->WriteOutputPixels(tileOutput->buffer);
            if (!written.IsSuccess())
                return written;
        } else if (inPlace) {
        } else if (context.output) {
            CopyRowsInParallel(*context.output, tileOutput->buffer, tiles[i]);
        } else {
            return KVResult::Error;
        }
        progress.BeginTile(int(i) + 1);
        info.tileOutput.reset();
    }
    // The receiver hears only what the wait loop sampled, never a closing 1.0: the plug-in
    // answers one progress request per poll and expects no other.
    return KVResult::Success;
}

template KVResult RenderPipeline<unsigned char>::Run(RenderContext&);
template KVResult RenderPipeline<unsigned short>::Run(RenderContext&);

KVResult RenderFinalImage(RenderContext& context) {
    const int bytes = context.hostAdapter ? context.hostAdapter->GetBytesPerChannel()
                                          : (context.input ? context.input->bytesPerChannel : 0);
    if (!context.filter)
        return KVResult::Error;
    try {
        if (bytes == 1) {
            RenderPipeline<unsigned char>* pipeline = context.filter->GetPipeline8();
            return pipeline ? pipeline->Run(context) : KVResult(KVResult::Error);
        }
        if (bytes == 2) {
            RenderPipeline<unsigned short>* pipeline = context.filter->GetPipeline16();
            return pipeline ? pipeline->Run(context) : KVResult(KVResult::Error);
        }
    } catch (const std::bad_alloc&) {
        // Tile, input and mask images are allocated here on the GUI thread; running out of
        // memory for them is the same outcome as inside a task.
        return KVResult::OutOfMemory;
    }
    return KVResult::Error;
}

}  // namespace pigmora
