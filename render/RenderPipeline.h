// The render pipeline of one channel depth: the stage list of the medium named by 'FiMO'
// (setup, masking, render, always in that order) and that medium's pipeline data, which
// survives every build while the medium stays the same. Build, ReleaseData, GetTiles and the
// stage operations run on the GUI thread and never overlap the pipeline's running tasks.
#pragma once

#include <memory>
#include <vector>

#include "filter/ParameterMap.h"
#include "image/KVResult.h"
#include "image/Rect.h"
#include "render/PipelineData.h"
#include "render/RenderStage.h"

namespace pigmora {

class Filter;
class RenderContext;

template <typename T>
class RenderPipeline {
public:
    explicit RenderPipeline(Filter* owner) : filter(owner) {}
    virtual ~RenderPipeline() = default;

    virtual void Build(const ParameterMap& parameters) { (void)parameters; }
    virtual void ReleaseData() {}
    // The output tiles of a render, in the order of Rect::SplitIntoTiles.
    virtual std::vector<Rect> GetTiles(const Rect& rect) { return rect.SplitIntoTiles(1000); }
    // One final render through this pipeline.
    KVResult Run(RenderContext& context);

    std::vector<std::shared_ptr<RenderStage<T>>> stages;
    Filter* filter;  // not owned
};

template <typename T>
class PigmoraRenderPipeline : public RenderPipeline<T> {
public:
    explicit PigmoraRenderPipeline(Filter* owner) : RenderPipeline<T>(owner) {}
    ~PigmoraRenderPipeline() override;

    // Rebuilds the data and the three stages when the medium changed or there is no data;
    // otherwise changes nothing. A code without a registered medium leaves no stages.
    void Build(const ParameterMap& parameters) override;
    void ReleaseData() override;
    // Square tiles whose side follows the physical memory and the "Favor Speed Factor".
    std::vector<Rect> GetTiles(const Rect& rect) override;

    // The data as the medium's own class (a pipeline only holds its medium's record).
    template <typename D>
    D* DataAs() const {
        return static_cast<D*>(data.get());
    }
    PigmoraPipelineData<T>* Data() const {
        return static_cast<PigmoraPipelineData<T>*>(data.get());
    }

    std::shared_ptr<SharedPipelineData<T>> data;
    int styleCode = 0;

private:
    void CreatePipelineData(const ParameterMap& parameters);
};

extern template class RenderPipeline<unsigned char>;
extern template class RenderPipeline<unsigned short>;
extern template class PigmoraRenderPipeline<unsigned char>;
extern template class PigmoraRenderPipeline<unsigned short>;

}  // namespace pigmora
