// Progress receivers and abort tests. A ProgressRange maps the 0..1 progress of a sub-step
// linearly (unclamped) onto [lo, hi] of its parent; ranges compose. Sinks are called on the
// thread that drives the step; ranges take no lock and never own their parent.
#pragma once

namespace pigmora {

class ProgressUpdateSink {
public:
    virtual void Update(double fraction) = 0;
    virtual ~ProgressUpdateSink();
};

class ProgressRange : public ProgressUpdateSink {
public:
    ProgressRange() = default;
    ProgressRange(ProgressUpdateSink* parent, double lo, double hi)
        : parent_(parent), lo_(lo), hi_(hi) {}

    void Update(double fraction) override;
    void SetRange(ProgressUpdateSink* parent, double lo, double hi);

    ProgressUpdateSink* Parent() const { return parent_; }
    double Lo() const { return lo_; }
    double Hi() const { return hi_; }

private:
    ProgressUpdateSink* parent_ = nullptr;
    double lo_ = 0.0;
    double hi_ = 1.0;
};

// What a task asks at its safe points. ThrowIfAborted throws RenderAbortException.
class AbortTester {
public:
    virtual bool IsAborted() = 0;
    virtual void ThrowIfAborted();
    virtual ~AbortTester();
};

// Never aborts: for work that the user cannot cancel.
class DummyAbortTester : public AbortTester {
public:
    bool IsAborted() override { return false; }
    void ThrowIfAborted() override {}
};

}  // namespace pigmora
