// The uninstaller's whole run: "PigmoraUninstall <product>". It talks to the user only through
// message boxes, checks for root, asks once and runs the steps. Exit codes (8 bits): 255 when
// no product was named, 220 when not run as root, 2 when there is no display to ask on (said in
// one line on standard error), 0 otherwise (also after No). "--help" prints the usage without
// a display.
#pragma once

namespace pigmora::uninstall {

inline constexpr int kExitNoProduct = 255;
inline constexpr int kExitNotAdministrator = 220;
inline constexpr int kExitNoDisplay = 2;

bool IsAdministrator();
// Builds the application object and runs the flow; the program's main returns it.
int RunUninstaller(int argc, char** argv);

}  // namespace pigmora::uninstall
