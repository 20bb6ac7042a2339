// The setup and render stages every medium shares; what differs between media comes from the
// medium's registration (its tasks and data) and the framework's tables (its settings
// constants and stroke margin). The masking stage is in render/MaskingStage.h.
#pragma once

#include "filter/ParameterMap.h"
#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class SetupStage : public RenderStage<T> {
public:
    SetupStage(PigmoraRenderPipeline<T>* owner, ParameterKey medium)
        : RenderStage<T>(owner), medium_(medium) {}

    // One setup task, whatever the cell count.
    RenderTaskList<T> CreateTasks(int cellCount, StageRunInfo<T>* info) override;
    // The source over the medium's working rect, the first time in a pipeline-data lifetime.
    KVImageBuffer* Prepare(const PixelFormat& format, StageRunInfo<T>* info) override;
    // 0.05 + 0.25 r, r = 250000 / image area clamped to 0..1.
    double GetCostWeight(StageRunInfo<T>* info) override;

private:
    ParameterKey medium_;
};

template <typename T>
class TileRenderStage : public RenderStage<T> {
public:
    TileRenderStage(PigmoraRenderPipeline<T>* owner, ParameterKey medium)
        : RenderStage<T>(owner), medium_(medium) {}

    // One render task per cell of the tile, then the mask texts the buffers now hold. A final
    // render takes the medium's own cell count where it has one.
    RenderTaskList<T> CreateTasks(int cellCount, StageRunInfo<T>* info) override;
    // The tile grown by the stroke margin, or by the medium's input reach where that is larger.
    void GetInputRect(const Rect& tile, const Rect& scaledFilterRect, StageRunInfo<T>* info,
                      IntPoint size, Rect& out) override;
    double GetCostWeight(StageRunInfo<T>* info) override;

private:
    ParameterKey medium_;
};

// The setup stage's share of the progress for an image rect.
double SetupCostWeight(const Rect& imageRect);

}  // namespace pigmora
