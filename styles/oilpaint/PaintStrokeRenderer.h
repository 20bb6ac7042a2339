// The strokes of one oil painting, placed once per parameter set by the setup task in
// working-rect pixels, and drawn tile by tile: RenderTile draws the base layer's strokes and
// edge strokes and then each mask layer's, weakened by its mask, into the tile's paint layer
// (premultiplied while drawing, straight when it returns) and its 16-bit height map. Working
// pixels become output pixels by imageWidth / (workWidth * the run's inverse scale).
//
// T is the pipeline's channel type (unsigned char, unsigned short); S, the colour type of the
// stroke records, is unsigned char in both pipelines. Filled by one setup task, then only
// read: many tile tasks call RenderTile at once, each with its own images and operations over
// the dabs and lookups the setup made once (PrepareTiles); without them a tile works them out
// itself, with the same bytes.
#pragma once

#include <memory>
#include <vector>

#include "filter/LayerSet.h"
#include "image/Image.h"
#include "image/Progress.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"
#include "styles/common/PaintPasses.h"
#include "styles/oilpaint/PaintPipelineData.h"

namespace pigmora {

template <typename T, typename S>
class PaintStrokeRenderer : public PaintStrokeLists {
public:
    // paintLayer and heightMap cover the tile grown by the stroke margin and start cleared;
    // tileRect is the tile itself, where the photorealism blend applies; source is the run's
    // source at render scale. A paint layer narrower or lower than 3 pixels is left as it is.
    void RenderTile(StageRunInfo<T>* info, const StyleSettings& settings, Image<T>& paintLayer,
                    const Image<T>& source, const Rect& tileRect, const PaintPipelineData<T>& data,
                    Image<unsigned short>& heightMap, ProgressUpdateSink& progress) const;

    // Makes what every tile would otherwise work out again for itself, for drawing with these
    // settings at this scale (the base pass and every drawn mask layer): the dabs, held in
    // `dabs`, and each pass's lookups. Called by the setup once the lists are complete.
    // With `part`, only the dabs (they read no list) or only the lookups (PreparePasses).
    void PrepareTiles(const StyleSettings& settings, double inverseScale, const LayerSet& layers,
                      PassPart part = PassPart::kDabsAndLookups);
};

extern template class PaintStrokeRenderer<unsigned char, unsigned char>;
extern template class PaintStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
