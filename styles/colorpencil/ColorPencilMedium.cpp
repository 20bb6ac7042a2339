#include "styles/colorpencil/ColorPencilMedium.h"

#include "render/MediumRegistry.h"
#include "styles/colorpencil/ColorPencilPipelineData.h"
#include "styles/colorpencil/ColorPencilRenderTask.h"
#include "styles/colorpencil/ColorPencilSetupTask.h"
#include "styles/colorpencil/ColorPencilStrokeRenderer.h"

namespace pigmora {

// The stroke margin (twice the widest brush, at least 6 pixels) covers what a band reads of the
// source: one pixel of padding and a blur reach of ceil(0.16 b).
void RegisterColorPencil() {
    RegisterMediumTypes<ColorPencilPipelineData, SetupColorPencilRenderStageTask,
                        ColorPencilRenderStageTask>("FiCP"_key);
}

}  // namespace pigmora
