/*
 * Turns a medium's registry entry into the work of its setup and render stages. The setup stage
 * allocates the reduced source image in the pipeline data and hands out its buffer to be filled,
 * then makes the one task the medium registered. The render stage cuts the output tile into cells,
 * makes a task for each, and records the mask texts per purpose in the same pipeline data. An
 * unregistered medium yields no tasks from either stage.
 */
#include "render/MediumStages.h"

#include <algorithm>

#include "image/ImageImpl.h"
#include "render/Media.h"
#include "render/MediumRegistry.h"
#include "render/RenderPipeline.h"

namespace pigmora {

double SetupCostWeight(const Rect& imageRect) {
    const int area = (imageRect.y1 - imageRect.y0) * (imageRect.x1 - imageRect.x0);
    // An empty rect takes r = 1, which avoids dividing by zero. A 1000 x 1000 image gives r = 0.25
    // and a weight of 0.1125, leaving 0.8875 to the render stage.
    double r = area == 0 ? 1.0 : 250000.0 / double(area);
    r = r < 0.0 ? 0.0 : std::min(1.0, r);
    return 0.05 + 0.25 * r;
}

template <typename T>
RenderTaskList<T> SetupStage<T>::CreateTasks(int, StageRunInfo<T>* info) {
    RenderTaskList<T> tasks;
    if (const MediumImplementation<T>* medium = MediumRegistry<T>::Instance().Find(medium_)) {
        tasks.push_back(medium->createSetupTask(this, info));
    }
    return tasks;
}

template <typename T>
KVImageBuffer* SetupStage<T>::Prepare(const PixelFormat& format, StageRunInfo<T>* info) {
    StyleSettings settings;
    InitStyleSettings(medium_, settings, *info->parameters, info);
    PigmoraPipelineData<T>* data = this->pipeline->Data();
    // An existing source image is kept, and null tells the caller there is no buffer to fill.
    if (!data || data->sourceImage)
        return nullptr;
    data->sourceImage = std::make_shared<Image<unsigned char>>(format, settings.workRect);
    // The pipeline data owns the image, so the pointer is valid only while sourceImage is held
    // there.
    return &data->sourceImage->buffer;
}

template <typename T>
double SetupStage<T>::GetCostWeight(StageRunInfo<T>* info) {
    return SetupCostWeight(info->imageRect);
}

template <typename T>
RenderTaskList<T> TileRenderStage<T>::CreateTasks(int cellCount, StageRunInfo<T>* info) {
    RenderTaskList<T> tasks;
    const MediumImplementation<T>* medium = MediumRegistry<T>::Instance().Find(medium_);
    if (!medium)
        return tasks;
    if (!info->tileOutput) {
        tasks.push_back(medium->createRenderTask(this, info, nullptr));
    } else {
        const Image<T>& tile = *info->tileOutput;
        if (info->purpose == kPurposeFinal && medium->finalCells > 0)
            cellCount = medium->finalCells;
        // The floor of 1 also keeps a negative count from becoming huge as unsigned.
        for (const Rect& cell : tile.GetRect().SplitIntoCells(unsigned(std::max(cellCount, 1)))) {
            std::shared_ptr<Image<T>> view;
            // An empty cell keeps its task, with a null view, so tasks and cells still match one
            // to one.
            if (!cell.IsEmpty())
                view = std::make_shared<Image<T>>(tile.View(cell));
            tasks.push_back(medium->createRenderTask(this, info, std::move(view)));
        }
    }
    if (PigmoraPipelineData<T>* data = this->pipeline->Data()) {
        const ParameterKey keys[3] = {"PBm1"_key, "PBm2"_key, "PBm3"_key};
        for (int layer = 0; layer < 3; ++layer) {
            // A missing parameter is recorded as an empty text.
            const QVariant v = info->parameters->value(keys[layer]);
            data->maskTexts[std::size_t(PigmoraPipelineData<T>::MaskSlot(layer, info->purpose))] =
                v.canConvert<QString>() ? v.toString() : QString();
        }
    }
    return tasks;
}

template <typename T>
void TileRenderStage<T>::GetInputRect(const Rect& tile, const Rect&, StageRunInfo<T>* info,
                                      IntPoint, Rect& out) {
    // Rounded up so that a fractional margin is still covered: 12.2 grows the tile by 13, or by 20
    // if the medium's reach is 20.
    int grow = CeilToInt(GetStrokeMargin(medium_, *info->parameters, info));
    if (const MediumImplementation<T>* medium = MediumRegistry<T>::Instance().Find(medium_);
        medium && medium->inputReach)
        grow = std::max(grow,
                        medium->inputReach(*info->parameters, info->imageRect, info->inverseScale));
    out = tile.Inflated(grow);
}

template <typename T>
double TileRenderStage<T>::GetCostWeight(StageRunInfo<T>* info) {
    return 1.0 - SetupCostWeight(info->imageRect);
}

// The member templates are defined only here, so other sources link against these two depths.
template class SetupStage<unsigned char>;
template class SetupStage<unsigned short>;
template class TileRenderStage<unsigned char>;
template class TileRenderStage<unsigned short>;

}  // namespace pigmora
