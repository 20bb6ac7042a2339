/*
 * Paints black ink through dab textures and afterwards bends the ink's alpha by the tone of the
 * photograph. InkDabRecipes describes the dabs, and BindInkOperations ties the resulting images to
 * one target, one operation for each dab. An operation samples its dab bilinearly in fixed point,
 * turns the sample into a coverage and lays black over the pixel, either singly or along a run.
 * ModulateInkAlphaByTone runs once the drawing is finished: it expects premultiplied colours and
 * leaves straight ones. Channels run from 0 to 255 in 8 bits and from 0 to 32768 in 16 bits.
 */
#include "styles/ink/InkToneOperation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/RenderException.h"
#include "imageops/PixelSampling.h"
#include "strokes/InkDab.h"

namespace pigmora {

namespace {

// The target's coverage of a dab sample.
template <typename T>
unsigned InkCoverage(unsigned c) {
    // Samples use the 0 to 32768 scale, so the 16-bit target takes them unchanged. For 8 bits the
    // product is rounded: 16384 becomes 128, 32768 becomes 255, 65 becomes 1 and 64 becomes 0.
    if constexpr (sizeof(T) == 1)
        return (c * 255u + 0x4000u) >> 15;
    else
        return c;
}

// Black of coverage a over the pixel d.
template <typename T>
void LayInk(T* d, unsigned a, int channels, int alphaIndex) {
    // Black adds nothing to a colour channel, so colours only shrink while alpha grows. With d =
    // 100 and a = 128 in 8 bits, 100 * 128 / 255 truncates to 50: a colour becomes 50 and an alpha
    // 128 + 100 - 50 = 178. The sum cannot pass full scale as long as both inputs keep to it. An
    // alphaIndex of -1 matches no channel, so every channel is treated as colour.
    for (int k = 0; k < channels; ++k) {
        const unsigned dk = d[k];
        const unsigned s = k == alphaIndex ? a : 0u;
        if constexpr (sizeof(T) == 1)
            d[k] = T(s + dk - dk * a / 255u);
        else
            d[k] = T(s + dk - ((dk * a) >> 15));
    }
}

// Apply's coverage and 'over' along a run of pixels. kChannels is the target's channel count
// with its alpha last, 0 for any other format; kInside says every texture point of the run
// needs no clamping. The grid comes by value so that the target's 8-bit stores cannot alias it.
template <typename T, int kChannels, bool kInside>
void PaintInkSpan(const FixedBilinearGrid grid, std::uint32_t u, std::uint32_t v,
                  const IntPoint step, T* d, const std::ptrdiff_t pixelStep, const int count,
                  const int anyChannels, const int anyAlphaIndex) {
    // With kChannels given, both values are known at compile time and the channel loop in LayInk
    // has a fixed length.
    const int channels = kChannels > 0 ? kChannels : anyChannels;
    const int alphaIndex = kChannels > 0 ? kChannels - 1 : anyAlphaIndex;
    // A sample never exceeds its largest texel, its truncated weights summing to at most 65536,
    // and a sample below 65 (8-bit) or of 0 (16-bit) lays nothing: most of a dab's square is
    // bare, and four texels all below this bound need no weights.
    constexpr unsigned kBare = sizeof(T) == 1 ? 64 : 1;
    // The texture point is stepped in unsigned arithmetic because it is advanced once more after
    // the last pixel and may wrap there, which would be undefined for signed integers. Negative
    // steps still work, modulo 2^32.
    for (int i = 0; i < count;
         ++i, d += pixelStep, u += std::uint32_t(step.x), v += std::uint32_t(step.y)) {
        const FixedBilinearTaps taps = grid.TapsAt<kInside>(std::int32_t(u), std::int32_t(v));
        // The OR of the four texels is below a power of two exactly when each of them is, so one
        // comparison tests all four: 40 | 30 is 62 and is skipped, 64 | 1 is 65 and goes on to be
        // weighted.
        if (unsigned(*taps.p00 | *taps.p01 | *taps.p10 | *taps.p11) < kBare)
            continue;
        const unsigned a = InkCoverage<T>(taps.At(0));
        if (a != 0)
            LayInk(d, a, channels, alphaIndex);
    }
}

}  // namespace

// Only a pointer to the target is kept, so the image must outlive the operation. The channel
// layout is read once here, so the format must not change while the operation is in use.
template <typename T>
InkToneOperation<T>::InkToneOperation(Image<T>& target)
    : targetImage(&target),
      alphaIndex_(target.format.hasAlpha ? target.format.AlphaIndex() : -1),
      channels_(target.format.totalChannels) {}

// The single-pixel form. A missing or empty dab paints nothing, and the caller must pass a pixel
// inside the target, as no bounds are tested here.
template <typename T>
void InkToneOperation<T>::Apply(IntPoint texturePoint, IntPoint pixel) {
    const Image<unsigned short>* dab = this->dabImage.get();
    if (dab == nullptr || dab->IsEmpty())
        return;
    // The dab has one channel: its taps are summed for that one alone, in line.
    const unsigned a =
        InkCoverage<T>(FixedBilinearTapsAt(*dab, texturePoint.x, texturePoint.y).At(0));
    if (a != 0)
        LayInk(targetImage->PixelPointer(pixel.x, pixel.y), a, channels_, alphaIndex_);
}

template <typename T>
void InkToneOperation<T>::ApplySpan(IntPoint texturePoint, IntPoint step, IntPoint pixel,
                                    int count) {
    const Image<unsigned short>* dab = this->dabImage.get();
    // The count is tested before any pointer is formed, so an empty run may name a pixel outside
    // the target.
    if (count <= 0 || dab == nullptr || dab->IsEmpty())
        return;
    const FixedBilinearGrid grid(*dab);
    T* d = targetImage->PixelPointer(pixel.x, pixel.y);
    const std::ptrdiff_t pixelStep = targetImage->pixelStep;
    const std::uint32_t u = std::uint32_t(texturePoint.x), v = std::uint32_t(texturePoint.y);
    // The ink image's own format, grey and alpha last, gets a loop of its own.
    if (channels_ == 2 && alphaIndex_ == 1) {
        // One test for the whole run replaces clamping at each sample. A run that leaves the dab's
        // inside at any point takes the clamping loop from its first pixel.
        if (grid.RunInside(texturePoint.x, texturePoint.y, step.x, step.y, count))
            PaintInkSpan<T, 2, true>(grid, u, v, step, d, pixelStep, count, 2, 1);
        else
            PaintInkSpan<T, 2, false>(grid, u, v, step, d, pixelStep, count, 2, 1);
    } else {
        PaintInkSpan<T, 0, false>(grid, u, v, step, d, pixelStep, count, channels_, alphaIndex_);
    }
}

std::vector<DabRecipe> InkDabRecipes(
    int count, float size, const std::vector<std::shared_ptr<Image<unsigned char>>>& textures) {
    std::vector<DabRecipe> recipes;
    // An empty texture list has to return here, since the index below is taken modulo its size.
    if (textures.empty() || count <= 0)
        return recipes;
    recipes.reserve(std::size_t(count));
    // The textures are used in turn until count is reached: with 3 textures and a count of 20, the
    // first two appear 7 times and the third 6 times. A null texture stops the whole pass with an
    // exception instead of leaving a gap.
    for (int i = 0; i < count; ++i) {
        DabRecipe r;
        r.kind = DabKind::kInk;
        r.texture = textures[std::size_t(i) % textures.size()];
        if (!r.texture)
            throw RenderException();
        r.side = InkDabSide(*r.texture, size);
        recipes.push_back(std::move(r));
    }
    return recipes;
}

// Operations come out in the order of the dabs. The dab images are shared by pointer while each
// operation is new, so several targets can be painted at once from one set of dabs.
template <typename T>
void BindInkOperations(Image<T>& target,
                       const std::vector<std::shared_ptr<Image<unsigned short>>>& dabs,
                       InkOperationList<T>& operations) {
    operations.clear();
    operations.reserve(dabs.size());
    for (const auto& dab : dabs) {
        auto operation = std::make_shared<InkToneOperation<T>>(target);
        operation->SetDabImage(dab);
        operations.push_back(std::move(operation));
    }
}

template <typename T>
void CreateInkToneOperations(Image<T>& target, InkOperationList<T>& operations, int count,
                             float size,
                             const std::vector<std::shared_ptr<Image<unsigned char>>>& textures,
                             const DabImageCache* cache) {
    // The list is emptied before the recipes are made, because InkDabRecipes may throw and the old
    // operations would otherwise remain, still bound to their earlier target.
    operations.clear();
    BindInkOperations(target, MakeDabImages(InkDabRecipes(count, size, textures), cache),
                      operations);
}

namespace {

// The overlay of x with the blend value b, on 0..M in integers.
template <typename T>
unsigned Overlay(unsigned x, unsigned b) {
    // A blend value above half scale raises x and one below lowers it, while 0 and full scale stay
    // put. With b = 200 in 8 bits, x = 100 gives 40000 / 255 = 156, and x = 200 gives 255 - 6050 /
    // 255 = 232. Both arguments must lie within the scale, or the unsigned differences wrap.
    if constexpr (sizeof(T) == 1)
        return x < 128 ? 2 * b * x / 255 : 255 - 2 * (255 - b) * (255 - x) / 255;
    else
        return x < 16384 ? (2 * b * x) >> 15 : 32768 - ((2 * (32768 - b) * (32768 - x)) >> 15);
}

}  // namespace

template <typename T>
void ModulateInkAlphaByTone(Image<T>& ink, const SingleChannelImage<unsigned short>& tone,
                            const Image<T>& source, AbortTester* abort,
                            ProgressUpdateSink* progress, double weight) {
    constexpr unsigned kMax = sizeof(T) == 1 ? 255 : 32768;
    const Rect& r = ink.GetRect();
    const Rect& toneRect = tone.GetRect();
    const Rect& sourceRect = source.GetRect();
    const int alphaIndex = ink.format.AlphaIndex();
    const int colours = ink.format.colorChannels;
    // The colour channels follow one another wherever the alpha stands.
    const int colourAt = ink.format.ColorIndex(0);
    const bool sourceAlpha = source.format.hasAlpha && !sourceRect.IsEmpty();
    const int sourceAlphaIndex = source.format.AlphaIndex();
    const float wf = float(weight);
    if (ink.format.hasAlpha && !toneRect.IsEmpty() && !r.IsEmpty()) {
        // Mirroring into the tone's rect and clamping into the source's treat x and y apart,
        // so a column's reads are found once for every row.
        const int width = r.Width();
        std::vector<std::ptrdiff_t> toneColumn(std::size_t(width), 0);
        std::vector<std::ptrdiff_t> sourceColumn(sourceAlpha ? std::size_t(width) : 0, 0);
        for (int i = 0; i < width; ++i) {
            const int x = r.x0 + i;
            // Only the x of the mirrored point is used; the rect's own first row stands in for y.
            // Offsets count channel values from the start of a row.
            toneColumn[std::size_t(i)] =
                std::ptrdiff_t(toneRect.ReflectPoint(IntPoint{x, toneRect.y0}).x - toneRect.x0) *
                tone.pixelStep;
            // The alpha's index is added here, so the row loop reads the source's alpha directly.
            if (sourceAlpha)
                sourceColumn[std::size_t(i)] =
                    std::ptrdiff_t(sourceRect.ClampPoint(IntPoint{x, sourceRect.y0}).x -
                                   sourceRect.x0) *
                        source.pixelStep +
                    sourceAlphaIndex;
        }
        const std::ptrdiff_t* const toneAt = toneColumn.data();
        const std::ptrdiff_t* const sourceAt = sourceColumn.data();
        const std::ptrdiff_t inkStep = ink.pixelStep;
        for (int y = r.y0; y < r.y1; ++y) {
            if (abort)
                abort->ThrowIfAborted();
            T* p = ink.PixelPointer(r.x0, y);
            const unsigned short* toneRow =
                tone.ValuePointer(toneRect.x0, toneRect.ReflectPoint(IntPoint{toneRect.x0, y}).y);
            const T* sourceRow =
                sourceAlpha
                    ? source.PixelPointer(sourceRect.x0,
                                          sourceRect.ClampPoint(IntPoint{sourceRect.x0, y}).y)
                    : nullptr;
            for (int i = 0; i < width; ++i, p += inkStep) {
                const unsigned a = p[alphaIndex];
                // A colour of 0 stays 0: a / 2 div a is 0.
                if (a > 0)
                    for (int c = 0; c < colours; ++c) {
                        // The colour is divided by the old alpha, so this must come before the
                        // alpha is rewritten. In 8 bits, 50 under an alpha of 128 becomes (50 *
                        // 255 + 64) / 128 = 100. The cap holds a colour larger than its alpha at
                        // full scale.
                        T& v = p[colourAt + c];
                        if (v != 0)
                            v = T(std::min<unsigned>((unsigned(v) * kMax + a / 2) / a, kMax));
                    }
                const unsigned t = toneRow[toneAt[i]];
                unsigned b;
                // The blend value is the inverted tone, so dark parts of the photograph strengthen
                // the ink and light parts thin it.
                if constexpr (sizeof(T) == 1)
                    b = 255 - ((t * 255 + 0x4000) >> 15);
                else
                    b = 32768 - std::min(t, 32768u);
                // The overlay is applied twice for a steeper curve. In 8 bits an alpha of 200 over
                // a tone of 8192 has b = 191 and goes to 228, then 242; over a tone of 24576 it
                // has b = 64 and goes to 173, then 133. An alpha of 0 stays 0, so bare paper gains
                // no ink.
                const unsigned curved = Overlay<T>(Overlay<T>(a, b), b);
                // A weight of 1 takes the curved alpha alone and 0 keeps the old one. The result
                // is truncated, so changing the precision or order of these terms can shift a
                // pixel by one step.
                double alpha =
                    std::trunc(double(a) * (1.0 - double(wf)) + double(float(curved) * wf));
                // Ink fades with the photograph's own alpha and vanishes where that is 0. In 8
                // bits an alpha of 242 over a source alpha of 128 gives 121.
                if (sourceAlpha) {
                    const float s = float(sourceRow[sourceAt[i]]);
                    if constexpr (sizeof(T) == 1)
                        alpha = std::trunc(float(alpha) * (s / 255.0f));
                    else
                        alpha = std::trunc(float(alpha) * (1.0f / 32768.0f) * s);
                }
                // A weight outside 0 to 1 can push the mix past either end, and converting an
                // out-of-range double to T would be undefined.
                p[alphaIndex] = T(std::clamp(alpha, 0.0, double(kMax)));
            }
            if (progress)
                progress->Update(double(y + 1 - r.y0) / double(r.Height()));
        }
    }
    // The colours are no longer multiplied by alpha, so the format has to say so for whatever
    // reads the ink next. A second call would divide them by the alpha again.
    ink.format.straightAlpha = 1;
}

// The templates are defined in this source file, so a further channel type has to be instantiated
// here before other sources can link to it.
template class InkToneOperation<unsigned char>;
template class InkToneOperation<unsigned short>;
template void BindInkOperations(Image<unsigned char>&,
                                const std::vector<std::shared_ptr<Image<unsigned short>>>&,
                                InkOperationList<unsigned char>&);
template void BindInkOperations(Image<unsigned short>&,
                                const std::vector<std::shared_ptr<Image<unsigned short>>>&,
                                InkOperationList<unsigned short>&);
template void CreateInkToneOperations(Image<unsigned char>&, InkOperationList<unsigned char>&, int,
                                      float,
                                      const std::vector<std::shared_ptr<Image<unsigned char>>>&,
                                      const DabImageCache*);
template void CreateInkToneOperations(Image<unsigned short>&, InkOperationList<unsigned short>&,
                                      int, float,
                                      const std::vector<std::shared_ptr<Image<unsigned char>>>&,
                                      const DabImageCache*);
template void ModulateInkAlphaByTone(Image<unsigned char>&,
                                     const SingleChannelImage<unsigned short>&,
                                     const Image<unsigned char>&, AbortTester*, ProgressUpdateSink*,
                                     double);
template void ModulateInkAlphaByTone(Image<unsigned short>&,
                                     const SingleChannelImage<unsigned short>&,
                                     const Image<unsigned short>&, AbortTester*,
                                     ProgressUpdateSink*, double);

}  // namespace pigmora
