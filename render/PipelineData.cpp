#include "render/PipelineData.h"

#include "filter/GeneralFilter.h"
#include "filter/MaskText.h"
#include "image/Progress.h"

namespace pigmora {

template <typename T>
PigmoraPipelineData<T>::PigmoraPipelineData()
    : maskBuffers(kSlots), maskTexts(kSlots), maskImageSizes(kSlots) {}

template <typename T>
PigmoraPipelineData<T>::~PigmoraPipelineData() = default;

template <typename T>
void PigmoraPipelineData<T>::UpdateMaskBuffer(int layer, int purpose, const QString& maskText,
                                              const Rect& rect, StageRunInfo<T>* info) {
    const std::size_t slot = std::size_t(MaskSlot(layer, purpose));
    // Layer 0 carries the host's selection, so it needs a buffer even without strokes.
    const bool needsBuffer =
        MaskTextStrokeCount(maskText) >= 1 || (layer == 0 && HostHasSelection());
    if (!needsBuffer) {
        maskBuffers[slot].reset();
        return;
    }

    // Strokes are normalised coordinates multiplied by the scaled image size: the same
    // rectangle at another zoom holds other pixels.
    const IntPoint imageSize =
        info ? IntPoint{info->scaledImageRect.Width(), info->scaledImageRect.Height()} : IntPoint{};
    const auto& current = maskBuffers[slot];
    if (current && current->GetRect() == rect && maskImageSizes[slot] == imageSize)
        return;

    if (info && info->abortTester)
        info->abortTester->ThrowIfAborted();
    // Filled before it enters the slot, so a failed allocation leaves the slot as it was.
    auto buffer = std::make_shared<SingleChannelImage<T>>(rect);
    buffer->Fill(T(0));
    maskBuffers[slot] = std::move(buffer);
    maskTexts[slot] = QStringLiteral("0");
    maskImageSizes[slot] = imageSize;
}

template <typename T>
std::shared_ptr<SingleChannelImage<T>> PigmoraPipelineData<T>::GetMaskBuffer(int layer,
                                                                             int purpose) const {
    return maskBuffers[std::size_t(MaskSlot(layer, purpose))];
}

template class PigmoraPipelineData<unsigned char>;
template class PigmoraPipelineData<unsigned short>;

}  // namespace pigmora
