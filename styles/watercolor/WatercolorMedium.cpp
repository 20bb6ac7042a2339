/*
 * Registers the watercolor pipeline data, its setup and render stage tasks and its input reach
 * under one key, once RegisterWatercolor is called.
 */
#include "styles/watercolor/WatercolorMedium.h"

#include "render/MediumRegistry.h"
#include "styles/watercolor/WatercolorPipelineData.h"
#include "styles/watercolor/WatercolorRenderTask.h"
#include "styles/watercolor/WatercolorSetupTask.h"
#include "styles/watercolor/WatercolorStrokeRenderer.h"

namespace pigmora {

void RegisterWatercolor() {
    RegisterMediumTypes<WatercolorPipelineData, SetupWatercolorRenderStageTask,
                        WatercolorRenderStageTask>("FiWA"_key, WatercolorInputReach);
}

}  // namespace pigmora
