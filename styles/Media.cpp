#include "styles/Media.h"

#include "styles/impasto/ImpastoMedium.h"
#include "styles/oilpaint/OilPaintMedium.h"
#include "styles/pastel/PastelMedium.h"

namespace pigmora {

void RegisterMedia() {
    RegisterOilPaint();
    RegisterImpasto();
    RegisterPastel();
}

}  // namespace pigmora
