// The strokes of one colour pencil picture, placed once per parameter set by the setup task in
// working-rect pixels (pencil strokes and edge paths for the whole picture, pencil strokes per
// mask layer), and drawn tile by tile: RenderTile draws the pencil strokes and then the edge
// paths into the tile's stroke layer with pencil operations, tints the layer towards the
// blurred photograph, draws each mask layer's strokes with the edge paths over its mask's
// bounds and blends them in through the mask, and lets the paper grain thin the strokes. The
// stroke layer is premultiplied while drawing and straight when RenderTile returns. Working
// pixels become output pixels by imageWidth / (workWidth * the run's inverse scale).
//
// A layer pixel depends only on where it lies: every stroke and path that can reach it is drawn
// whatever its anchor, the blurred photograph under it is a truncated blur within the blur's
// reach, and the grain is a function of its place. So any split of the picture into tiles,
// cells or bands gives the same bytes.
//
// T is the pipeline's channel type (unsigned char, unsigned short); S, the colour type of the
// stroke records, is unsigned char in both pipelines. Filled by one setup task, then only read:
// many tile tasks call RenderTile at once, each with its own images and operations over the
// dabs and lookups the setup made once (PrepareTiles); without them a tile makes its own, with
// the same bytes.
#pragma once

#include "filter/LayerSet.h"
#include "image/Image.h"
#include "image/Progress.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"
#include "styles/colorpencil/ColorPencilPipelineData.h"
#include "styles/common/PaintPasses.h"

namespace pigmora {

// The narrowest a pencil quad is drawn, in output pixels.
constexpr float kPencilMinimumWidth = 1.5f;

// What one drawing pass (the whole picture or one mask layer) draws with.
struct ColorPencilPass {
    float size = 0.0f;          // the dabs' side, output pixels
    double quadStrength = 0.0;  // the pencil strokes' dab opacity
    double edgeStrength = 0.0;  // the edge paths'
    double tint = 0.0;          // how far the colours move towards the photograph
};

// The pass of the whole picture, and of a mask layer with its own parameters (its 'BEsi',
// 'BEbt' and 'BEpr' held to -100..100 and laid over the picture's values).
ColorPencilPass ColorPencilBasePass(const StyleSettings& settings);
ColorPencilPass ColorPencilLayerPass(const StyleSettings& settings, const ParameterMap& layer);

template <typename T, typename S>
class ColorPencilStrokeRenderer : public PaintStrokeLists {
public:
    // strokeLayer covers the tile grown by one pixel, premultiplied, cleared; source is the
    // run's source at render scale; paper is the paper tile over the stroke layer's rect.
    void RenderTile(StageRunInfo<T>* info, const StyleSettings& settings, Image<T>& strokeLayer,
                    const Image<T>& source, const ColorPencilPipelineData<T>& data,
                    const SingleChannelImage<T>& paper, ProgressUpdateSink& progress) const;

    // The dabs and each pass's lookups for drawing with these settings at this scale (the
    // whole picture and every drawn mask layer). Called by the setup once the lists are made.
    void PrepareTiles(const StyleSettings& settings, double inverseScale, const LayerSet& layers);
};

extern template class ColorPencilStrokeRenderer<unsigned char, unsigned char>;
extern template class ColorPencilStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
