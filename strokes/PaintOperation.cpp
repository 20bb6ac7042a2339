/*
 * Paints one pixel per call: the dab is sampled once, and that sample feeds two composites, the
 * stroke colour scaled by it into the paint layer, then its height and coverage into the height
 * map. Both targets are addressed at the same pixel coordinates, so relief and paint stay aligned.
 * The stroke colour and the dab image are inherited state that has to be set before Apply can
 * paint.
 */
#include "strokes/PaintOperation.h"

#include <algorithm>
#include <type_traits>

#include "imageops/PixelSampling.h"
#include "strokes/PaintBlend.h"

namespace pigmora {

template <typename T>
PaintOperation<T>::PaintOperation(Image<T>& layer, Image<unsigned short>& height)
    : ColorOperation<T>(layer.format),
      paintLayer(&layer),
      heightMap(&height),
      heightDab(ColorOperation<unsigned short>::TargetViewFormat(height.format)),
      heightView(ColorOperation<unsigned short>::TargetViewFormat(height.format)),
      layout_(layer.format),
      heightLayout_(height.format) {}

template <typename T>
void PaintOperation<T>::Apply(IntPoint texturePoint, IntPoint pixel) {
    const Image<unsigned short>* dab = this->dabImage.get();
    if (dab == nullptr || dab->IsEmpty())
        return;
    Pixel<unsigned short>& s = this->sample;
    SampleBilinearFixed(*dab, texturePoint.x, texturePoint.y, s);
    const unsigned intensity = s.values[0], height = s.values[1], k = s.values[2];
    if (k == 0)
        return;

    // The stroke colour scaled by the dab: intensity for the colours, coverage for the alpha.
    const Pixel<T>& c = this->color;
    Pixel<T>& src = this->source;
    // The smaller channel count bounds both the loop and the blend. The source pixel is filled at
    // the colour's own positions, while the layer is addressed through layout_.
    const int n = std::min(c.format.colorChannels, layout_.colors);
    for (int j = 0; j < n; ++j) {
        const int ci = c.format.ColorIndex(j);
        // An intensity of 16384 halves a colour of 200: (16384 * 200) >> 15 = 100. The largest
        // product, 32768 * 32768 = 2^30, still fits in 32 bits.
        src.values[ci] = T((intensity * c.values[ci]) >> 15);
    }
    const int ca = c.format.AlphaIndex();
    const unsigned a = (k * c.values[ca]) >> 15;
    src.values[ca] = T(a);

    T* d = paintLayer->PixelPointer(pixel.x, pixel.y);
    this->targetView.values = d;
    PaintDabOver(d, layout_.colorIndex, n, layout_.alphaIndex, src, a);

    // The height map takes the dab's own coverage, whatever the colour's alpha.
    unsigned short* h = heightMap->PixelPointer(pixel.x, pixel.y);
    heightView.values = h;
    PaintHeightOver(h, heightLayout_.heightIndex, heightLayout_.coverageIndex, height, k,
                    heightDab);
}

template class PaintOperation<unsigned char>;
template class PaintOperation<unsigned short>;

}  // namespace pigmora
