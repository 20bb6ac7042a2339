/*
 * Renders a soft-edged elliptical coverage mask and multiplies image elements by a factor derived
 * from it. Allocate has to come first, because Render walks the stored rect and writes into the
 * mask made for it. The two apply functions then take that mask as plain input and differ only in
 * the per-pixel lambda they hand to ApplyRows, which does the clipping, abort tests and progress.
 * Mask values pass between the two halves as integers, so MaskFraction must undo the scaling by
 * kMaskMaximum.
 */
#include "imageops/VignetteMask.h"

#include <cmath>

namespace pigmora {

namespace {

template <typename T>
constexpr float kMaskMaximum = sizeof(T) == 1 ? 255.0f : 32768.0f;

template <typename T>
float MaskFraction(T v) {
    if constexpr (sizeof(T) == 1) {
        return float(v) / 255.0f;
    } else {
        return float(v) * 3.0517578125e-05f;  // 2^-15
    }
}

// The clamp keeps an amount above 1 (or a mask above its maximum) from making a factor that
// a channel cannot hold; for amounts and masks in range it changes nothing.
float VignetteFactor(float m, float amount) {
    // Amount blends between no change and the full mask: m = 0.25 with amount 0.5 gives 1 - 0.75 *
    // 0.5 = 0.625, while m = 0 with amount 2 gives -1, which is clamped to 0.
    const float factor = 1.0f + (m - 1.0f) * amount;
    return factor > 0.0f ? (factor < 1.0f ? factor : 1.0f) : 0.0f;
}

// Walks image ∩ mask row by row; scale(pixel, factor) rescales one pixel.
template <typename T, typename I, typename Scale>
void ApplyRows(Image<I>& image, const SingleChannelImage<T>& mask, float amount, AbortTester& abort,
               ProgressUpdateSink* progress, Scale scale) {
    const Rect work = image.GetRect().Intersected(mask.GetRect());
    // Leaving here also keeps the progress division below away from a zero area.
    if (work.IsEmpty())
        return;
    const double area = double(work.Area());
    const int width = work.Width();
    for (int y = work.y0; y < work.y1; ++y) {
        abort.ThrowIfAborted();
        const T* m = mask.ValuePointer(work.x0, y);
        I* p = image.PixelPointer(work.x0, y);
        // The mask advances one element per pixel, the image by its own pixelStep.
        for (int i = 0; i < width; ++i, p += image.pixelStep)
            scale(p, VignetteFactor(MaskFraction(m[i]), amount));
        if (progress)
            progress->Update(double(y + 1 - work.y0) * width / area);
    }
}

}  // namespace

template <typename T>
void VignetteMask<T>::Allocate(const Rect& r) {
    // Built in a local first, so a failed allocation leaves the previous mask and rect still
    // matching each other.
    auto image = std::make_shared<SingleChannelImage<T>>(r);
    if (!r.IsEmpty())
        image->Fill(T(0));
    mask = std::move(image);
    rect = r;
}

template <typename T>
void VignetteMask<T>::Render(const NoiseField<double>& noiseX, const NoiseField<double>& noiseY,
                             IntPoint centre, float scaleX, float scaleY, float sine, float cosine,
                             float feather, float opacity) {
    if (!mask || rect.IsEmpty())
        return;
    // The floor keeps 2 * f above zero; with f = 0 a pixel at exactly r = 1 would compute 0 / 0. A
    // NaN feather fails the comparison and takes the floor too.
    const float f = feather > 1.0000000116860974e-07f ? feather : 1.0000000116860974e-07f;
    const float inner = 1.0f - f;
    const float outer = 1.0f + f;
    const float cx = float(centre.x);
    const float cy = float(centre.y);
    for (int y = rect.y0; y < rect.y1; ++y) {
        T* out = mask->ValuePointer(rect.x0, y);
        for (int x = rect.x0; x < rect.x1; ++x, ++out) {
            const float X = float(x) + float(noiseX.ValueAtPixel({x, y}));
            const float Y = float(y) + float(noiseY.ValueAtPixel({x, y}));
            const float dx = X - cx;
            const float dy = Y - cy;
            // Rotation comes before scaling, so the scales act along the ellipse's own axes: a
            // scale of 0.01 puts the edge 100 pixels from the centre on that axis.
            const float u = (cosine * dx - sine * dy) * scaleX;
            const float v = (sine * dx + cosine * dy) * scaleY;
            const float r = std::sqrt(u * u + v * v);
            float a;
            if (r < inner) {
                a = 0.0f;
            } else if (r > outer) {
                a = 1.0f;
            } else {
                // With f = 0.5, r = 0.75 gives s = 0.25 and a = 0.0625 * 2.5 = 0.15625; r = 1
                // gives exactly 0.5.
                const float s = (r - 1.0f + f) / (2.0f * f);
                a = s * s * (3.0f - s - s);
            }
            // A NaN r fails both range tests above, takes the blend branch and passes through this
            // clamp unchanged.
            a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
            // NaN (from an infinite scale) must not reach the conversion: it counts as outside.
            float value = (1.0f - a) * opacity;
            // Written as value > 0 so that NaN becomes 0. It also bounds opacities outside 0..1.
            // The conversion truncates: 0.5 in an 8-bit mask is 127.5, stored as 127.
            value = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
            *out = T(value * kMaskMaximum<T>);
        }
    }
}

template <typename T>
void ApplyVignetteToAlpha(Image<T>& image, const SingleChannelImage<T>& mask, float amount,
                          AbortTester& abort, ProgressUpdateSink* progress) {
    // Without alpha the alpha position would be the next pixel's first element.
    if (!image.format.hasAlpha)
        return;
    const int alpha = image.format.AlphaIndex();
    ApplyRows(image, mask, amount, abort, progress,
              [alpha](T* p, float factor) { p[alpha] = T(float(p[alpha]) * factor); });
}

template <typename T>
void ApplyVignetteToHeightMap(Image<unsigned short>& heightMap, const SingleChannelImage<T>& mask,
                              float amount, AbortTester& abort, ProgressUpdateSink* progress) {
    const int channels = heightMap.format.totalChannels;
    ApplyRows(heightMap, mask, amount, abort, progress,
              [channels](unsigned short* p, float factor) {
                  // The factor is already a fraction, so an 8-bit mask can scale 16-bit heights
                  // directly.
                  for (int c = 0; c < channels; ++c)
                      p[c] = static_cast<unsigned short>(float(p[c]) * factor);
              });
}

// The template bodies are visible only in this source file, so an element type not instantiated
// here would fail to link.
template class VignetteMask<unsigned char>;
template class VignetteMask<unsigned short>;
template void ApplyVignetteToAlpha(Image<unsigned char>&, const SingleChannelImage<unsigned char>&,
                                   float, AbortTester&, ProgressUpdateSink*);
template void ApplyVignetteToAlpha(Image<unsigned short>&,
                                   const SingleChannelImage<unsigned short>&, float, AbortTester&,
                                   ProgressUpdateSink*);
template void ApplyVignetteToHeightMap(Image<unsigned short>&,
                                       const SingleChannelImage<unsigned char>&, float,
                                       AbortTester&, ProgressUpdateSink*);
template void ApplyVignetteToHeightMap(Image<unsigned short>&,
                                       const SingleChannelImage<unsigned short>&, float,
                                       AbortTester&, ProgressUpdateSink*);

}  // namespace pigmora
