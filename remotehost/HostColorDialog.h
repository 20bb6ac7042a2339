// The colour picker both host adapters offer: Qt's colour dialog over the active window,
// started from the colour's first three components as red, green and blue. Accepted: the
// colour becomes RGB (space 0) with the chosen components and the result is 0; cancelled:
// unchanged, result 1. GUI thread.
#pragma once

#include "image/KVResult.h"

namespace pigmora {

KVResult PickColorWithDialog(int& space, short* components);

}  // namespace pigmora
