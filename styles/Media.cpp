#include "styles/Media.h"

#include "styles/impasto/ImpastoMedium.h"
#include "styles/oilpaint/OilPaintMedium.h"

namespace pigmora {

void RegisterMedia() {
    RegisterOilPaint();
    RegisterImpasto();
}

}  // namespace pigmora
