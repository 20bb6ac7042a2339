// Reporting of failed internal checks. One process-wide reporter holds the current callback
// (DefaultAssertionCallback until the application installs its own) and a display switch
// that only ever goes from on to off, when the user asks to see no more.
//
// The default callback asks through a replaceable message-box hook (stderr and "Yes" unless
// the application installs a real box); it offers to break into the debugger only when one
// is attached, and breaks only then.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace pigmora {

// file, line, function, answer (may be null).
using AssertionCallback = std::function<void(const char*, int, const char*, int*)>;

enum AssertionAnswer : int { kAnswerYes = 1, kAnswerNo = 2, kAnswerCancel = 3 };

// Shows text with a caption and Yes/No (and Cancel when withCancel); returns the answer.
using AssertionMessageBox =
    std::function<int(const std::string& text, const std::string& caption, bool withCancel)>;

class AssertionReporter {
public:
    static AssertionReporter& Instance();

    void SetCallback(AssertionCallback callback);
    void Report(const char* file, int line, const char* function, int* answer);

    bool DisplayEnabled() const;
    void DisableDisplay();

    // Platform hooks, replaceable for the application and for tests.
    void SetMessageBox(AssertionMessageBox box);
    AssertionMessageBox MessageBox() const;
    void SetDebuggerProbe(std::function<bool()> probe);
    bool DebuggerAttached() const;
    void SetDebugBreak(std::function<void()> breaker);
    void BreakIntoDebugger() const;
    // Back to the state at creation (tests).
    void ResetForTests();

private:
    AssertionReporter();
    mutable std::mutex mutex_;
    bool display_ = true;
    AssertionCallback callback_;
    AssertionMessageBox box_;
    std::function<bool()> debuggerProbe_;
    std::function<void()> debugBreak_;
};

void DefaultAssertionCallback(const char* file, int line, const char* function, int* answer);

// True when a tracer (debugger) is attached to this process.
bool IsDebuggerAttached();

// Reports a failed check through the reporter; the check itself stays in release builds.
#define KV_ASSERT(cond)                                                                   \
    do {                                                                                  \
        if (!(cond))                                                                      \
            ::pigmora::AssertionReporter::Instance().Report(__FILE__, __LINE__, __func__, \
                                                            nullptr);                     \
    } while (0)

}  // namespace pigmora
