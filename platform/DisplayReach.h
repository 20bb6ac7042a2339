// Whether the window system can be reached, asked before Qt is started, so that a program that
// needs a window can say in one line why it cannot open one instead of Qt's fatal advice to
// reinstall. Environment only; call from the main thread before the application object exists.
#pragma once

namespace pigmora {

// True when neither a Qt platform nor an X or Wayland display is named in the environment.
bool NoDisplayNamed();

// While the application object is built: Qt's fatal message for a display that is named but
// cannot be reached is replaced by `sentence` on standard error, its %s the display named (or
// `noneNamed`), and the process ends with `exitCode`; every other message is printed as Qt
// prints it. `sentence` and `noneNamed` must outlive the handler (string literals). Undo it
// with qInstallMessageHandler(nullptr) once the application object exists.
void SayWhenTheDisplayIsOutOfReach(const char* sentence, const char* noneNamed, int exitCode);

}  // namespace pigmora
