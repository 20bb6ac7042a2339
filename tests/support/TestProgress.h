// Progress sinks and abort testers for tests: one that ignores progress, one that records it,
// one that aborts once the recorded progress has passed a value, and one that always aborts.
#pragma once

#include <atomic>
#include <limits>
#include <vector>

#include "image/Progress.h"

namespace pigmora::test {

class NoProgress : public ProgressUpdateSink {
public:
    void Update(double) override {}
};

class RecordingProgress : public ProgressUpdateSink {
public:
    std::vector<double> values;  // read once the run is over
    // The latest value (NaN before the first), for abort testers that helper threads ask while
    // the calling thread records.
    std::atomic<double> last{std::numeric_limits<double>::quiet_NaN()};
    void Update(double v) override {
        values.push_back(v);
        last.store(v);
    }
};

class AbortAfterProgress : public AbortTester {
public:
    AbortAfterProgress(const RecordingProgress& p, double after) : progress_(p), after_(after) {}
    bool IsAborted() override { return progress_.last.load() > after_; }

private:
    const RecordingProgress& progress_;
    double after_;
};

class AlwaysAbort : public AbortTester {
public:
    bool IsAborted() override { return true; }
};

}  // namespace pigmora::test
