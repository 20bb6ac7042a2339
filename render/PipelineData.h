// The cache a pipeline keeps for the medium it was last built for: textures, the source at
// working resolution, the analysis images, the stroke renderer, the parameters they were built
// from, the mask layers and the mask buffers. One class per medium derives from
// PigmoraPipelineData<T>; only the mask buffers, stroke renderers and segmenters depend on T.
//
// Mask slots: slot = 2 * layer + (purpose == 1 ? 0 : 1), so the preview's low-resolution pass
// and every other run keep separate buffers per layer. A buffer is keyed on its rectangle and
// the scaled image size it was drawn for.
//
// No lock: stages run one after another; masking tasks write disjoint cells of the buffers.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "filter/LayerSet.h"
#include "image/Image.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"

namespace pigmora {

class TextureList;  // a medium's brush texture set, from the stroke engine

template <typename T>
class SharedPipelineData {
public:
    virtual ~SharedPipelineData() = default;
};

template <typename T>
class PigmoraPipelineData : public SharedPipelineData<T> {
public:
    static constexpr int kSlots = 6;

    PigmoraPipelineData();
    ~PigmoraPipelineData() override;

    // Brings the buffer of (layer, purpose) to what the coming masking stage needs: released
    // when the layer has no strokes (and is not layer 0 of a host with a selection), kept when
    // its rectangle and scaled image size are unchanged, else a fresh zeroed buffer whose
    // applied text is "0". Throws RenderAbortException (asked before allocating) and
    // std::bad_alloc, leaving the slot as it was.
    void UpdateMaskBuffer(int layer, int purpose, const QString& maskText, const Rect& rect,
                          StageRunInfo<T>* info);
    std::shared_ptr<SingleChannelImage<T>> GetMaskBuffer(int layer, int purpose) const;
    // Forgets what a slot's buffer holds, so that its next update repaints it from the text.
    void InvalidateMaskSlot(int slot) { maskTexts[std::size_t(slot)] = QString(); }

    static int MaskSlot(int layer, int purpose) { return 2 * layer + (purpose == 1 ? 0 : 1); }

    std::shared_ptr<TextureList> brushTextures;
    std::shared_ptr<SingleChannelImage<unsigned char>> scaledPaper;
    std::shared_ptr<Image<unsigned char>> paperTexture;
    LayerSet layers;
    std::vector<std::shared_ptr<SingleChannelImage<T>>> maskBuffers;
    std::vector<QString> maskTexts;
    // The scaled image size each slot's buffer was drawn for.
    std::vector<IntPoint> maskImageSizes;
    // The source over the medium's working rectangle at working resolution (8-bit in both
    // pipelines), read once per record by the setup stage's Prepare.
    std::shared_ptr<Image<unsigned char>> sourceImage;
    // The medium's cached setup results are valid for these parameters only.
    ParameterSnapshot setupParameters;
};

extern template class PigmoraPipelineData<unsigned char>;
extern template class PigmoraPipelineData<unsigned short>;

}  // namespace pigmora
