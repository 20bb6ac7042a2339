/*
 * Registers the pointillism medium under 'FiPO', joining its pipeline data, setup task and tile
 * task with the function that tells how much surrounding source a tile needs.
 */
#include "styles/pointillism/PointillismMedium.h"

#include "render/MediumRegistry.h"
#include "styles/pointillism/PointillismPipelineData.h"
#include "styles/pointillism/PointillismRenderTask.h"
#include "styles/pointillism/PointillismSetupTask.h"
#include "styles/pointillism/PointillismStrokeRenderer.h"

namespace pigmora {

void RegisterPointillism() {
    RegisterMediumTypes<PointillismPipelineData, SetupPointillismRenderStageTask,
                        PointillismRenderStageTask>("FiPO"_key, PointillismInputReach);
}

}  // namespace pigmora
