#include "resources/UiResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function of the global namespace, so it cannot be used inside ours.
static void InitPigmoraIcons() {
    Q_INIT_RESOURCE(pigmora_icons);
}

namespace pigmora {

void InitUiResources() {
    InitPigmoraIcons();
}

}  // namespace pigmora
