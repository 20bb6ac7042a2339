/*
 * Freed memory reuse is set up before the studio runs, whose result becomes the exit code.
 */
#include "app/ApplicationMain.h"
#include "platform/MemoryReuse.h"
#include "ui/window/PigmoraDialog.h"

int main(int argc, char** argv) {
    pigmora::KeepFreedMemoryForReuse();
    return pigmora::RunPigmoraStudio(argc, argv, {}, pigmora::PigmoraDialogFactory());
}
