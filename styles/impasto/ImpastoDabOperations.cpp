/*
 * Builds the dab operations for impasto strokes in two variants that differ in how each dab's
 * coverage and grey mix are chosen. The recipe functions share one loop, which checks the brush
 * images, seeds a generator and lets a callback fill in the numbers. The Create functions turn
 * those recipes into dab images, through the cache they are given, and bind them to the paint and
 * height targets. For a given seed, the recipes depend on the order of the random draws.
 */
#include "styles/impasto/ImpastoDabOperations.h"

#include <cmath>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "strokes/CreatePaintOperations.h"

namespace pigmora {

namespace {

// NaN fails both comparisons and is returned unchanged, so callers have to deal with it.
inline double ClampUnit(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// The checks and the recipe loop both sets share: recipe i takes brush image i mod K and its
// numbers from numbers(recipe, i, generator).
template <typename Numbers>
std::vector<DabRecipe> Recipes(int count, float size, int seed, const BrushImageList& brushImages,
                               Numbers&& numbers) {
    std::vector<DabRecipe> recipes;
    // Comes before the brush checks, so a request for no dabs succeeds even with an empty brush
    // list.
    if (count <= 0)
        return recipes;
    if (brushImages.empty())
        throw RenderException();
    // Checks the whole list up front, so a null image throws even when count is too small to reach
    // it.
    for (const auto& image : brushImages) {
        if (!image)
            throw RenderException();
    }
    // One generator serves all recipes in index order, and each callback draws once. An extra draw
    // would shift the numbers of every later recipe.
    RandomGenerator generator(seed);
    recipes.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        DabRecipe& r = recipes[std::size_t(i)];
        // With 3 images, recipe 4 takes image 1.
        r.texture = brushImages[std::size_t(i) % brushImages.size()];
        r.side = PaintDabSide(size);
        numbers(r, i, generator);
    }
    return recipes;
}

}  // namespace

// Moves from c towards d over the set, reaching d at the last dab but already one step past c at
// the first. With count 4, c = 0.2 and d = 0.6, dab 0 gets 0.3 and so 9830, and dab 3 gets 0.6 and
// so 19660.
unsigned short ImpastoHeightScale(int i, int count, double c, double d) {
    const double m = ClampUnit(c + (d - c) * ClampUnit(double(i + 1) / double(count)));
    // The self-comparison is false only for NaN, whose conversion to an integer would be
    // undefined. The largest result, 32768, fits an unsigned short.
    return m == m ? (unsigned short)std::trunc(m * 32768.0) : 0;
}

std::vector<DabRecipe> ImpastoDabRecipes(int count, float size, double c, double d, double e,
                                         double f, int seed, const BrushImageList& brushImages) {
    return Recipes(count, size, seed, brushImages,
                   [&](DabRecipe& r, int i, RandomGenerator& generator) {
                       const double u = generator.NextDoubleInRange(0.5, 1.0);
                       r.heightScale = ImpastoHeightScale(i, count, c, d);
                       // With u from 0.5 to 1 the coverage lies between 0.875 * e and e: e = 0.8
                       // and u = 0.5 give 0.6 + 0.2 * 0.5 = 0.7.
                       r.coverageScale = 0.75 * e + (e - 0.75 * e) * u;
                       r.greyMix = f;
                   });
}

std::vector<DabRecipe> ImpastoPaintRecipes(int count, float size, double c, double d, double e,
                                           int seed, const BrushImageList& brushImages) {
    return Recipes(count, size, seed, brushImages,
                   [&](DabRecipe& r, int i, RandomGenerator& generator) {
                       // Here the random draw varies the grey mix, from 0 to 0.15, while the
                       // coverage stays at e.
                       const double w = generator.NextDoubleInRange(0.0, 0.3);
                       r.heightScale = ImpastoHeightScale(i, count, c, d);
                       r.coverageScale = e;
                       r.greyMix = w * 0.5;
                   });
}

template <typename T>
int CreateImpastoDabOperations(Image<T>& target, Image<unsigned short>& heightTarget,
                               std::vector<std::shared_ptr<ImpastoOperation<T>>>& operations,
                               int count, float size, double c, double d, double e, double f,
                               int seed, const BrushImageList& brushImages,
                               const DabImageCache* cache) {
    // Cleared before the recipes are made, so if those throw the caller is left with an empty
    // list, not the previous operations.
    operations.clear();
    BindDabOperations(
        target, heightTarget,
        MakeDabImages(ImpastoDabRecipes(count, size, c, d, e, f, seed, brushImages), cache),
        operations);
    return int(operations.size());
}

template <typename T>
int CreateImpastoPaintOperations(Image<T>& target, Image<unsigned short>& heightTarget,
                                 std::vector<std::shared_ptr<PaintOperation<T>>>& operations,
                                 int count, float size, double c, double d, double e, int seed,
                                 const BrushImageList& brushImages, const DabImageCache* cache) {
    operations.clear();
    BindDabOperations(
        target, heightTarget,
        MakeDabImages(ImpastoPaintRecipes(count, size, c, d, e, seed, brushImages), cache),
        operations);
    return int(operations.size());
}

// The templates are defined in this source, so the two pixel types have to be instantiated here
// for callers elsewhere to link.
template int CreateImpastoDabOperations<unsigned char>(
    Image<unsigned char>&, Image<unsigned short>&,
    std::vector<std::shared_ptr<ImpastoOperation<unsigned char>>>&, int, float, double, double,
    double, double, int, const BrushImageList&, const DabImageCache*);
template int CreateImpastoDabOperations<unsigned short>(
    Image<unsigned short>&, Image<unsigned short>&,
    std::vector<std::shared_ptr<ImpastoOperation<unsigned short>>>&, int, float, double, double,
    double, double, int, const BrushImageList&, const DabImageCache*);
template int CreateImpastoPaintOperations<unsigned char>(
    Image<unsigned char>&, Image<unsigned short>&,
    std::vector<std::shared_ptr<PaintOperation<unsigned char>>>&, int, float, double, double,
    double, int, const BrushImageList&, const DabImageCache*);
template int CreateImpastoPaintOperations<unsigned short>(
    Image<unsigned short>&, Image<unsigned short>&,
    std::vector<std::shared_ptr<PaintOperation<unsigned short>>>&, int, float, double, double,
    double, int, const BrushImageList&, const DabImageCache*);

}  // namespace pigmora
