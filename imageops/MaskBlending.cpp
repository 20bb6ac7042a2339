/*
 * Combines pixel layers in place, row by row, under the control of mask, alpha or tone values.
 * Each pass first settles the region it may touch, then walks raw pixel pointers through it, so
 * the inner loops need no bounds checks on the images. The float passes share two conversions, one
 * from a mask value to a fraction and one back into the channel type; the premultiplied composite
 * stays in integers instead. Passes that can be aborted change the image as they go, so an abort
 * leaves the finished rows modified and the rest untouched.
 */
#include "imageops/MaskBlending.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace pigmora {

namespace {

// The value that stands for 1.0 in integer arithmetic. For 16-bit channels this is 32768 and not
// the type's limit of 65535, so stored values can lie above it.
template <typename T>
constexpr int kMax = std::is_same_v<T, unsigned char> ? 255 : 32768;

// m / max in single precision: 8-bit divides by 255, 16-bit multiplies by 2^-15.
template <typename T>
float MaskFraction(T value) {
    // Both forms give exactly 1.0 for the full mask value, which the shortcut in MultiplyByMask
    // relies on. Multiplying by 2^-15 only shifts the exponent, so the 16-bit fraction is exact;
    // the 8-bit one is rounded.
    if constexpr (std::is_same_v<T, unsigned char>) {
        return float(value) / 255.0f;
    } else {
        return float(value) * (1.0f / 32768.0f);
    }
}

// A mask read that treats every point outside the mask's rect as 0.
template <typename T>
T MaskValue(const SingleChannelImage<T>& mask, const Rect& r, int x, int y) {
    if (x < r.x0 || y < r.y0 || x >= r.x1 || y >= r.y1)
        return T(0);
    return *mask.ValuePointer(x, y);
}

// Truncation toward zero into the channel type. Masks above max or large factors can push a
// product past the type's range, where a plain conversion is undefined; NaN becomes 0.
template <typename T>
T TruncateToChannel(float v) {
    constexpr float top = float(std::numeric_limits<T>::max());
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also lands here. The two tests leave only values that the cast below can represent, for
    // example 254.9, which becomes 254.
    if (!(v > 0.0f))
        return T(0);
    if (v >= top)
        return std::numeric_limits<T>::max();
    return T(v);
}

// The callers return early on an empty rect, so total is above 0 here. They add the row's width
// before calling, so the last row reports exactly 1.
void ReportRow(ProgressUpdateSink* progress, std::int64_t visited, std::int64_t total) {
    if (progress)
        progress->Update(double(visited) / double(total));
}

}  // namespace

template <typename T>
void BlendThroughMask(const Rect& rect, Image<T>& destination, const Image<T>& source,
                      const SingleChannelImage<T>& mask) {
    // Clipping to both images makes the row pointers below valid for the whole width. The mask is
    // left out on purpose: where it does not reach, its value reads as 0 and the destination stays
    // as it was.
    const Rect r = rect.Intersected(destination.GetRect()).Intersected(source.GetRect());
    if (r.IsEmpty())
        return;
    const Rect& mr = mask.GetRect();
    const int channels = std::min(source.format.totalChannels, destination.format.totalChannels);
    for (int y = r.y0; y < r.y1; ++y) {
        T* d = destination.PixelPointer(r.x0, y);
        const T* s = source.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, d += destination.pixelStep, s += source.pixelStep) {
            const float m = MaskFraction(MaskValue(mask, mr, x, y));
            // The loop runs over all shared channels, so alpha is blended like a colour. With
            // 16-bit values d = 100, s = 201 and a mask of 16384, the fraction is 0.5 and 150.5 is
            // stored as 150.
            for (int k = 0; k < channels; ++k) {
                const float dv = float(d[k]);
                d[k] = TruncateToChannel<T>(dv + (float(s[k]) - dv) * m);
            }
        }
    }
}

template <typename T>
void CompositePremultipliedOver(const Rect& rect, const Image<T>& source, Image<T>& destination) {
    const Rect r = rect.Intersected(destination.GetRect()).Intersected(source.GetRect());
    if (r.IsEmpty())
        return;
    // Channels are paired by position, so both images need the same channel order for the result
    // to make sense.
    const int channels = std::min(source.format.totalChannels, destination.format.totalChannels);
    const bool sourceAlpha = source.format.hasAlpha;
    const int sa = source.format.AlphaIndex();
    // The steps in locals: an 8-bit store may alias the images' fields.
    const std::ptrdiff_t sourceStep = source.pixelStep, destinationStep = destination.pixelStep;
    for (int y = r.y0; y < r.y1; ++y) {
        const T* s = source.PixelPointer(r.x0, y);
        T* d = destination.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, s += sourceStep, d += destinationStep) {
            // Without alpha the full value is used, and dv * max / max gives dv back, so the
            // source simply replaces the destination.
            const std::int64_t a = sourceAlpha ? std::int64_t(s[sa]) : kMax<T>;
            // A transparent source takes nothing away: each channel only adds its own.
            if (a == 0) {
                for (int k = 0; k < channels; ++k)
                    if (s[k] != 0)
                        d[k] = T(std::int64_t(s[k]) + std::int64_t(d[k]));
                continue;
            }
            // The division rounds down what is taken away: 8-bit s = 60, a = 128 and d = 200 give
            // 60 + 200 - 100 = 160. The sum stays within max as long as s is at most a and d at
            // most max, which properly premultiplied pixels satisfy. The 64-bit type leaves room
            // for products such as 65535 * 65535, which exceed 32 bits.
            for (int k = 0; k < channels; ++k) {
                const std::int64_t dv = d[k];
                d[k] = T(std::int64_t(s[k]) + dv - dv * a / kMax<T>);
            }
        }
    }
}

template <typename T>
Rect NonZeroBoundingRect(const SingleChannelImage<T>& mask, const Rect& within) {
    const Rect m = mask.GetRect().Intersected(within);
    // Starts inside out, with the far edges as minimum and the near edges as maximum, so the first
    // non-zero element sets all four sides. A single hit at (3, 5) gives (3, 5, 4, 6), since the
    // upper edges are exclusive.
    Rect out(m.x1, m.y1, m.x0, m.y0);
    for (int y = m.y0; y < m.y1; ++y) {
        const T* p = mask.ValuePointer(m.x0, y);
        for (int x = m.x0; x < m.x1; ++x, ++p) {
            if (*p != T(0)) {
                out.x0 = std::min(out.x0, x);
                out.y0 = std::min(out.y0, y);
                out.x1 = std::max(out.x1, x + 1);
                out.y1 = std::max(out.y1, y + 1);
            }
        }
    }
    // Without a hit the rect is still inside out; the default rect replaces it so that callers do
    // not see reversed edges.
    return out.IsEmpty() ? Rect() : out;
}

template <typename T>
Rect NonZeroBoundingRect(const SingleChannelImage<T>& mask) {
    return NonZeroBoundingRect(mask, mask.GetRect());
}

template <typename T>
void MultiplyByScaledMask(Image<unsigned short>& image, const SingleChannelImage<T>& mask,
                          const Rect& rect, float factor, AbortTester* abort,
                          ProgressUpdateSink* progress) {
    const Rect r = rect.Intersected(image.GetRect());
    if (r.IsEmpty())
        return;
    const Rect& mr = mask.GetRect();
    const int channels = image.format.totalChannels;
    // Factor and scale are folded into one number, which saves a multiplication per pixel in the
    // 16-bit branch.
    const float scale16 = factor * (1.0f / 32768.0f);
    const std::int64_t total = r.Area();
    std::int64_t visited = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        if (abort)
            abort->ThrowIfAborted();
        unsigned short* p = image.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, p += image.pixelStep) {
            // Outside the mask this is 0, so the image is cleared there and not left alone. To
            // limit the effect to the mask's area, the caller has to pass a smaller rect.
            const T m = MaskValue(mask, mr, x, y);
            float g;
            if constexpr (std::is_same_v<T, unsigned char>) {
                g = float(m) / 255.0f * factor;
            } else {
                g = scale16 * float(m);
            }
            // The factor may exceed 1, and the cap is the type's limit and not 32768: a value of
            // 20000 with a full mask and factor 4 is stored as 65535. A negative factor gives 0.
            for (int k = 0; k < channels; ++k)
                p[k] = TruncateToChannel<unsigned short>(float(p[k]) * g);
        }
        visited += r.Width();
        ReportRow(progress, visited, total);
    }
}

template <typename T>
void MultiplyByMask(Image<T>& image, const SingleChannelImage<T>& mask, const Rect& rect,
                    AbortTester* abort, ProgressUpdateSink* progress) {
    const Rect r = rect.Intersected(image.GetRect());
    if (r.IsEmpty())
        return;
    const Rect mr = mask.GetRect();
    const int channels = image.format.totalChannels;
    // Local copies, because a store through an unsigned char pointer may alias the images' fields
    // and would force them to be reloaded for each pixel.
    const std::ptrdiff_t step = image.pixelStep, maskStep = mask.pixelStep;
    const std::int64_t total = r.Area();
    std::int64_t visited = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        // The multiplication is done in place, so after an abort the rows above are already
        // scaled. Running the pass again on the same image would scale them twice.
        if (abort)
            abort->ThrowIfAborted();
        T* p = image.PixelPointer(r.x0, y);
        // The columns [x0, x1) where the row meets the mask's rect; the mask reads 0 elsewhere.
        const bool rowInside = y >= mr.y0 && y < mr.y1;
        // For a rect spanning 0..10 and a mask spanning 4..8 this gives 4 and 8. Using x0 as the
        // lower bound for x1 keeps the clamp's bounds in order and yields an empty span when the
        // mask ends left of the rect. A row outside the mask gets an empty span too.
        const int x0 = rowInside ? std::clamp(mr.x0, r.x0, r.x1) : r.x1;
        const int x1 = rowInside ? std::clamp(mr.x1, x0, r.x1) : r.x1;
        const T* m = x0 < x1 ? mask.ValuePointer(x0, y) : nullptr;
        for (int x = r.x0; x < r.x1; ++x, p += step) {
            T value = T(0);
            // The mask pointer moves only inside the span, which keeps it in step with x. In an
            // empty span it is null and this test never lets it be read.
            if (x >= x0 && x < x1) {
                value = *m;
                m += maskStep;
            }
            // Exact shortcuts: every product with 0 truncates to 0, and with 1 to the channel.
            if (value == T(0)) {
                for (int k = 0; k < channels; ++k)
                    p[k] = T(0);
                continue;
            }
            const float f = MaskFraction(value);
            if (f == 1.0f)
                continue;
            // Alpha is scaled along with the colours, which keeps a premultiplied pixel consistent
            // apart from truncation. An 8-bit value of 200 under a mask of 128 becomes 100.
            for (int k = 0; k < channels; ++k)
                p[k] = TruncateToChannel<T>(float(p[k]) * f);
        }
        visited += r.Width();
        ReportRow(progress, visited, total);
    }
}

namespace {
// Into 0..1; NaN counts as 0.
float ClampThreshold(float v) {
    return !(v > 0.0f) ? 0.0f : std::min(v, 1.0f);
}
}  // namespace

template <typename T>
void ClearAlphaOutsideToneRange(Image<T>& image, const SingleChannelImage<unsigned short>& tone,
                                float lo, float hi, AbortTester* abort,
                                ProgressUpdateSink* progress) {
    const Rect& r = image.GetRect();
    if (r.IsEmpty() || !image.format.hasAlpha || tone.GetRect().IsEmpty())
        return;
    // Both limits are truncated to the tone's scale and count as inside: 0.25 and 0.5 become 8192
    // and 16384, and tones of exactly these values keep their alpha. When low ends up above high,
    // every tone fails one of the tests and the whole image loses its alpha.
    const auto low = static_cast<unsigned short>(32768.0f * ClampThreshold(lo));
    const auto high = static_cast<unsigned short>(32768.0f * ClampThreshold(hi));
    const int ai = image.format.AlphaIndex();
    const Rect tr = tone.GetRect();
    const std::ptrdiff_t step = image.pixelStep, toneStep = tone.pixelStep;
    const std::int64_t total = r.Area();
    std::int64_t visited = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        if (abort)
            abort->ThrowIfAborted();
        T* p = image.PixelPointer(r.x0, y);
        // Mirroring treats x and y apart, so a row reads one row of the tone.
        const unsigned short* row = tone.ValuePointer(tr.x0, tr.ReflectPoint(IntPoint{tr.x0, y}).y);
        for (int x = r.x0; x < r.x1; ++x, p += step) {
            // Only columns outside the tone image pay for the reflection. The y passed along is a
            // row of the tone itself, so just x is mirrored.
            const int tx = x >= tr.x0 && x < tr.x1 ? x : tr.ReflectPoint(IntPoint{x, tr.y0}).x;
            // The row pointer stands at the tone's first column, so the index is counted from
            // there and not from the image's edge.
            const unsigned short t = row[std::ptrdiff_t(tx - tr.x0) * toneStep];
            if (t < low || t > high)
                p[ai] = T(0);
        }
        visited += r.Width();
        ReportRow(progress, visited, total);
    }
}

// The templates are defined in this source file only, so other source files can link just the
// instantiations listed here. A further channel type needs its own set, and also a look at kMax
// and MaskFraction, which treat everything but unsigned char as 16-bit.
template void BlendThroughMask<unsigned char>(const Rect&, Image<unsigned char>&,
                                              const Image<unsigned char>&,
                                              const SingleChannelImage<unsigned char>&);
template void CompositePremultipliedOver<unsigned char>(const Rect&, const Image<unsigned char>&,
                                                        Image<unsigned char>&);
template Rect NonZeroBoundingRect<unsigned char>(const SingleChannelImage<unsigned char>&);
template Rect NonZeroBoundingRect<unsigned char>(const SingleChannelImage<unsigned char>&,
                                                 const Rect&);
template void MultiplyByScaledMask<unsigned char>(Image<unsigned short>&,
                                                  const SingleChannelImage<unsigned char>&,
                                                  const Rect&, float, AbortTester*,
                                                  ProgressUpdateSink*);
template void MultiplyByMask<unsigned char>(Image<unsigned char>&,
                                            const SingleChannelImage<unsigned char>&, const Rect&,
                                            AbortTester*, ProgressUpdateSink*);
template void ClearAlphaOutsideToneRange<unsigned char>(Image<unsigned char>&,
                                                        const SingleChannelImage<unsigned short>&,
                                                        float, float, AbortTester*,
                                                        ProgressUpdateSink*);
template void BlendThroughMask<unsigned short>(const Rect&, Image<unsigned short>&,
                                               const Image<unsigned short>&,
                                               const SingleChannelImage<unsigned short>&);
template void CompositePremultipliedOver<unsigned short>(const Rect&, const Image<unsigned short>&,
                                                         Image<unsigned short>&);
template Rect NonZeroBoundingRect<unsigned short>(const SingleChannelImage<unsigned short>&);
template Rect NonZeroBoundingRect<unsigned short>(const SingleChannelImage<unsigned short>&,
                                                  const Rect&);
template void MultiplyByScaledMask<unsigned short>(Image<unsigned short>&,
                                                   const SingleChannelImage<unsigned short>&,
                                                   const Rect&, float, AbortTester*,
                                                   ProgressUpdateSink*);
template void MultiplyByMask<unsigned short>(Image<unsigned short>&,
                                             const SingleChannelImage<unsigned short>&, const Rect&,
                                             AbortTester*, ProgressUpdateSink*);
template void ClearAlphaOutsideToneRange<unsigned short>(Image<unsigned short>&,
                                                         const SingleChannelImage<unsigned short>&,
                                                         float, float, AbortTester*,
                                                         ProgressUpdateSink*);

}  // namespace pigmora
