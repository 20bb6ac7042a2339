/*
 * Builds the group name during static initialisation; other static initialisers cannot rely on it.
 */
#include "ui/common/FilterDialogGroup.h"
#include "platform/PreferenceKeys.h"

namespace pigmora {

const QString FilterDialogGroup = QString::fromLatin1(prefs::kFilterDialogGroup);

}  // namespace pigmora
