// Stages and tasks, the units the pipeline's drivers run. A driver calls, for each stage in
// order, GetInputRect, Prepare and CreateTasks, installs a progress sink in every task and
// runs the tasks in parallel on the global thread pool; the next stage starts only after
// every task of the previous one finished. Stage operations run on the GUI thread; Run on the
// workers. Tasks point at their stage and run record without owning them.
#pragma once

#include <memory>
#include <vector>

#include "image/Image.h"
#include "image/KVImageBuffer.h"
#include "image/PixelFormat.h"
#include "image/Progress.h"
#include "render/StageRunInfo.h"

namespace pigmora {

template <typename T>
class PigmoraRenderPipeline;
template <typename T>
class RenderStageTask;

template <typename T>
using RenderTaskList = std::vector<std::shared_ptr<RenderStageTask<T>>>;

template <typename T>
class RenderStage {
public:
    explicit RenderStage(PigmoraRenderPipeline<T>* owner) : pipeline(owner) {}
    virtual ~RenderStage() = default;

    virtual RenderTaskList<T> CreateTasks(int cellCount, StageRunInfo<T>* info) = 0;
    // The source pixels (render scale) the stage needs for the tile. The driver zeroes `out`
    // before and clips it to (0, 0, size) after; the base needs none.
    virtual void GetInputRect(const Rect& tile, const Rect& scaledFilterRect, StageRunInfo<T>* info,
                              IntPoint size, Rect& out) {
        (void)tile, (void)scaledFilterRect, (void)info, (void)size, (void)out;
    }
    // A buffer the driver must fill with the whole source scaled to the buffer's own size
    // before the tasks run, or null.
    virtual KVImageBuffer* Prepare(const PixelFormat& format, StageRunInfo<T>* info) {
        (void)format, (void)info;
        return nullptr;
    }
    // Called by the driver when the stage's tasks did not all succeed (abort, failure), so a
    // stage whose tasks update persistent state can mark that state as not to be trusted.
    virtual void Abandon(StageRunInfo<T>* info) { (void)info; }
    // The stage's share of the progress.
    virtual double GetCostWeight(StageRunInfo<T>* info) {
        (void)info;
        return 1.0;
    }

    PigmoraRenderPipeline<T>* pipeline;  // not owned
};

template <typename T>
class RenderStageTask {
public:
    RenderStageTask(RenderStage<T>* owner, StageRunInfo<T>* info) : stage(owner), runInfo(info) {}
    virtual ~RenderStageTask() = default;

    // Runs on a worker thread; failures leave it as RenderException, RenderAbortException or
    // std::bad_alloc.
    virtual void Run() {}
    std::shared_ptr<ProgressUpdateSink> GetProgress() const { return progress; }
    void SetProgress(std::shared_ptr<ProgressUpdateSink> sink) { progress = std::move(sink); }

    RenderStage<T>* stage;     // not owned
    StageRunInfo<T>* runInfo;  // not owned
    std::shared_ptr<ProgressUpdateSink> progress;
};

// A task that draws into its own cell of the output tile: tileImage views the run's
// tileOutput over the cell (empty for an empty cell, and for masking tasks).
template <typename T>
class TileRenderStageTask : public RenderStageTask<T> {
public:
    TileRenderStageTask(RenderStage<T>* owner, StageRunInfo<T>* info,
                        std::shared_ptr<Image<T>> image = nullptr)
        : RenderStageTask<T>(owner, info), tileImage(std::move(image)) {}

    std::shared_ptr<Image<T>> tileImage;
};

}  // namespace pigmora
