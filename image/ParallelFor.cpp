#include "image/ParallelFor.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pigmora {

namespace {

// Enough for threads of unequal speed (or busy with other cells) to even out at the end.
constexpr int kMaximumChunks = 256;

// Shared by the caller and its helpers. A helper that starts after the work is gone finds
// nothing to claim and never touches the body, which belongs to the caller's frame.
class Loop {
public:
    Loop(int n, const std::function<void(int)>& f) : count_(n), body_(f), errors_(std::size_t(n)) {}

    void Work() {
        for (int i; (i = next_.fetch_add(1)) < count_;) {
            if (!stopped_.load()) {
                try {
                    body_(i);
                } catch (...) {
                    errors_[std::size_t(i)] = std::current_exception();
                    stopped_.store(true);
                }
            }
            if (finished_.fetch_add(1) + 1 == count_) {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_all();
            }
        }
    }

    void WaitAndRethrow() {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [this] { return finished_.load() == count_; });
        }
        for (const std::exception_ptr& e : errors_)
            if (e)
                std::rethrow_exception(e);
    }

private:
    const int count_;
    const std::function<void(int)>& body_;
    std::atomic<int> next_{0};
    std::atomic<int> finished_{0};
    std::atomic<bool> stopped_{false};
    std::vector<std::exception_ptr> errors_;
    std::mutex mutex_;
    std::condition_variable done_;
};

}  // namespace

QThreadPool* RenderThreadPool() {
    // Never destroyed: pool threads may still be winding down while statics go at exit.
    static QThreadPool* const pool = new QThreadPool;
    return pool;
}

void ParallelFor(int count, const std::function<void(int)>& body) {
    if (count <= 0)
        return;
    // A render task's helpers stay in the render's pool, whose threads the render owns.
    QThreadPool* pool = RenderThreadPool()->contains(QThread::currentThread())
                            ? RenderThreadPool()
                            : QThreadPool::globalInstance();
    const int helpers = std::min(count - 1, pool->maxThreadCount() - 1);
    if (helpers <= 0) {
        for (int i = 0; i < count; ++i)
            body(i);
        return;
    }
    auto loop = std::make_shared<Loop>(count, body);
    for (int h = 0; h < helpers; ++h)
        pool->start([loop] { loop->Work(); });
    loop->Work();
    loop->WaitAndRethrow();
}

void ParallelForRange(int begin, int end, int minimumChunk, ProgressUpdateSink* sink,
                      const std::function<void(int, int)>& body) {
    const int n = std::max(end - begin, 0);
    if (n == 0)
        return;
    const int chunks = std::clamp(n / std::max(minimumChunk, 1), 1, kMaximumChunks);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> done{0};
    ParallelFor(chunks, [&](int i) {
        const int first = begin + int(std::int64_t(n) * i / chunks);
        const int last = begin + int(std::int64_t(n) * (i + 1) / chunks);
        body(first, last);
        const int total = done.fetch_add(last - first) + (last - first);
        if (sink && std::this_thread::get_id() == caller)
            sink->Update(double(total) / n);
    });
    if (sink)
        sink->Update(1.0);
}

CallingThreadProgress::CallingThreadProgress(ProgressUpdateSink* parent)
    : parent_(parent), owner_(std::this_thread::get_id()) {}

void CallingThreadProgress::Update(double fraction) {
    if (parent_ && std::this_thread::get_id() == owner_)
        parent_->Update(fraction);
}

void ParallelForRows(const Rect& r, int minimumRows, ProgressUpdateSink* sink,
                     const std::function<void(int, int)>& body) {
    if (r.Height() > 0)
        ParallelForRange(r.y0, r.y1, minimumRows, sink, body);
}

}  // namespace pigmora
