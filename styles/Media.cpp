#include "styles/Media.h"

#include "styles/impasto/ImpastoMedium.h"
#include "styles/oilpaint/OilPaintMedium.h"
#include "styles/pencilsketch/PencilSketchMedium.h"

namespace pigmora {

void RegisterMedia() {
    RegisterOilPaint();
    RegisterImpasto();
    RegisterPencilSketch();
}

}  // namespace pigmora
