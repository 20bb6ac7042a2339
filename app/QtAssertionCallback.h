// The assertion callback of the Qt application: a message box on the GUI thread, and from
// any other thread a request to the GUI thread that the worker waits on. A worker never
// waits on a GUI thread that is itself blocked (say, waiting for that worker): when the GUI
// thread has not picked the request up within a short grace period, the worker writes the
// report to stderr and goes on.
#pragma once

#include <QString>

namespace pigmora {

void QtAssertionCallback(const char* file, int line, const char* function, int* answer);

// The message text of a failed assertion.
QString AssertionMessage(const char* file, int line, const char* function);

// For tests: the grace period in milliseconds, and the display switch back on.
void SetAssertionHandOverTimeout(int milliseconds);
void ResetQtAssertionCallbackForTests();

}  // namespace pigmora
