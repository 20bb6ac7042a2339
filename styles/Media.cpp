#include "styles/Media.h"

#include "styles/colorpencil/ColorPencilMedium.h"
#include "styles/impasto/ImpastoMedium.h"
#include "styles/oilpaint/OilPaintMedium.h"
#include "styles/pastel/PastelMedium.h"
#include "styles/pencilsketch/PencilSketchMedium.h"

namespace pigmora {

void RegisterMedia() {
    RegisterOilPaint();
    RegisterImpasto();
    RegisterPastel();
    RegisterPencilSketch();
    RegisterColorPencil();
}

}  // namespace pigmora
