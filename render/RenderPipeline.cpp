/*
 * Keeps one medium's stage list and cached data in step. For a registered medium, Build replaces
 * both when the code differs from styleCode or the data was released; the stages are pushed in the
 * order in which drivers run them.
 */
#include "render/RenderPipeline.h"

#include "render/MaskingStage.h"
#include "render/MediumRegistry.h"
#include "render/MediumStages.h"
#include "render/StyleSettings.h"
#include "render/TileSize.h"

namespace pigmora {

template <typename T>
PigmoraRenderPipeline<T>::~PigmoraRenderPipeline() {
    data.reset();
}

template <typename T>
void PigmoraRenderPipeline<T>::CreatePipelineData(const ParameterMap& parameters) {
    const int code = GetIntParameter(parameters, "FiMO"_key);
    if (const MediumImplementation<T>* medium = MediumRegistry<T>::Instance().Find(code)) {
        data = medium->createData();
    }
    styleCode = code;
}

template <typename T>
void PigmoraRenderPipeline<T>::Build(const ParameterMap& parameters) {
    const int code = GetIntParameter(parameters, "FiMO"_key);
    // Changes to parameters other than 'FiMO' end here too, so the cached data survives them and
    // the stages must detect such changes themselves.
    if (data && code == styleCode)
        return;
    CreatePipelineData(parameters);
    this->stages.clear();
    if (!MediumRegistry<T>::Instance().Find(code))
        return;
    this->stages.push_back(std::make_shared<SetupStage<T>>(this, code));
    this->stages.push_back(std::make_shared<MaskingStage<T>>(this, code));
    this->stages.push_back(std::make_shared<TileRenderStage<T>>(this, code));
}

template <typename T>
void PigmoraRenderPipeline<T>::ReleaseData() {
    // Null data makes the next Build recreate data and stages, even for the same medium code.
    data.reset();
    styleCode = 0;
}

template <typename T>
std::vector<Rect> PigmoraRenderPipeline<T>::GetTiles(const Rect& rect) {
    return rect.SplitIntoTiles(PipelineTileSide());
}

template class RenderPipeline<unsigned char>;
template class RenderPipeline<unsigned short>;
template class PigmoraRenderPipeline<unsigned char>;
template class PigmoraRenderPipeline<unsigned short>;

}  // namespace pigmora
