/*
 * Enters pastel in the medium registry, so that its key leads to its pipeline data, setup task and
 * tile task.
 */
#include "styles/pastel/PastelMedium.h"

#include "render/MediumRegistry.h"
#include "styles/pastel/PastelPipelineData.h"
#include "styles/pastel/PastelRenderTask.h"
#include "styles/pastel/PastelSetupTask.h"
#include "styles/pastel/PastelStrokeRenderer.h"

namespace pigmora {

void RegisterPastel() {
    RegisterMediumTypes<PastelPipelineData, SetupPastelRenderStageTask, PastelRenderStageTask>(
        "FiPA"_key);
}

}  // namespace pigmora
