// The benchmark harness: every case runs in a child process of its own, so that the peak
// memory it reports (the child's maximum resident set) belongs to that case alone.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pigmora::bench {

struct CaseResult {
    double megapixels = 0;  // of the input, per repetition
    double seconds = 0;     // best repetition
    // Processor time of the best repetition, the process's own and that of the programs it ran
    // and waited for (a yardstick's); negative when not measured.
    double cpuSeconds = -1;
};

// Processor seconds used so far by this process and by the children it has waited for.
inline double ProcessorSeconds() {
    const auto seconds = [](const rusage& u) {
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self) + seconds(children);
}

struct Case {
    std::string name;   // "resample/k3/8bit/half"
    std::string photo;  // input file
    int threads = 1;    // 0: all the machine has
    // Runs the operation once (after a warm-up run) and returns what it processed.
    std::function<CaseResult(const std::string& photo, int threads, int repeat)> run;
};

std::vector<Case>& Registry();
void Register(Case c);

// The best of `repeat` runs of f, after one warm-up run (first-touch page faults, the thread
// pool's start).
template <typename F>
CaseResult Time(double megapixels, int repeat, F f) {
    using Clock = std::chrono::steady_clock;
    f();
    CaseResult result{megapixels, 1e30};
    for (int i = 0; i < repeat; ++i) {
        const double cpu0 = ProcessorSeconds();
        const auto t0 = Clock::now();
        f();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (seconds < result.seconds) {
            result.seconds = seconds;
            result.cpuSeconds = ProcessorSeconds() - cpu0;
        }
    }
    return result;
}

}  // namespace pigmora::bench
