/*
 * Blends a stroke colour into a target image through a 16-bit dab, either pixel by pixel (Apply)
 * or along a run of pixels (ApplySpan), both with the same integer arithmetic. SetColor stores the
 * colour and refreshes a widened copy of its channels; ApplySpan reads that copy, Apply the colour
 * itself. ApplySpan picks one of three instances of the span loop from the two formats and the
 * run's place in the dab. The rest draws the dab recipes of a pass from a seeded generator and
 * binds the resulting images to operations on one target.
 */
#include "styles/colorpencil/PencilOperation.h"

#include <algorithm>
#include <cstdint>

#include "image/RandomGenerator.h"
#include "imageops/PixelSampling.h"
#include "strokes/CreatePaintOperations.h"

namespace pigmora {

// The dab must not be empty; Apply tests for that before it calls.
void SamplePencilDab(const Image<unsigned short>& dab, IntPoint texturePoint, unsigned& grey,
                     unsigned& alpha) {
    // Held inside the dab as SampleBilinearFixed holds its points: the quads hand the last
    // texel's coordinates, whose right and lower neighbours lie outside.
    const FixedBilinearTaps taps =
        FixedBilinearGrid(dab).PartitionTapsAt(texturePoint.x, texturePoint.y);
    grey = taps.At(dab.format.ColorIndex(0));
    alpha = taps.At(dab.format.AlphaIndex());
}

namespace {

// Where a span reads and writes: the target's colours and alpha, the dab's grey and alpha.
struct PencilLayout {
    // Offsets in channel values from the start of a pixel; channels counts the colours alone, and
    // alphaAt is used only when hasAlpha is set.
    int channels, colourAt, alphaAt;
    bool hasAlpha;
    int dabGreyAt, dabAlphaAt;
};

// Apply's arithmetic at each pixel of the span, in the same order. kRgba is the medium's own
// layout, which the loop then holds in constants: a grey and alpha dab over a target of three
// colours and alpha last.
template <typename T, bool kRgba, bool kInside>
void LayPencilSpan(const FixedBilinearGrid& dab, const PencilLayout& layout,
                   const unsigned* colours, unsigned colourAlpha, T* d, std::ptrdiff_t targetStep,
                   IntPoint texturePoint, IntPoint step, int count) {
    constexpr unsigned kMax = sizeof(T) == 1 ? 255u : 32768u;
    constexpr int kSlots = kRgba ? 3 : Pixel<T>::kCapacity;
    // Everything the loop reads is copied out first: its 8-bit stores may alias any member,
    // which would have the compiler reload them at every pixel.
    const FixedBilinearGrid grid = dab;
    const int channels = kRgba ? 3 : layout.channels;
    unsigned colour[kSlots];
#pragma GCC unroll 4
    for (int i = 0; i < channels; ++i)
        colour[i] = colours[i];
    const int colourAt = kRgba ? 0 : layout.colourAt, alphaAt = kRgba ? 3 : layout.alphaAt;
    const bool hasAlpha = kRgba || layout.hasAlpha;
    const int greyIn = kRgba ? 0 : layout.dabGreyAt, alphaIn = kRgba ? 1 : layout.dabAlphaAt;
    // Coordinates step as unsigned because the loop adds the step once more after the last pixel,
    // where a signed sum could overflow.
    std::uint32_t u = std::uint32_t(texturePoint.x), v = std::uint32_t(texturePoint.y);
    const std::uint32_t du = std::uint32_t(step.x), dv = std::uint32_t(step.y);
    for (int k = 0; k < count; ++k, d += targetStep, u += du, v += dv) {
        // The alpha first: an uncovered pixel needs no grey.
        const FixedBilinearTaps taps =
            grid.PartitionTapsAt<kInside>(std::int32_t(u), std::int32_t(v));
        const unsigned a = taps.At(alphaIn);
        if (a == 0)
            continue;
        const unsigned g = taps.At(greyIn);
        // With a = 16384 and an 8-bit alpha of 255 this is 4177920 >> 15 = 127. The largest 16-bit
        // product is 32768 * 32768 = 2^30, which fits 32 bits.
        const unsigned pa = (a * colourAlpha) >> 15;
#pragma GCC unroll 4
        for (int i = 0; i < channels; ++i) {
            // Colours are taken as adjacent from colourAt, where Apply asks ColorIndex for each
            // one.
            T& di = d[colourAt + i];
            // There is no clamp: the result stays within kMax because premultiplied input keeps
            // the paint at or below pa. In 8 bits, g = 8192, colour 200, pa = 127 and di = 100
            // give 50 + 100 - 12700 / 255 = 50 + 100 - 49 = 101.
            di = T(((g * colour[i]) >> 15) + di - unsigned(di) * pa / kMax);
        }
        if (hasAlpha) {
            T& da = d[alphaAt];
            da = T(pa + da - unsigned(da) * pa / kMax);
        }
    }
}

}  // namespace

template <typename T>
PencilOperation<T>::PencilOperation(Image<T>& destination)
    : ColorOperation<T>(destination.format), target(&destination) {
    // The span copy has no initialisers, so it is filled here for a span laid before the first
    // SetColor.
    PrepareColor();
}

template <typename T>
void PencilOperation<T>::SetColor(const Pixel<T>& c) {
    // The base must store the colour first, since PrepareColor reads it back. A colour changed
    // without SetColor would reach Apply but not ApplySpan.
    ColorOperation<T>::SetColor(c);
    PrepareColor();
}

template <typename T>
void PencilOperation<T>::PrepareColor() {
    // Target channel i takes the colour's channel i, its last where it has fewer.
    const Pixel<T>& c = this->color;
    const int last = c.format.colorChannels - 1;
    // Every slot is filled, whatever the target's channel count: a one-channel colour has last = 0
    // and repeats its only value, and a colour without channels gives 0.
    for (int i = 0; i < Pixel<T>::kCapacity; ++i)
        spanColor_[i] = last >= 0 ? unsigned(c.values[c.format.ColorIndex(std::min(i, last))]) : 0u;
    spanAlpha_ = unsigned(c.values[c.format.AlphaIndex()]);
}

template <typename T>
void PencilOperation<T>::Apply(IntPoint texturePoint, IntPoint pixel) {
    constexpr unsigned kMax = sizeof(T) == 1 ? 255u : 32768u;
    const Image<unsigned short>* dab = this->dabImage.get();
    if (dab == nullptr || dab->IsEmpty())
        return;
    unsigned g = 0, a = 0;
    SamplePencilDab(*dab, texturePoint, g, a);
    if (a == 0)
        return;
    const Pixel<T>& c = this->color;
    const int colours = c.format.colorChannels;
    const unsigned pa = (a * unsigned(c.values[c.format.AlphaIndex()])) >> 15;
    const PixelFormat& df = target->format;
    T* d = target->PixelPointer(pixel.x, pixel.y);
    for (int i = 0; i < df.colorChannels; ++i) {
        // Same channel choice as PrepareColor; the two must change together or spans and single
        // pixels would differ.
        const unsigned ci =
            colours > 0 ? unsigned(c.values[c.format.ColorIndex(std::min(i, colours - 1))]) : 0u;
        const unsigned pi = (g * ci) >> 15;
        T& di = d[df.ColorIndex(i)];
        di = T(pi + di - unsigned(di) * pa / kMax);
    }
    if (df.hasAlpha) {
        T& da = d[df.AlphaIndex()];
        da = T(pa + da - unsigned(da) * pa / kMax);
    }
}

template <typename T>
void PencilOperation<T>::ApplySpan(IntPoint texturePoint, IntPoint step, IntPoint pixel,
                                   int count) {
    const Image<unsigned short>* dab = this->dabImage.get();
    if (dab == nullptr || dab->IsEmpty() || count <= 0)
        return;
    const PixelFormat& df = target->format;
    // Both spanColor_ and the loop's own colour array end at kCapacity, so more channels would run
    // past them. The qualified call reaches the base version instead of recursing into this one.
    if (df.colorChannels > Pixel<T>::kCapacity) {
        IRasterizerOperation::ApplySpan(texturePoint, step, pixel, count);
        return;
    }
    const PixelFormat& sf = dab->format;
    const PencilLayout layout{df.colorChannels, df.ColorIndex(0), df.AlphaIndex(),
                              df.hasAlpha,      sf.ColorIndex(0), sf.AlphaIndex()};
    // These are the offsets the kRgba loop fixes as constants; a layout that differs must take the
    // general loop.
    const bool rgba = layout.channels == 3 && layout.hasAlpha && layout.alphaAt == 3 &&
                      layout.dabGreyAt == 0 && layout.dabAlphaAt == 1;
    const FixedBilinearGrid grid(*dab);
    T* d = target->PixelPointer(pixel.x, pixel.y);
    const std::ptrdiff_t targetStep = target->pixelStep;
    const unsigned* colours = spanColor_;
    const unsigned alpha = spanAlpha_;
    // kInside is used only if RunInside accepts the whole run, judged from its start, step and
    // count; the general layout never asks.
    if (rgba && grid.RunInside(texturePoint.x, texturePoint.y, step.x, step.y, count))
        LayPencilSpan<T, true, true>(grid, layout, colours, alpha, d, targetStep, texturePoint,
                                     step, count);
    else if (rgba)
        LayPencilSpan<T, true, false>(grid, layout, colours, alpha, d, targetStep, texturePoint,
                                      step, count);
    else
        LayPencilSpan<T, false, false>(grid, layout, colours, alpha, d, targetStep, texturePoint,
                                       step, count);
}

std::vector<DabRecipe> PencilDabRecipesFor(
    int count, float size, double strength, int seed, float grain,
    const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes) {
    std::vector<DabRecipe> recipes;
    // An empty brush list must leave here, as the index below is taken modulo its size.
    if (brushes.empty() || count <= 0)
        return recipes;
    const int side = PaintDabSide(size);
    RandomGenerator generator(seed);
    const double toneRange = double(grain) * 0.75 + 0.25;
    recipes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        DabRecipe r;
        r.kind = DabKind::kPencil;
        // Brushes repeat in order: three brushes and five dabs give 0, 1, 2, 0, 1.
        r.texture = brushes[std::size_t(i) % brushes.size()];
        r.side = side;
        // The draw order is part of the result: swapping the two draws, or adding one, changes the
        // dabs a seed gives. A larger count only appends, leaving the earlier recipes as they
        // were.
        const double h = generator.NextDoubleInRange(0.75, 1.0);
        r.greyMix = generator.NextDouble(toneRange);
        // A strength of 0.8 with h = 0.75 gives a scale of 0.6.
        r.coverageScale = strength * h;
        recipes.push_back(std::move(r));
    }
    return recipes;
}

template <typename T>
int CreatePencilOperations(Image<T>& target,
                           std::vector<std::shared_ptr<PencilOperation<T>>>& operations, int count,
                           float size, double strength, int seed, float grain,
                           const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes,
                           const DabImageCache* cache) {
    // Emptied before the steps that can throw, so a failure in making the dabs does not leave the
    // previous pass's operations behind.
    operations.clear();
    BindDabOperations(
        target,
        MakeDabImages(PencilDabRecipesFor(count, size, strength, seed, grain, brushes), cache),
        operations);
    return int(operations.size());
}

// The template bodies live in this file, so a channel type not instantiated here would fail to
// link.
template class PencilOperation<unsigned char>;
template class PencilOperation<unsigned short>;
template int CreatePencilOperations(Image<unsigned char>&,
                                    std::vector<std::shared_ptr<PencilOperation<unsigned char>>>&,
                                    int, float, double, int, float,
                                    const std::vector<std::shared_ptr<Image<unsigned char>>>&,
                                    const DabImageCache*);
template int CreatePencilOperations(Image<unsigned short>&,
                                    std::vector<std::shared_ptr<PencilOperation<unsigned short>>>&,
                                    int, float, double, int, float,
                                    const std::vector<std::shared_ptr<Image<unsigned char>>>&,
                                    const DabImageCache*);

}  // namespace pigmora
