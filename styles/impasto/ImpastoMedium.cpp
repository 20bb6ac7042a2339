#include "styles/impasto/ImpastoMedium.h"

#include "render/MediumRegistry.h"
#include "styles/impasto/ImpastoPipelineData.h"
#include "styles/impasto/ImpastoRenderTask.h"
#include "styles/impasto/ImpastoSetupTask.h"
#include "styles/impasto/ImpastoStrokeRenderer.h"

namespace pigmora {

namespace {

template <typename T>
MediumImplementation<T> Impasto() {
    MediumImplementation<T> m;
    m.createData = [] { return std::make_shared<ImpastoPipelineData<T>>(); };
    m.createSetupTask = [](RenderStage<T>* stage, StageRunInfo<T>* info) {
        return std::make_shared<SetupImpastoRenderStageTask<T>>(stage, info);
    };
    m.createRenderTask = [](RenderStage<T>* stage, StageRunInfo<T>* info,
                            std::shared_ptr<Image<T>> tile) {
        return std::make_shared<ImpastoRenderStageTask<T>>(stage, info, std::move(tile));
    };
    return m;
}

}  // namespace

void RegisterImpasto() {
    MediumRegistry<unsigned char>::Instance().Register("FiIM"_key, Impasto<unsigned char>());
    MediumRegistry<unsigned short>::Instance().Register("FiIM"_key, Impasto<unsigned short>());
}

}  // namespace pigmora
