#include "styles/pencilsketch/PencilSketchMedium.h"

#include "render/MediumRegistry.h"
#include "styles/pencilsketch/PencilSketchPipelineData.h"
#include "styles/pencilsketch/PencilSketchStrokeRenderer.h"
#include "styles/pencilsketch/SketchRenderTask.h"
#include "styles/pencilsketch/SketchSetupTask.h"

namespace pigmora {

namespace {

template <typename T>
MediumImplementation<T> PencilSketch() {
    MediumImplementation<T> m;
    m.createData = [] { return std::make_shared<PencilSketchPipelineData<T>>(); };
    m.createSetupTask = [](RenderStage<T>* stage, StageRunInfo<T>* info) {
        return std::make_shared<SetupSketchRenderStageTask<T>>(stage, info);
    };
    m.createRenderTask = [](RenderStage<T>* stage, StageRunInfo<T>* info,
                            std::shared_ptr<Image<T>> tile) {
        return std::make_shared<SketchRenderStageTask<T>>(stage, info, std::move(tile));
    };
    return m;
}

}  // namespace

void RegisterPencilSketch() {
    MediumRegistry<unsigned char>::Instance().Register("FiPS"_key, PencilSketch<unsigned char>());
    MediumRegistry<unsigned short>::Instance().Register("FiPS"_key, PencilSketch<unsigned short>());
}

}  // namespace pigmora
