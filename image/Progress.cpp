/*
 * Passes progress up a chain of ranges and turns a positive abort test into an exception.
 */
#include "image/Progress.h"

#include "image/RenderException.h"

namespace pigmora {

ProgressUpdateSink::~ProgressUpdateSink() = default;

void ProgressRange::Update(double fraction) {
    // Without a parent the report is dropped.
    if (parent_)
        parent_->Update(lo_ + (hi_ - lo_) * fraction);
}

void ProgressRange::SetRange(ProgressUpdateSink* parent, double lo, double hi) {
    parent_ = parent;
    lo_ = lo;
    hi_ = hi;
}

void AbortTester::ThrowIfAborted() {
    if (IsAborted())
        throw RenderAbortException();
}

AbortTester::~AbortTester() = default;

}  // namespace pigmora
