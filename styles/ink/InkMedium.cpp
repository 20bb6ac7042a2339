/*
 * Ties the 'FiIN' key to the ink data, setup task and tile task, and hands over InkInputReach as
 * its source margin.
 */
#include "styles/ink/InkMedium.h"

#include "render/MediumRegistry.h"
#include "styles/ink/InkPipelineData.h"
#include "styles/ink/InkRenderTask.h"
#include "styles/ink/InkSetupTask.h"
#include "styles/ink/InkStrokeRenderer.h"

namespace pigmora {

void RegisterInk() {
    RegisterMediumTypes<InkPipelineData, SetupInkRenderStageTask, InkRenderStageTask>(
        "FiIN"_key, InkInputReach);
}

}  // namespace pigmora
