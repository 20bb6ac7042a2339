#include "styles/oilpaint/OilPaintMedium.h"

#include "render/MediumRegistry.h"
#include "styles/oilpaint/PaintPipelineData.h"
#include "styles/oilpaint/PaintRenderTask.h"
#include "styles/oilpaint/PaintSetupTask.h"
#include "styles/oilpaint/PaintStrokeRenderer.h"

namespace pigmora {

namespace {

template <typename T>
MediumImplementation<T> OilPaint() {
    MediumImplementation<T> m;
    m.createData = [] { return std::make_shared<PaintPipelineData<T>>(); };
    m.createSetupTask = [](RenderStage<T>* stage, StageRunInfo<T>* info) {
        return std::make_shared<SetupPaintRenderStageTask<T>>(stage, info);
    };
    m.createRenderTask = [](RenderStage<T>* stage, StageRunInfo<T>* info,
                            std::shared_ptr<Image<T>> tile) {
        return std::make_shared<PaintRenderStageTask<T>>(stage, info, std::move(tile));
    };
    return m;
}

}  // namespace

void RegisterOilPaint() {
    MediumRegistry<unsigned char>::Instance().Register("FiOP"_key, OilPaint<unsigned char>());
    MediumRegistry<unsigned short>::Instance().Register("FiOP"_key, OilPaint<unsigned short>());
}

}  // namespace pigmora
