// The final render executor: RenderFinalImage renders one image of a RenderContext through
// the filter's pipeline for its depth, tile after tile and stage after stage, each stage's
// tasks in parallel on the global thread pool. The GUI thread waits in a loop that processes
// events every 33 ms, feeds the progress receiver (a value that never decreases, in steps of
// 0.001) and turns a user abort into the process-wide abort flag the tasks test.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "image/KVResult.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "render/RenderStage.h"

namespace pigmora {

class RenderContext;

// Returns only when the image is done, failed or was aborted. An allocation failure on the
// GUI thread itself is reported as out of memory, like one inside a task.
KVResult RenderFinalImage(RenderContext& context);

// The final render's abort test: the process-wide flag, cleared by construction.
class FinalRenderingAbort : public AbortTester {
public:
    FinalRenderingAbort();
    bool IsAborted() override;
    static void SetAbortFlag();
    static bool AbortFlag();
};

// Turns the progress of the current tile into that of the whole render.
class FinalRenderingProgress : public ProgressUpdateSink {
public:
    explicit FinalRenderingProgress(const std::vector<Rect>& tiles);
    void Update(double fraction) override;
    void BeginTile(int index);
    int Value() const { return value_; }
    int Maximum() const { return maximum_; }

private:
    int value_ = 0;
    int tileIndex_ = 0;
    int maximum_ = 1000;
    std::vector<double> tileWeights_;
    double completedWeight_ = 0.0;
};

// The latest fraction a task reported; written by its worker, read by the GUI thread.
class RenderStageTaskProgress : public ProgressUpdateSink {
public:
    void Update(double fraction) override { fraction_.store(fraction); }
    double Fraction() const { return fraction_.load(); }

private:
    std::atomic<double> fraction_{0.0};
};

// Runs one task and turns what it throws into its result; nothing escapes.
template <typename T>
class ProcessTask {
public:
    virtual ~ProcessTask() = default;
    virtual KVResult operator()(std::shared_ptr<RenderStageTask<T>> task) const;
};

// Out of memory beats error, error beats cancelled, cancelled beats success.
void ReduceRenderResult(KVResult& accumulated, const KVResult& next);

}  // namespace pigmora
