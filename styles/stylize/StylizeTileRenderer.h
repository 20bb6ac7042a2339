// The stylize ink of one tile, drawn into its work image (the tile grown by the stroke margin,
// alpha on; the segmented photograph, or in "Line Art" the canvas colour): in "Line Art" first
// a shading layer (the pen colour wherever the photograph is darker than 'STtr' x 0.005,
// smoothed twice along its edges; with 'STtr' 0 the work image becomes transparent); then the
// picture's pen strokes (none with 'STnl' 0) and every drawn mask layer's own strokes, each
// layer's blended into them through its mask, and all of them over the work image. The work
// image is straight alpha on return. Only the kept rect (inside the work rect: what the caller
// reads afterwards) is drawn, with the bytes that drawing the whole work rect gives there.
//
// The shading takes its grey over the whole work rect from the run's input (mirrored at the
// image's borders), which covers it: only the in-place smoothing's own reach makes cells join
// differently. A layer is drawn only where its mask is non-zero inside the work rect and only
// when the renderer holds its list. A work image 2 pixels wide or high or less is left as it
// came.
//
// T = unsigned char (0..255), unsigned short (0..32768). Reads the renderer, the pipeline
// data's layers and masks and the input; writes only the work image's kept rect. Aborts leave as
// RenderAbortException, allocation failure as std::bad_alloc; the work image may then be partly
// drawn.
#pragma once

#include "image/Image.h"
#include "image/Progress.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"
#include "styles/stylize/StylizePipelineData.h"

namespace pigmora {

template <typename T>
void StylizeTileRenderer(const StylizeStrokeRenderer<T, unsigned char>& renderer,
                         const StageRunInfo<T>& run, const StyleSettings& settings, Image<T>& work,
                         const Rect& kept, const Image<T>& input,
                         const StylizePipelineData<T>& data, ProgressUpdateSink& progress);

// The shading mask of "Line Art" over its own rect: full scale where the input's grey
// (PixelLuminance, mirrored into the input) is below FloatToChannel(shading), else 0, then
// smoothed along its edges twice. An empty input gives 0 everywhere.
template <typename T>
void ShadingMask(SingleChannelImage<T>& mask, const Image<T>& input, float shading,
                 AbortTester& abort, ProgressUpdateSink& progress);

extern template void StylizeTileRenderer(const StylizeStrokeRenderer<unsigned char, unsigned char>&,
                                         const StageRunInfo<unsigned char>&, const StyleSettings&,
                                         Image<unsigned char>&, const Rect&,
                                         const Image<unsigned char>&,
                                         const StylizePipelineData<unsigned char>&,
                                         ProgressUpdateSink&);
extern template void StylizeTileRenderer(
    const StylizeStrokeRenderer<unsigned short, unsigned char>&,
    const StageRunInfo<unsigned short>&, const StyleSettings&, Image<unsigned short>&, const Rect&,
    const Image<unsigned short>&, const StylizePipelineData<unsigned short>&, ProgressUpdateSink&);

}  // namespace pigmora
