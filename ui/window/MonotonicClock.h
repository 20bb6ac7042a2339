// Milliseconds that only go forward, for the window's redraw clock and its files-added jump.
// The window takes its clock from outside so tests can move time by hand. A stopwatch that was
// never started reads as long past, so the first event it guards is never held back.
// GUI thread.
#pragma once

#include <QtGlobal>
#include <limits>
#include <memory>

namespace pigmora {

class MonotonicClock {
public:
    virtual ~MonotonicClock();
    virtual qint64 NowMs() const = 0;

    // The process's steady clock (QElapsedTimer's reference).
    static std::shared_ptr<MonotonicClock> System();
};

class Stopwatch {
public:
    static constexpr qint64 kLongPast = std::numeric_limits<qint64>::max() / 4;

    explicit Stopwatch(std::shared_ptr<MonotonicClock> clock) : clock_(std::move(clock)) {}

    void Restart() {
        start_ = clock_->NowMs();
        started_ = true;
    }
    qint64 ElapsedMs() const { return started_ ? clock_->NowMs() - start_ : kLongPast; }
    bool IsStarted() const { return started_; }
    void SetClock(std::shared_ptr<MonotonicClock> clock) {
        clock_ = std::move(clock);
        started_ = false;
    }

private:
    std::shared_ptr<MonotonicClock> clock_;
    qint64 start_ = 0;
    bool started_ = false;
};

}  // namespace pigmora
