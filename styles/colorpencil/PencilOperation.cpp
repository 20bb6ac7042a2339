#include "styles/colorpencil/PencilOperation.h"

#include <algorithm>
#include <cstdint>

#include "image/RandomGenerator.h"
#include "strokes/CreatePaintOperations.h"

namespace pigmora {

void SamplePencilDab(const Image<unsigned short>& dab, IntPoint texturePoint, unsigned& grey,
                     unsigned& alpha) {
    const Rect& r = dab.GetRect();
    // Held inside the dab as SampleBilinearFixed holds its points: the quads hand the last
    // texel's coordinates, whose right and lower neighbours lie outside.
    const std::int64_t lx = std::int64_t(r.x0) * 65536, hx = std::int64_t(r.x1) * 65536 - 50;
    const std::int64_t ly = std::int64_t(r.y0) * 65536, hy = std::int64_t(r.y1) * 65536 - 50;
    const std::int64_t x = std::clamp(std::int64_t(texturePoint.x), lx, hx);
    const std::int64_t y = std::clamp(std::int64_t(texturePoint.y), ly, hy);
    const int ix = int(x >> 16), iy = int(y >> 16);
    const std::uint32_t fx = std::uint32_t(x & 0xFFFF), fy = std::uint32_t(y & 0xFFFF);
    const bool right = ix + 1 < r.x1, below = iy + 1 < r.y1;
    const unsigned short* p00 = dab.PixelPointer(ix, iy);
    const unsigned short* p10 = right ? p00 + dab.pixelStep : p00;
    const unsigned short* p01 = below ? p00 + dab.rowStep : p00;
    const unsigned short* p11 = right ? (below ? p00 + dab.diagonalStep : p10) : p01;
    const std::uint32_t w11 = (fx * fy) >> 16, w01 = fy - w11, w10 = fx - w11;
    const std::uint32_t w00 = 65536u - fx - w01;
    const int g = dab.format.ColorIndex(0), a = dab.format.AlphaIndex();
    grey = (p00[g] * w00 + p10[g] * w10 + p01[g] * w01 + p11[g] * w11) >> 16;
    alpha = (p00[a] * w00 + p10[a] * w10 + p01[a] * w01 + p11[a] * w11) >> 16;
}

template <typename T>
PencilOperation<T>::PencilOperation(Image<T>& destination)
    : ColorOperation<T>(destination.format), target(&destination) {}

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

std::vector<DabRecipe> PencilDabRecipesFor(
    int count, float size, double strength, int seed, float grain,
    const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes) {
    std::vector<DabRecipe> recipes;
    if (brushes.empty() || count <= 0)
        return recipes;
    const int side = PaintDabSide(size);
    RandomGenerator generator(seed);
    const double toneRange = double(grain) * 0.75 + 0.25;
    recipes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        DabRecipe r;
        r.kind = DabKind::kPencil;
        r.texture = brushes[std::size_t(i) % brushes.size()];
        r.side = side;
        const double h = generator.NextDoubleInRange(0.75, 1.0);
        r.greyMix = generator.NextDouble(toneRange);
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
    operations.clear();
    BindDabOperations(
        target,
        MakeDabImages(PencilDabRecipesFor(count, size, strength, seed, grain, brushes), cache),
        operations);
    return int(operations.size());
}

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
