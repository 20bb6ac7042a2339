/*
 * Forms the stored keys: 7 gives "Brush Control (7)". Changing a text orphans values already
 * saved.
 */
#include "ui/controls/ControlSettings.h"

namespace pigmora {

QString BrushControlSettingKey(int key) {
    return QStringLiteral("Brush Control (%1)").arg(key);
}

QString DisclosureControlSettingKey(int number) {
    return QStringLiteral("Disclosure Control (%1)").arg(number);
}

}  // namespace pigmora
