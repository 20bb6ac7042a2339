// The one helper through which an operation spreads its own work over a thread pool: Qt's
// global pool, or the final render's own pool when the caller is one of that pool's threads.
//
// ParallelFor runs body(0) ... body(count - 1), each exactly once, on the calling thread and on
// up to maxThreadCount - 1 helpers queued in that pool, and returns when every call has
// returned. Items are claimed in index order as threads come free, so a caller that is itself
// a pool task (a render cell) hands what it has not reached yet to threads that other tasks
// have released: the slow cells of a stage are finished by all threads, not by their own.
// The calling thread never waits for an item nobody has started, so nesting cannot deadlock.
//
// Each body must write only what belongs to its own index. What a body throws is kept; once
// one has thrown, items not yet begun are skipped, and after all have returned the exception
// of the lowest index is rethrown on the calling thread (RenderAbortException, std::bad_alloc
// and RenderException keep their kinds). With a pool of one thread everything runs inline.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "image/Progress.h"
#include "image/Rect.h"

class QThreadPool;

namespace pigmora {

// The pool the final render runs its tasks on, apart from Qt's global pool: Qt paints widgets
// with helpers in the global pool and waits for them, so a render that held every global thread
// for seconds would freeze the progress window and its Cancel button with it. Its size follows
// the global pool's maxThreadCount at the start of each render (see FinalRender).
QThreadPool* RenderThreadPool();

void ParallelFor(int count, const std::function<void(int)>& body);

// The indices begin..end - 1 in chunks of at least `minimumChunk` (at most 256 chunks),
// body(first, last) once per chunk through ParallelFor. The share of indices done reaches sink
// (may be null) only from the calling thread, after each chunk it finished itself and once at
// the end.
void ParallelForRange(int begin, int end, int minimumChunk, ProgressUpdateSink* sink,
                      const std::function<void(int first, int last)>& body);

// A progress sink for a step that ParallelFor may run on another thread: it forwards to its
// parent only on the thread that made it, as the render's sinks expect.
class CallingThreadProgress : public ProgressUpdateSink {
public:
    explicit CallingThreadProgress(ProgressUpdateSink* parent);
    void Update(double fraction) override;

private:
    ProgressUpdateSink* parent_;
    std::thread::id owner_;
};

// The rows of r the same way: body(y0, y1) once per band of rows.
void ParallelForRows(const Rect& r, int minimumRows, ProgressUpdateSink* sink,
                     const std::function<void(int y0, int y1)>& body);

// Images from this many pixels on are worth splitting over threads; smaller ones keep their
// loops as they are, with the progress and abort points those follow.
constexpr std::int64_t kParallelArea = 65536;

// rows(y0, y1, rowSink) over all of r, for loops whose rows write nothing but their own row:
// below kParallelArea in one call with rowSink = &sink (row-by-row progress), else in parallel
// bands of at least 16 rows with rowSink null (the progress then comes per band).
template <typename Rows>
void ForRowsParallelWhenLarge(const Rect& r, ProgressUpdateSink& sink, Rows rows) {
    if (r.Area() < kParallelArea) {
        rows(r.y0, r.y1, &sink);
        return;
    }
    ParallelForRows(r, 16, &sink, [&](int y0, int y1) { rows(y0, y1, nullptr); });
}

}  // namespace pigmora
