// The whole of PigmoraStudio's main(): installs the Qt assertion callback, makes the filter
// and the media available, builds the application object, runs the event loop and returns
// its exit code. An exception that escapes any of this is reported on standard error (and
// in a box captioned with the company name while a window system is there) and gives -1.
#pragma once

#include <functional>

#include "app/MainWindow.h"

namespace pigmora {

// registerMedia replaces the product's media (a test program registers its own);
// windowFactory makes the main window (without one the application shows the plain window).
int RunPigmoraStudio(int argc, char** argv, const std::function<void()>& registerMedia = {},
                     const MainWindowFactory& windowFactory = {});

}  // namespace pigmora
