// Abort testers and progress recorders shared by the analysis tests.
#pragma once

#include <vector>

#include "image/Progress.h"
#include "image/RenderException.h"

namespace pigmora::test {

// Throws from the n-th ThrowIfAborted call on (counting from 1); never when n is 0.
class AbortOnCall : public AbortTester {
public:
    explicit AbortOnCall(int n = 0) : n_(n) {}
    bool IsAborted() override { return n_ > 0 && calls_ + 1 >= n_; }
    void ThrowIfAborted() override {
        ++calls_;
        if (n_ > 0 && calls_ >= n_)
            throw RenderAbortException();
    }
    int Calls() const { return calls_; }

private:
    int n_;
    int calls_ = 0;
};

class ProgressLog : public ProgressUpdateSink {
public:
    void Update(double fraction) override { values.push_back(fraction); }
    std::vector<double> values;
};

}  // namespace pigmora::test
