// The preferences group the filter window and its neighbours share: the window keeps its
// layout and last setting there, the controls their remembered values and open sections, and
// the record of the one-time import of an older version's user settings.
#pragma once

#include <QString>

namespace pigmora {

// "FilterDialog".
extern const QString FilterDialogGroup;

}  // namespace pigmora
