// Elapsed wall time in milliseconds on the monotonic clock; resumable. Not shared between
// threads.
#pragma once

#include <cstdint>
#include <string>

namespace pigmora {

class Stopwatch {
public:
    Stopwatch();
    // Resumes a stopped stopwatch; restarts a running one from zero.
    void Start();
    // Zero; a running stopwatch keeps running.
    void Reset();
    void Stop();
    std::int64_t ElapsedMs() const;
    bool IsRunning() const { return running_; }
    // Formats "<ms>ms - <label>" for timing traces; the text goes nowhere.
    void LogElapsed(const std::string& label) const;

private:
    static std::int64_t Counter();
    bool running_ = false;
    std::int64_t start_ = 0;
    std::int64_t accumulated_ = 0;
    std::int64_t ticksPerMs_ = 1;
};

}  // namespace pigmora
