// Where each medium's folder registers what only it knows: its pipeline data, its setup task
// and its tile render task. The framework's pipeline builds the three stages of a medium from
// this table; a 'FiMO' whose medium is not registered builds no stages, and a final render of
// it fails. Filled at start-up on the GUI thread, read there by the pipeline's Build.
#pragma once

#include <QMap>
#include <functional>
#include <memory>

#include "filter/ParameterMap.h"
#include "render/PipelineData.h"
#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
struct MediumImplementation {
    std::function<std::shared_ptr<PigmoraPipelineData<T>>()> createData;
    std::function<std::shared_ptr<RenderStageTask<T>>(RenderStage<T>*, StageRunInfo<T>*)>
        createSetupTask;
    // The task that draws the medium into tileImage (empty for an empty cell).
    std::function<std::shared_ptr<TileRenderStageTask<T>>(RenderStage<T>*, StageRunInfo<T>*,
                                                          std::shared_ptr<Image<T>> tileImage)>
        createRenderTask;
    // How far beyond its tile a render task reads the source, in render-scale pixels, where
    // that can exceed the stroke margin (a blur of the photograph over the tile's neighbours);
    // null when the margin covers it. The render stage's input rect covers the larger.
    std::function<int(const ParameterMap&, const Rect& imageRect, double inverseScale)> inputReach;
    // The cells a final render's tile is cut into, whatever the machine's thread count; 0 for
    // as many as the caller asks (its threads). A medium whose cells do not join to the bit
    // sets it, so that a seeded render gives the same bytes on every machine.
    int finalCells = 0;
};

template <typename T>
class MediumRegistry {
public:
    static MediumRegistry& Instance() {
        static MediumRegistry registry;
        return registry;
    }
    void Register(ParameterKey code, MediumImplementation<T> medium) {
        media_.insert(code, std::move(medium));
    }
    void Unregister(ParameterKey code) { media_.remove(code); }
    const MediumImplementation<T>* Find(ParameterKey code) const {
        auto it = media_.constFind(code);
        return it == media_.cend() ? nullptr : &*it;
    }

private:
    MediumRegistry() = default;
    QMap<int, MediumImplementation<T>> media_;
};

// Registers, for both depths, the medium made of these three class templates: its pipeline
// data, its setup task and its tile render task (constructed as the framework's tasks are).
template <template <typename> class Data, template <typename> class SetupTask,
          template <typename> class RenderTask>
void RegisterMediumTypes(
    ParameterKey code,
    std::function<int(const ParameterMap&, const Rect&, double)> inputReach = nullptr,
    int finalCells = 0) {
    const auto one = [code, inputReach, finalCells](auto depth) {
        using T = decltype(depth);
        MediumImplementation<T> m;
        m.createData = [] { return std::make_shared<Data<T>>(); };
        m.createSetupTask = [](RenderStage<T>* stage, StageRunInfo<T>* info) {
            return std::make_shared<SetupTask<T>>(stage, info);
        };
        m.createRenderTask = [](RenderStage<T>* stage, StageRunInfo<T>* info,
                                std::shared_ptr<Image<T>> tile) {
            return std::make_shared<RenderTask<T>>(stage, info, std::move(tile));
        };
        m.inputReach = inputReach;
        m.finalCells = finalCells;
        MediumRegistry<T>::Instance().Register(code, std::move(m));
    };
    one((unsigned char)0);
    one((unsigned short)0);
}

}  // namespace pigmora
