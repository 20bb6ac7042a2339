/*
 * Registers nine media by calling each one's own function in turn. None of the calls returns a
 * result to check, and a further medium needs both its header and its call here.
 */
#include "styles/Media.h"

#include "styles/colorpencil/ColorPencilMedium.h"
#include "styles/comics/ComicsMedium.h"
#include "styles/impasto/ImpastoMedium.h"
#include "styles/ink/InkMedium.h"
#include "styles/oilpaint/OilPaintMedium.h"
#include "styles/pastel/PastelMedium.h"
#include "styles/pencilsketch/PencilSketchMedium.h"
#include "styles/pointillism/PointillismMedium.h"
#include "styles/watercolor/WatercolorMedium.h"

namespace pigmora {

void RegisterMedia() {
    RegisterOilPaint();
    RegisterImpasto();
    RegisterPastel();
    RegisterPencilSketch();
    RegisterWatercolor();
    RegisterInk();
    RegisterColorPencil();
    RegisterPointillism();
    RegisterComics();
}

}  // namespace pigmora
