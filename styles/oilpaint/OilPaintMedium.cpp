/*
 * Enters oil paint in the medium registry, tying its pipeline data, setup task and tile task to
 * one key.
 */
#include "styles/oilpaint/OilPaintMedium.h"

#include "render/MediumRegistry.h"
#include "styles/oilpaint/PaintPipelineData.h"
#include "styles/oilpaint/PaintRenderTask.h"
#include "styles/oilpaint/PaintSetupTask.h"
#include "styles/oilpaint/PaintStrokeRenderer.h"

namespace pigmora {

void RegisterOilPaint() {
    RegisterMediumTypes<PaintPipelineData, SetupPaintRenderStageTask, PaintRenderStageTask>(
        "FiOP"_key);
}

}  // namespace pigmora
