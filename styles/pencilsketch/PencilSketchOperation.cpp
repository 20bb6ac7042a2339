/*
 * Lays a stroke colour, weighted by a pencil dab, over a drawing, and makes the dabs for it. Apply
 * handles one pixel in any channel layout, while ApplySpan does the same sum in integers for a run
 * of pixels in the pencil's own layout and otherwise falls back. For that layout the two must give
 * the same bytes, so a change to one belongs in the other. Dabs go from recipes to images to one
 * operation each; CreatePencilSketchOperations does all three steps, and callers with a dab cache
 * take them separately.
 */
#include "styles/pencilsketch/PencilSketchOperation.h"

#include <algorithm>

#include "image/RandomGenerator.h"
#include "imageops/PixelSampling.h"

namespace pigmora {

template <typename T>
PencilSketchOperation<T>::PencilSketchOperation(Image<T>& target)
    : ColorOperation<T>(target.format), destination(&target) {}

template <typename T>
void PencilSketchOperation<T>::Apply(IntPoint texturePoint, IntPoint pixel) {
    constexpr long long kMax = sizeof(T) == 1 ? 255 : 32768;
    const Image<unsigned short>* dab = this->dabImage.get();
    if (dab == nullptr || dab->IsEmpty())
        return;
    Pixel<unsigned short>& s = this->sample;
    SampleBilinearFixed(*dab, texturePoint.x, texturePoint.y, s);
    const double v = s.values[s.format.ColorIndex(0)] / 32768.0;
    const double a = s.values[s.format.AlphaIndex()] / 32768.0;
    // A zero grey leaves the pixel alone even where the dab's alpha is above zero. ApplySpan skips
    // on the same test.
    if (v == 0.0 || a == 0.0)
        return;
    const Pixel<T>& c = this->color;
    const int colours = c.format.colorChannels;
    // The product is truncated, not rounded: alpha 255 at a = 0.5 gives 127.
    const long long ca = (long long)(c.values[c.format.AlphaIndex()] * a);
    const PixelFormat& df = destination->format;
    T* d = destination->PixelPointer(pixel.x, pixel.y);
    for (int i = 0; i < df.colorChannels; ++i) {
        // A grey stroke colour on a three-channel drawing uses channel 0 three times. The inner
        // maximum keeps the index at 0 when the colour has no colour channels, where ck is 0
        // anyway.
        const int from = c.format.ColorIndex(std::min(i, std::max(colours - 1, 0)));
        const long long ck = colours > 0 ? (long long)(c.values[from] * v * a) : 0;
        T& dk = d[df.ColorIndex(i)];
        // In 8 bits, ck = 50 and ca = 127 over dk = 100 give 50 + 100 - 12700 / 255 = 50 + 100 -
        // 49 = 101. The sum cannot exceed kMax while ck is at most ca and both ca and dk are at
        // most kMax, so the cast loses nothing.
        dk = T(ck + dk - dk * ca / kMax);
    }
    if (df.hasAlpha) {
        T& da = d[df.AlphaIndex()];
        da = T(ca + da - da * ca / kMax);
    }
}

template <typename T>
void PencilSketchOperation<T>::ApplySpan(IntPoint texturePoint, IntPoint step, IntPoint pixel,
                                         int count) {
    constexpr long long kMax = sizeof(T) == 1 ? 255 : 32768;
    const Image<unsigned short>* dab = this->dabImage.get();
    if (dab == nullptr || dab->IsEmpty() || count <= 0)
        return;
    const PixelFormat& sf = this->sample.format;
    const PixelFormat& df = destination->format;
    const Pixel<T>& c = this->color;
    const int colours = c.format.colorChannels;
    // The pencil's own formats: a grey and alpha dab (alpha last), a grey and alpha drawing.
    if (sf.totalChannels != 2 || sf.ColorIndex(0) != 0 || sf.AlphaIndex() != 1 ||
        dab->format.totalChannels != 2 || df.colorChannels != 1 || !df.hasAlpha ||
        df.ColorIndex(0) != 0 || df.AlphaIndex() != 1 || colours <= 0) {
        // Naming the base class calls its span loop and not this override again.
        IRasterizerOperation::ApplySpan(texturePoint, step, pixel, count);
        return;
    }
    const long long grey = c.values[c.format.ColorIndex(0)];
    const long long alpha = c.values[c.format.AlphaIndex()];
    T* d = destination->PixelPointer(pixel.x, pixel.y);
    const int pixelStep = destination->pixelStep;
    const FixedBilinearGrid grid(*dab);
    // The coordinates are stepped as unsigned because the step after the last pixel may leave the
    // int range; unsigned arithmetic wraps where signed overflow would be undefined.
    unsigned u = unsigned(texturePoint.x), v = unsigned(texturePoint.y);
    for (int k = 0; k < count; ++k, d += pixelStep) {
        const FixedBilinearTaps taps = grid.TapsAt(int(u), int(v));
        // The point advances before the zero test below, so a skipped pixel still moves the
        // texture along with the drawing.
        u += unsigned(step.x);
        v += unsigned(step.y);
        const unsigned short s[2] = {taps.At(0), taps.At(1)};
        if (s[0] == 0 || s[1] == 0)
            continue;
        // Apply's double products, grey x (s0 / 2^15) x (s1 / 2^15) and alpha x (s1 / 2^15),
        // are exact (at most 47 bits over a power of two), so their truncations are shifts.
        const long long ca = (alpha * s[1]) >> 15;
        // Grey 200 with both samples at 16384 gives 200 x 0.5 x 0.5 = 50. One shift by 30
        // truncates once, as Apply does; two shifts by 15 could lose one more.
        const long long ck = (grey * s[0] * s[1]) >> 30;
        const long long d0 = d[0], d1 = d[1];
        d[0] = T(ck + d0 - d0 * ca / kMax);
        d[1] = T(ca + d1 - d1 * ca / kMax);
    }
}

std::vector<DabRecipe> PencilDabRecipes(
    int count, float size, double scale, int seed,
    const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes) {
    std::vector<DabRecipe> recipes;
    if (brushes.empty() || count <= 0)
        return recipes;
    // A size of 20.2 gives dabs 21 pixels a side.
    const int side = CeilToInt(double(size));
    RandomGenerator generator(seed);
    recipes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        DabRecipe r;
        r.kind = DabKind::kPencil;
        // With three brushes, dabs 0, 3 and 6 share the first one and differ only in their
        // strength.
        r.texture = brushes[std::size_t(i) % brushes.size()];
        r.side = side;
        // Exactly one number is drawn per dab, so dab i keeps its strength whatever the count. A
        // scale of 0.8 gives strengths from 0.56 up to 0.8.
        r.coverageScale = scale * generator.NextDoubleInRange(0.7, 1.0);
        // No grey mix: the pencil's value follows its coverage.
        r.greyMix = 0.0;
        recipes.push_back(std::move(r));
    }
    return recipes;
}

template <typename T>
void BindPencilOperations(Image<T>& target,
                          const std::vector<std::shared_ptr<Image<unsigned short>>>& dabs,
                          std::vector<std::shared_ptr<PencilSketchOperation<T>>>& operations) {
    BindDabOperations(target, dabs, operations);
}

template <typename T>
void CreatePencilSketchOperations(
    Image<T>& target, std::vector<std::shared_ptr<PencilSketchOperation<T>>>& operations, int count,
    float size, double scale, int seed,
    const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes) {
    // Cleared first, so the list is empty if making the dabs throws. The null handed to
    // MakeDabImages stands where the stroke renderer passes its dab cache.
    operations.clear();
    BindPencilOperations(
        target, MakeDabImages(PencilDabRecipes(count, size, scale, seed, brushes), nullptr),
        operations);
}

template class PencilSketchOperation<unsigned char>;
template class PencilSketchOperation<unsigned short>;
// The function templates are defined in this source file too, so each channel type that calls them
// needs its own instantiation.
template void BindPencilOperations(
    Image<unsigned char>&, const std::vector<std::shared_ptr<Image<unsigned short>>>&,
    std::vector<std::shared_ptr<PencilSketchOperation<unsigned char>>>&);
template void BindPencilOperations(
    Image<unsigned short>&, const std::vector<std::shared_ptr<Image<unsigned short>>>&,
    std::vector<std::shared_ptr<PencilSketchOperation<unsigned short>>>&);
template void CreatePencilSketchOperations(
    Image<unsigned char>&, std::vector<std::shared_ptr<PencilSketchOperation<unsigned char>>>&, int,
    float, double, int, const std::vector<std::shared_ptr<Image<unsigned char>>>&);
template void CreatePencilSketchOperations(
    Image<unsigned short>&, std::vector<std::shared_ptr<PencilSketchOperation<unsigned short>>>&,
    int, float, double, int, const std::vector<std::shared_ptr<Image<unsigned char>>>&);

}  // namespace pigmora
