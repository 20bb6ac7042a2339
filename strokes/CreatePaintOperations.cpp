/*
 * Turns one set of brush parameters into dab recipes, has the recipes made or looked up as images,
 * and binds one operation to each image. The recipe step depends on its arguments alone, so a
 * cache filled from the same arguments holds recipes that compare equal to the ones rebuilt here.
 */
#include "strokes/CreatePaintOperations.h"

#include <cmath>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"

namespace pigmora {

namespace {

constexpr int kMinimumDabSide = 3;
constexpr int kMaximumDabSide = 32767;

inline double ClampUnit(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// trunc(clamp(v, 0, 1) * 32768); NaN gives 0.
inline unsigned short UnitToChannel(double v) {
    // NaN is replaced before the clamp because it fails both comparisons there and would reach the
    // integer cast unchanged. 0.3 gives 9830.4, stored as 9830.
    return (unsigned short)std::trunc(ClampUnit(v == v ? v : 0.0) * 32768.0);
}

}  // namespace

int PaintDabSide(float brushSize) {
    const float side = std::ceil(brushSize);
    // The negated test is also true for NaN. Both limits are tested in float, so an infinite or
    // huge size never reaches the int cast; 12.2 gives 13.
    if (!(side >= float(kMinimumDabSide)))
        return kMinimumDabSide;
    if (side >= float(kMaximumDabSide))
        return kMaximumDabSide;
    return int(side);
}

std::vector<DabRecipe> PaintDabRecipes(
    int count, float brushSize, double coverageScale, double heightBase, int seed,
    float greyMixRange, const std::vector<std::shared_ptr<Image<unsigned char>>>& textures) {
    std::vector<DabRecipe> recipes;
    // Tested before the textures, so a count of zero or less returns an empty list even without
    // textures.
    if (count <= 0)
        return recipes;
    if (textures.empty())
        throw RenderException();
    for (const auto& texture : textures) {
        if (!texture)
            throw RenderException();
    }
    const std::size_t K = textures.size();
    RandomGenerator generator(seed);
    const double half = double(greyMixRange) * 0.5;
    const double c = coverageScale;
    recipes.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        DabRecipe& r = recipes[std::size_t(i)];
        r.texture = textures[std::size_t(i) % K];
        r.side = PaintDabSide(brushSize);
        r.baseHeight = UnitToChannel(1.0 - heightBase);
        // With c = 0.5 and four dabs the factors are 0.4375, 0.625, 0.8125 and 1, stored as 14336,
        // 20480, 26624 and 32768.
        r.heightScale = UnitToChannel(0.5 * c + (1.0 - 0.5 * c) * double(i + 1) / double(count));
        r.coverageScale = c;
        // Exactly one draw per recipe; an extra or skipped draw would shift the grey mix of the
        // recipes after it, and they would no longer match cached dabs.
        r.greyMix = generator.NextDouble(half);
    }
    return recipes;
}

template <typename T>
int CreatePaintOperations(Image<T>& target, Image<unsigned short>& heightMap,
                          std::vector<std::shared_ptr<PaintOperation<T>>>& operations, int count,
                          float brushSize, double coverageScale, double heightBase, int seed,
                          float greyMixRange,
                          const std::vector<std::shared_ptr<Image<unsigned char>>>& textures,
                          const DabImageCache* cache) {
    // Cleared before anything can throw, so a failure in the recipes or the dab images leaves an
    // empty list, not the previous one.
    operations.clear();
    const std::vector<DabRecipe> recipes =
        PaintDabRecipes(count, brushSize, coverageScale, heightBase, seed, greyMixRange, textures);
    BindDabOperations(target, heightMap, MakeDabImages(recipes, cache), operations);
    return int(operations.size());
}

template int CreatePaintOperations<unsigned char>(
    Image<unsigned char>&, Image<unsigned short>&,
    std::vector<std::shared_ptr<PaintOperation<unsigned char>>>&, int, float, double, double, int,
    float, const std::vector<std::shared_ptr<Image<unsigned char>>>&, const DabImageCache*);
template int CreatePaintOperations<unsigned short>(
    Image<unsigned short>&, Image<unsigned short>&,
    std::vector<std::shared_ptr<PaintOperation<unsigned short>>>&, int, float, double, double, int,
    float, const std::vector<std::shared_ptr<Image<unsigned char>>>&, const DabImageCache*);

}  // namespace pigmora
