/*
 * Passes the arguments on unchanged and returns RunUninstaller's result as exit code.
 */
#include "uninstall/UninstallFlow.h"

int main(int argc, char** argv) {
    return pigmora::uninstall::RunUninstaller(argc, argv);
}
