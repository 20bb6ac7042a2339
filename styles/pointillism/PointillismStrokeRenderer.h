// The dots of one pointillist picture, placed once per parameter set by the setup task in
// working-rect pixels, and drawn tile by tile: RenderTile draws the whole picture's dots into
// the tile's paint layer (premultiplied while drawing, straight when it returns) and 16-bit
// height map, lets the paper grain thin them where the paper is low, pulls their colours a
// little towards the blurred photograph over the tile, and then draws each mask layer's dots
// over its mask's bounds and blends them into the paint through the mask, adding their height
// where the mask is set. Working pixels become output pixels by imageWidth / (workWidth * the
// run's inverse scale). The dots are the placed lists of PaintStrokeLists (strokes for the whole
// picture, layerStrokes per mask layer); a pointillist picture has no edge paths.
//
// T is the pipeline's channel type (unsigned char, unsigned short); S, the colour type of the
// dots, is unsigned char in both pipelines. Filled by one setup task, then only read: many tile
// tasks call RenderTile at once, each with its own images and operations over the dabs and
// lookups the setup made once (PrepareTiles); without them a tile makes its own, with the same
// bytes.
#pragma once

#include "filter/LayerSet.h"
#include "image/Image.h"
#include "image/Progress.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"
#include "styles/common/PaintPasses.h"
#include "styles/pointillism/PointillismPipelineData.h"

namespace pigmora {

template <typename T, typename S>
class PointillismStrokeRenderer : public PaintStrokeLists {
public:
    // paintLayer, heightMap and paperTile cover the tile grown by how far its pixels need the
    // dots, paint and height cleared; tileRect is the tile itself, where the photorealism blend
    // applies; source is the run's source at render scale, covering the tile and the blur's
    // reach around it. A paint layer 2 pixels wide or high or less is left as it is.
    void RenderTile(StageRunInfo<T>* info, const StyleSettings& settings, Image<T>& paintLayer,
                    const Image<T>& source, const Rect& tileRect,
                    const PointillismPipelineData<T>& data, Image<unsigned short>& heightMap,
                    const SingleChannelImage<T>& paperTile, ProgressUpdateSink& progress) const;

    // The dabs and each pass's lookups for drawing with these settings at this scale (the whole
    // picture and every drawn mask layer). Called by the setup once the lists are complete.
    // With `part`, only the dabs (they read no list) or only the lookups (PreparePasses).
    void PrepareTiles(const StyleSettings& settings, double inverseScale, const LayerSet& layers,
                      PassPart part = PassPart::kDabsAndLookups);
};

// The blur of the photograph the dots are pulled towards, in output pixels: 0.3 brush sizes
// times the blur factor.
float PointillismPhotoSigma(const StyleSettings& settings);

extern template class PointillismStrokeRenderer<unsigned char, unsigned char>;
extern template class PointillismStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
