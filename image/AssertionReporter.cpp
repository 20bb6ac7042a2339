/*
 * Passes failed checks to a replaceable callback and supplies the default one, which builds a
 * message, asks through the message-box hook and acts on the answer. One mutex guards the
 * callback, the display switch and the hooks. Callbacks and hooks run from a copy taken under the
 * lock, so they can call back into the reporter, as the default callback does, without blocking on
 * the mutex.
 */
#include "image/AssertionReporter.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace pigmora {

namespace {

int StderrMessageBox(const std::string& text, const std::string& caption, bool) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return kAnswerYes;
}

void RaiseTrapWhenTraced() {
    // SIGTRAP without a tracer would kill the process.
    if (IsDebuggerAttached())
        std::raise(SIGTRAP);
}

}  // namespace

bool IsDebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value starts at character 10, after the colon: for a tab and 1234, strtol skips the
        // tab and returns 1234, while 0 means no tracer. Without a readable /proc the result is
        // false.
        if (line.rfind("TracerPid:", 0) == 0) {
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
        }
    }
    return false;
}

AssertionReporter::AssertionReporter() {
    ResetForTests();
}

AssertionReporter& AssertionReporter::Instance() {
    static AssertionReporter reporter;
    return reporter;
}

void AssertionReporter::ResetForTests() {
    std::lock_guard lock(mutex_);
    display_ = true;
    callback_ = DefaultAssertionCallback;
    box_ = StderrMessageBox;
    debuggerProbe_ = IsDebuggerAttached;
    debugBreak_ = RaiseTrapWhenTraced;
}

// The callback must hold a target: Report calls it untested, and an empty std::function throws.
void AssertionReporter::SetCallback(AssertionCallback callback) {
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
}

void AssertionReporter::Report(const char* file, int line, const char* function, int* answer) {
    AssertionCallback callback;
    {
        std::lock_guard lock(mutex_);
        callback = callback_;
    }
    // Called outside the lock: the callback may wait for the user.
    callback(file, line, function, answer);
}

bool AssertionReporter::DisplayEnabled() const {
    std::lock_guard lock(mutex_);
    return display_;
}

void AssertionReporter::DisableDisplay() {
    std::lock_guard lock(mutex_);
    display_ = false;
}

void AssertionReporter::SetMessageBox(AssertionMessageBox box) {
    std::lock_guard lock(mutex_);
    box_ = std::move(box);
}

AssertionMessageBox AssertionReporter::MessageBox() const {
    std::lock_guard lock(mutex_);
    return box_;
}

void AssertionReporter::SetDebuggerProbe(std::function<bool()> probe) {
    std::lock_guard lock(mutex_);
    debuggerProbe_ = std::move(probe);
}

bool AssertionReporter::DebuggerAttached() const {
    std::function<bool()> probe;
    {
        std::lock_guard lock(mutex_);
        probe = debuggerProbe_;
    }
    return probe && probe();
}

void AssertionReporter::SetDebugBreak(std::function<void()> breaker) {
    std::lock_guard lock(mutex_);
    debugBreak_ = std::move(breaker);
}

// The probe can be replaced, yet the default breaker checks the real tracer state again before it
// raises SIGTRAP.
void AssertionReporter::BreakIntoDebugger() const {
    std::function<void()> breaker;
    {
        std::lock_guard lock(mutex_);
        breaker = debugBreak_;
    }
    // Never break without a debugger to catch it.
    if (breaker && DebuggerAttached())
        breaker();
}

void DefaultAssertionCallback(const char* file, int line, const char* function, int*) {
    AssertionReporter& reporter = AssertionReporter::Instance();
    // The switch is tested here and not in Report, so another installed callback is still called
    // after the display is off.
    if (!reporter.DisplayEnabled())
        return;
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer,
                  "Assertion failed on line %d in file %s (function %s). Continue displaying "
                  "assertions?",
                  line, file ? file : "", function ? function : "");
    std::string text = buffer;
    const bool debugger = reporter.DebuggerAttached();
    // Cut to the 1023 characters the buffer can hold, so after a very long path the hint is
    // shortened or missing.
    if (debugger)
        text = (text + "\n\nPress Cancel to debug.").substr(0, 1023);
    const AssertionMessageBox box = reporter.MessageBox();
    const int answer = box ? box(text, "Assertion", debugger) : kAnswerYes;
    if (answer == kAnswerYes)
        return;
    if (answer == kAnswerNo) {
        reporter.DisableDisplay();
        return;
    }
    // Reached on Cancel and on any other answer that is neither Yes nor No.
    reporter.BreakIntoDebugger();
}

}  // namespace pigmora
