/*
 * Registers the stylize medium with its pipeline data, setup task and render task, the function
 * giving its input reach, and the fixed cell count for final renders.
 */
#include "styles/stylize/StylizeMedium.h"

#include "render/MediumRegistry.h"
#include "styles/segmenter/SegmenterSetup.h"
#include "styles/stylize/StylizePipelineData.h"
#include "styles/stylize/StylizeRenderTask.h"
#include "styles/stylize/StylizeSettings.h"
#include "styles/stylize/StylizeSetupTask.h"

namespace pigmora {

void RegisterStylize() {
    RegisterMediumTypes<StylizePipelineData, SetupStylizeRenderStageTask, StylizeRenderStageTask>(
        kStylizeMedium, StylizeInputReach, kSegmentedFinalCells);
}

}  // namespace pigmora
