#include "styles/impasto/ImpastoMedium.h"

namespace pigmora {

void RegisterImpasto() {}

}  // namespace pigmora
