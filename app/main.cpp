#include "app/ApplicationMain.h"

int main(int argc, char** argv) {
    return pigmora::RunPigmoraStudio(argc, argv);
}
