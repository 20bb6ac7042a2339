// The strokes of one pastel picture, placed once per parameter set by the setup task in
// working-rect pixels, and drawn tile by tile: RenderTile draws the base layer's chalk strokes
// and edge strokes into the tile's paint layer (premultiplied while drawing, straight when it
// returns) and 16-bit height map, lets the paper grain thin the chalk where the paper is low,
// pulls the colours a little towards the blurred photograph, and then draws each mask layer
// over its mask's bounds and blends it into the paint through the mask, adding its height
// where the mask is set. Working pixels become output pixels by imageWidth / (workWidth * the
// run's inverse scale).
//
// T is the pipeline's channel type (unsigned char, unsigned short); S, the colour type of the
// stroke records, is unsigned char in both pipelines. Filled by one setup task, then only
// read: many tile tasks call RenderTile at once, each with its own images and operations over
// the dabs and lookups the setup made once (PrepareTiles).
#pragma once

#include "filter/LayerSet.h"
#include "image/Image.h"
#include "image/Progress.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"
#include "styles/common/PaintPasses.h"
#include "styles/pastel/PastelPipelineData.h"

namespace pigmora {

template <typename T, typename S>
class PastelStrokeRenderer : public PaintStrokeLists {
public:
    // paintLayer, heightMap and paperTile cover the tile grown by how far its pixels need the
    // strokes, paint and height cleared; tileRect is the tile itself, where the photorealism
    // blend applies; source is the run's source at render scale. A paint layer narrower or
    // lower than 3 pixels is left as it is.
    void RenderTile(StageRunInfo<T>* info, const StyleSettings& settings, Image<T>& paintLayer,
                    const Image<T>& source, const Rect& tileRect, const PastelPipelineData<T>& data,
                    Image<unsigned short>& heightMap, const SingleChannelImage<T>& paperTile,
                    ProgressUpdateSink& progress) const;

    // The dabs and each pass's lookups for drawing with these settings at this scale (the base
    // pass and every drawn mask layer). Called by the setup once the lists are complete.
    // With `part`, only the dabs (they read no list) or only the lookups (PreparePasses).
    void PrepareTiles(const StyleSettings& settings, double inverseScale, const LayerSet& layers,
                      PassPart part = PassPart::kDabsAndLookups);
};

extern template class PastelStrokeRenderer<unsigned char, unsigned char>;
extern template class PastelStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
