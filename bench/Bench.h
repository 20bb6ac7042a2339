// The benchmark harness: every case runs in a child process of its own, so that the peak
// memory it reports (the child's maximum resident set) belongs to that case alone.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pigmora::bench {

struct CaseResult {
    double megapixels = 0;  // of the input, per repetition
    double seconds = 0;     // best repetition
};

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
        const auto t0 = Clock::now();
        f();
        result.seconds =
            std::min(result.seconds, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return result;
}

}  // namespace pigmora::bench
