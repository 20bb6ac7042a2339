/*
 * Sets up memory reuse before the application runs, then returns its exit code.
 */
#include "app/ApplicationMain.h"
#include "platform/MemoryReuse.h"

int main(int argc, char** argv) {
    pigmora::KeepFreedMemoryForReuse();
    return pigmora::RunPigmoraStudio(argc, argv);
}
