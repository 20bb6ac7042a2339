/*
 * Sums ticks of a monotonic clock over start and stop intervals and converts them to milliseconds
 * only when read. accumulated_ holds the finished intervals; while running, the ticks since start_
 * are added on top.
 */
#include "image/Stopwatch.h"

#include <chrono>
#include <sstream>

namespace pigmora {

namespace {
using Clock = std::chrono::steady_clock;
}

std::int64_t Stopwatch::Counter() {
    return Clock::now().time_since_epoch().count();
}

Stopwatch::Stopwatch() {
    // A nanosecond clock gives 1000000000 / 1000 = 1000000 ticks per millisecond. The minimum of 1
    // keeps ElapsedMs from dividing by zero on a coarser clock.
    const std::int64_t perSecond = Clock::period::den / Clock::period::num;
    ticksPerMs_ = perSecond / 1000 > 0 ? perSecond / 1000 : 1;
}

void Stopwatch::Start() {
    if (running_)
        accumulated_ = 0;
    start_ = Counter();
    running_ = true;
}

void Stopwatch::Reset() {
    accumulated_ = 0;
    if (running_)
        start_ = Counter();
}

void Stopwatch::Stop() {
    if (running_)
        accumulated_ += Counter() - start_;
    running_ = false;
}

std::int64_t Stopwatch::ElapsedMs() const {
    const std::int64_t ticks = accumulated_ + (running_ ? Counter() - start_ : 0);
    return ticks / ticksPerMs_;
}

void Stopwatch::LogElapsed(const std::string& label) const {
    std::ostringstream text;
    text << int(ElapsedMs()) << "ms - " << label;
}

}  // namespace pigmora
