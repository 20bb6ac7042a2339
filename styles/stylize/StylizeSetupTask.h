// The single task of the stylize setup stage: keeps the mask layers and the paper current and,
// when the parameters differ from the last complete setup's, traces the pen strokes and (for
// a coloured illustration) clusters the flat colour again.
//
// The strokes: the working source premultiplied and blurred by workBrushSize x 0.2 (its
// luminance blurred alike guides the lines), the structure tensor of the blurred copy (half
// that blur), edges at the picture's quantile, traced into pen paths at least 3 wide and 4
// points long; then, for every mask layer in use that is drawn (its mask holds strokes, or
// layer 0 while the host has a selection), edges at the layer's quantile traced with the
// layer's pen. The palette: the working source, blurred by max(0.5, workBrushSize x 0.2) when it
// was reduced, clustered into 'STcl' held to 3..256 colours, greys below 'STtr' x 0.005 black.
// Strokes and palette both only read the working source and run side by side, beside the paper.
//
// Cached in StylizePipelineData: paper when 'CVpt' changes, everything else while the
// parameters match the last complete setup (at any scale). The snapshot is emptied before
// anything is rebuilt, the new renderer and segmenter are made aside and installed only once
// complete, and the snapshot is stored last, so an aborted or failed setup is rebuilt by the
// next run whatever its parameters. "Line Art" builds no segmenter and keeps the one held.
// Runs alone, before the tile tasks of its run. T = unsigned char, unsigned short.
#pragma once

#include <memory>

#include "filter/LayerSet.h"
#include "image/Image.h"
#include "image/Progress.h"
#include "render/RenderStage.h"
#include "render/StyleSettings.h"
#include "styles/stylize/StylizePipelineData.h"

namespace pigmora {

template <typename T>
class SetupStylizeRenderStageTask : public RenderStageTask<T> {
public:
    using RenderStageTask<T>::RenderStageTask;
    void Run() override;
};

// What one setup makes, complete, before it is installed.
template <typename T>
struct StylizeSetupResult {
    std::shared_ptr<StylizeStrokeRenderer<T, unsigned char>> strokeRenderer;
    std::shared_ptr<Image<unsigned char>> smoothedImage;
    std::shared_ptr<SingleChannelImage<unsigned char>> edgeMask;
    std::shared_ptr<Segmenter<T, unsigned char>> segmenter;  // empty for "Line Art"
};

// The strokes and palette of the working source for these settings and layers (the settings'
// image rect is the palette's reference). The renderer holds one path list per layer in use
// and the bounds of every path. Progress: strokes 0..0.6 (the layers' share 0.45..0.6), palette
// 0.6..1, each reported only when it runs on the calling thread.
template <typename T>
StylizeSetupResult<T> BuildStylizeSetup(Image<unsigned char>& source, const LayerSet& layers,
                                        const StyleSettings& settings, AbortTester& abort,
                                        ProgressUpdateSink& progress);

extern template class SetupStylizeRenderStageTask<unsigned char>;
extern template class SetupStylizeRenderStageTask<unsigned short>;

}  // namespace pigmora
