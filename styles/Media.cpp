#include "styles/Media.h"

#include "styles/impasto/ImpastoMedium.h"
#include "styles/oilpaint/OilPaintMedium.h"
#include "styles/pastel/PastelMedium.h"
#include "styles/pencilsketch/PencilSketchMedium.h"
#include "styles/pointillism/PointillismMedium.h"

namespace pigmora {

void RegisterMedia() {
    RegisterOilPaint();
    RegisterImpasto();
    RegisterPastel();
    RegisterPencilSketch();
    RegisterPointillism();
}

}  // namespace pigmora
