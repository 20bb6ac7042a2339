/*
 * Ties the pencil sketch's pipeline data, setup task and tile task to the key 'FiPS', handing them
 * over as templates so that the registration supplies the channel type.
 */
#include "styles/pencilsketch/PencilSketchMedium.h"

#include "render/MediumRegistry.h"
#include "styles/pencilsketch/PencilSketchPipelineData.h"
#include "styles/pencilsketch/PencilSketchStrokeRenderer.h"
#include "styles/pencilsketch/SketchRenderTask.h"
#include "styles/pencilsketch/SketchSetupTask.h"

namespace pigmora {

void RegisterPencilSketch() {
    RegisterMediumTypes<PencilSketchPipelineData, SetupSketchRenderStageTask,
                        SketchRenderStageTask>("FiPS"_key);
}

}  // namespace pigmora
