/*
 * Ties the impasto pipeline data, the setup task and the render stage task together in the medium
 * registry under one key.
 */
#include "styles/impasto/ImpastoMedium.h"

#include "render/MediumRegistry.h"
#include "styles/impasto/ImpastoPipelineData.h"
#include "styles/impasto/ImpastoRenderTask.h"
#include "styles/impasto/ImpastoSetupTask.h"
#include "styles/impasto/ImpastoStrokeRenderer.h"

namespace pigmora {

void RegisterImpasto() {
    RegisterMediumTypes<ImpastoPipelineData, SetupImpastoRenderStageTask, ImpastoRenderStageTask>(
        "FiIM"_key);
}

}  // namespace pigmora
