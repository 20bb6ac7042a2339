/*
 * Blends dab samples one pixel at a time into a colour target and its height map. The constructor
 * fixes the channel positions from the two formats; SetCanvasColor then stores the picked-up
 * colour and the blend factor that Apply reads for each pixel, so it has to run before the
 * stroke's pixels. The stroke colour and the dab image come from the base class.
 */
#include "styles/impasto/ImpastoOperation.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "imageops/PixelSampling.h"
#include "strokes/PaintBlend.h"

namespace pigmora {

template <typename T>
ImpastoOperation<T>::ImpastoOperation(Image<T>& layer, Image<unsigned short>& height)
    : ColorOperation<T>(layer.format),
      target(&layer),
      heightTarget(&height),
      heightView(ColorOperation<unsigned short>::TargetViewFormat(height.format)),
      heightDab(ColorOperation<unsigned short>::TargetViewFormat(height.format)),
      layout_(layer.format),
      heightLayout_(height.format) {
    const PixelFormat& lf = layer.format;
    // Until the drawer picks a colour up, the canvas is empty: the stroke colour is laid down.
    canvasColor = Pixel<T>(
        PixelFormat(lf.colorSpace, std::min(layout_.colors, Pixel<T>::kCapacity - 1), true, 0, 1));
}

template <typename T>
void ImpastoOperation<T>::SetCanvasColor(const Pixel<T>& canvas) {
    // One slot of the pixel's storage stays free for the alpha the canvas colour always carries.
    const int n = std::clamp(canvas.format.colorChannels, 0, Pixel<T>::kCapacity - 1);
    const PixelFormat f(canvas.format.colorSpace, n, true, 0, 1);
    canvasColor = Pixel<T>(f);
    for (int i = 0; i < n; ++i)
        canvasColor.values[f.ColorIndex(i)] = canvas.values[canvas.format.ColorIndex(i)];
    T alpha = T(kPaintMax<T>);
    if (canvas.format.hasAlpha) {
        alpha = canvas.values[canvas.format.AlphaIndex()];
        if (canvas.format.straightAlpha) {
            // Apply interpolates colour and alpha with the same factor, which is only consistent
            // on premultiplied values.
            for (int i = 0; i < n; ++i) {
                T& v = canvasColor.values[f.ColorIndex(i)];
                v = PremultiplyComponent<T>(v, alpha);
            }
        }
    }
    canvasColor.values[f.AlphaIndex()] = alpha;
    // A 16-bit canvas alpha of 16384 gives blend 0.5; an opaque canvas gives 0, leaving the mix to
    // the dab's value alone.
    blend = 1.0 - double(alpha) / double(kPaintMax<T>);
}

template <typename T>
void ImpastoOperation<T>::Apply(IntPoint texturePoint, IntPoint pixel) {
    const Image<unsigned short>* dab = this->dabImage.get();
    if (dab == nullptr || dab->IsEmpty())
        return;
    Pixel<unsigned short>& s = this->sample;
    SampleBilinearFixed(*dab, texturePoint.x, texturePoint.y, s);
    const unsigned value = s.values[0], height = s.values[1], alpha = s.values[2];
    // Leaving here also keeps a = 0 out of the division below.
    if (alpha == 0)
        return;
    const double a = double(alpha) / 32768.0;
    // Undoes the premultiplication: value 8192 at alpha 16384 gives a = 0.5 and c = 0.5, so with
    // blend 0.5 the mix is 0.75.
    const double c = std::clamp(double(value) / 32768.0 / a, 0.0, 1.0);
    const double mix = blend * (1.0 - c) + c;

    // The mix in the stroke colour's own layout, read channel by channel from the canvas.
    const Pixel<T>& colour = this->color;
    Pixel<T>& src = this->source;
    const int n =
        std::min({colour.format.colorChannels, canvasColor.format.colorChannels, layout_.colors});
    for (int j = 0; j < n; ++j) {
        const double k = double(canvasColor.Color(j));
        // Truncation goes towards the canvas colour: k = 200, colour 101 and mix 0.5 give 200 - 49
        // = 151.
        const double mixed = k + std::trunc((double(colour.Color(j)) - k) * mix);
        src.Color(j) = T(std::trunc(mixed * a));
    }
    const double ka = double(*canvasColor.Alpha());
    const double mixedAlpha = ka + std::trunc((double(*colour.Alpha()) - ka) * mix);
    // The same factor a scales colour and alpha, so the source stays premultiplied.
    const unsigned A = unsigned(std::trunc(a * mixedAlpha));
    *src.Alpha() = T(A);

    T* d = target->PixelPointer(pixel.x, pixel.y);
    this->targetView.values = d;
    PaintDabOver(d, layout_.colorIndex, n, layout_.alphaIndex, src, A);

    // The height takes the dab's own coverage, whatever the colours' alphas.
    unsigned short* h = heightTarget->PixelPointer(pixel.x, pixel.y);
    heightView.values = h;
    // The sampled height is already premultiplied, so it isn't scaled by a.
    PaintHeightOver(h, heightLayout_.heightIndex, heightLayout_.coverageIndex, height, alpha,
                    heightDab);
}

// The template bodies live in this source file, so a further channel type needs its own
// instantiation here to link.
template class ImpastoOperation<unsigned char>;
template class ImpastoOperation<unsigned short>;

}  // namespace pigmora
