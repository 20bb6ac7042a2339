// The masking stage every medium shares: it brings the three layers' mask buffers (pipeline
// data, one per layer and purpose) up to date from the mask texts 'PBm1'..'PBm3', one task per
// cell of the output tile grown by the medium's stroke margin. A buffer value says how strongly
// its layer applies: 0 not at all, full (255, or 32768 in the 16-bit pipeline) entirely; values
// have 8-bit resolution because strokes are painted through a premultiplied ARGB QImage.
//
// When the new text only appends strokes to the applied one (the text the render stage
// recorded; both read with the counts they declare), just the appended strokes are painted;
// any other change repaints the cell from 0 (layer 0 of a host with a selection from the
// host's scaled mask). In the 8-bit pipeline both ways give the same values; in the 16-bit
// pipeline an untouched value passes through its 8-bit alpha and may come back one step lower.
// A stage that does not complete forgets the applied texts of its slots, so that its
// half-updated buffers are repainted.
//
// Tasks run in parallel on the worker threads; each writes only its own cell of the buffers and
// reads the texts and parameters nobody changes during the stage. No locks.
#pragma once

#include <memory>

#include <QString>

#include "filter/BrushMask.h"
#include "filter/MaskDabCache.h"
#include "filter/ParameterMap.h"
#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "render/PipelineData.h"
#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class MaskingStageTask : public TileRenderStageTask<T> {
public:
    MaskingStageTask(RenderStage<T>* owner, StageRunInfo<T>* info, const Rect& cell,
                     std::shared_ptr<const MaskDabCache> dabCache = nullptr)
        : TileRenderStageTask<T>(owner, info), tile(cell), dabs(std::move(dabCache)) {}

    // Updates the three layers over `tile`. Throws RenderAbortException and std::bad_alloc.
    void Run() override;

    Rect tile;
    // The run's dabs, made before the tasks started; read only.
    std::shared_ptr<const MaskDabCache> dabs;
};

// Updates the buffer of `layer` at `level` (the run's purpose) over `tile` from the layer's
// current mask text. Writes the buffer only after the tile was rasterised, so an abort leaves
// the cell as it was.
template <typename T>
void UpdateLayerMaskTile(PigmoraPipelineData<T>& data, int layer, int level, const QString& text,
                         const Rect& tile, StageRunInfo<T>* info,
                         const MaskDabCache* dabs = nullptr);

// Paints the mask's strokes over the image's present values; stroke coordinates are fractions
// of `reference`'s width and height. The abort tester (may be null) is asked per dab and per
// row of the copy-back. Dabs come from the cache where it holds them.
template <typename T>
void RasterizeMask(const BrushMask& mask, const Rect& reference, SingleChannelImage<T>& image,
                   AbortTester* abortTester, const MaskDabCache* dabs = nullptr);

template <typename T>
class MaskingStage : public RenderStage<T> {
public:
    MaskingStage(PigmoraRenderPipeline<T>* owner, ParameterKey medium)
        : RenderStage<T>(owner), mediumCode(medium) {}

    // One MaskingStageTask per cell of the run's tileOutput grown by the stroke margin, in the
    // order of Rect::SplitIntoCells, empty cells included. The dabs of the strokes to paint
    // are made here, once for all cells.
    RenderTaskList<T> CreateTasks(int cellCount, StageRunInfo<T>* info) override;
    // The run's slots no longer hold what their applied texts say.
    void Abandon(StageRunInfo<T>* info) override;
    double GetCostWeight(StageRunInfo<T>* info) override {
        (void)info;
        return 0.0;
    }

    ParameterKey mediumCode;

private:
    // The dabs of the strokes this run's tasks paint; null when there are none.
    std::shared_ptr<const MaskDabCache> PrepareDabs(StageRunInfo<T>* info);
};

extern template class MaskingStageTask<unsigned char>;
extern template class MaskingStageTask<unsigned short>;
extern template class MaskingStage<unsigned char>;
extern template class MaskingStage<unsigned short>;

}  // namespace pigmora
