// The uninstaller's whole run: "PigmoraUninstall <product>". It talks to the user only through
// message boxes, checks for root, asks once and runs the steps. Exit codes (8 bits): 255 when
// no product was named, 220 when not run as root, 0 otherwise (also after No).
#pragma once

namespace pigmora::uninstall {

inline constexpr int kExitNoProduct = 255;
inline constexpr int kExitNotAdministrator = 220;

bool IsAdministrator();
// Builds the application object and runs the flow; the program's main returns it.
int RunUninstaller(int argc, char** argv);

}  // namespace pigmora::uninstall
