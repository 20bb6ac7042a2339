// Scan conversion of the polygon rasteriser with the paint blend applied inline: each covered
// pixel samples the brush's 16-bit dab bilinearly (unclamped: callers keep texture points at
// least one texel inside the dab), blends the brush colour into the premultiplied target
// (three colours and alpha) and updates the two-channel 16-bit height map (height, coverage),
// exactly as PaintOperation::Apply does (the same truncated bilinear weights, so the same
// bytes), minus the virtual call and the clamping of the sampler.
// Results are held at the channel maximum (255 or 32768) like the paint operation's.
//
// The clip is the intersection of the target's and the height map's rects, so nothing is
// written outside either. The filler keeps views of both images (not owned), belongs to one
// task and allocates nothing while filling.
#pragma once

#include <vector>

#include "image/Image.h"
#include "strokes/ColorOperation.h"
#include "strokes/PolygonRasterizer.h"

namespace pigmora {

template <typename T>
class TexturedPolygonFiller {
public:
    TexturedPolygonFiller(Image<T>& target, Image<unsigned short>& heightMap);

    void FillBackward(ColorOperation<T>& brush, IntPolygon polygon, const IntPoint* texture);
    void FillForward(ColorOperation<T>& brush, IntPolygon polygon, const IntPoint* texture);
    // One row (y) between two walkers.
    void FillSpan(ColorOperation<T>& brush, int y, const EdgeWalker& left, const EdgeWalker& right);

    const Rect& Clip() const { return scan_.clip; }

    std::vector<IntPoint> quadVertices;
    std::vector<IntPoint> quadTexture;

private:
    void Fill(bool forward, ColorOperation<T>& brush, IntPolygon polygon, const IntPoint* texture);

    PolygonScanConverter scan_;
    Image<T>* target_;
    Image<unsigned short>* heightMap_;
    int targetColorIndex_[3];
    int targetAlphaIndex_;
    int heightIndex_;
    int coverageIndex_;
};

extern template class TexturedPolygonFiller<unsigned char>;
extern template class TexturedPolygonFiller<unsigned short>;

}  // namespace pigmora
