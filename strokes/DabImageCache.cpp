/*
 * Builds dab images from recipes and keeps them in a list that is searched from the front for an
 * equal recipe. Hold reduces its input to recipes that are new and distinct, has MakeDabImages
 * build them and then appends them; drawing code calls MakeDabImages with the cache to reuse those
 * images and build the rest.
 */
#include "strokes/DabImageCache.h"

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "strokes/BrushDabImage.h"
#include "strokes/InkDab.h"

namespace pigmora {

bool DabRecipe::SameDab(const DabRecipe& other) const {
    // Fields that a kind does not use are compared too, so two ink recipes that differ only in
    // greyMix count as different dabs.
    return kind == other.kind && texture == other.texture && side == other.side &&
           baseHeight == other.baseHeight && heightScale == other.heightScale &&
           coverageScale == other.coverageScale && greyMix == other.greyMix;
}

std::shared_ptr<Image<unsigned short>> MakeDabImage(const DabRecipe& recipe) {
    if (!recipe.texture)
        throw RenderException();
    if (recipe.kind == DabKind::kInk) {
        auto dab = std::make_shared<Image<unsigned short>>(PixelFormat(kColorSpaceGray, 1, false),
                                                           Rect(0, 0, recipe.side, recipe.side));
        ResampleInkDab(*recipe.texture, *dab);
        return dab;
    }
    const bool resampled = recipe.kind == DabKind::kPencil || recipe.kind == DabKind::kWatercolor;
    auto dab = std::make_shared<Image<unsigned short>>(
        PixelFormat(kColorSpaceGray, resampled ? 1 : 2, true, 0, 1),
        Rect(0, 0, recipe.side, recipe.side));
    if (resampled)
        ResampleBrushTexture(*recipe.texture, *dab, recipe.coverageScale, recipe.greyMix);
    else
        MakeBrushDabImage(*recipe.texture, *dab, recipe.baseHeight, recipe.heightScale,
                          recipe.coverageScale, recipe.greyMix);
    return dab;
}

std::shared_ptr<Image<unsigned short>> DabImageCache::Find(const DabRecipe& recipe) const {
    for (const auto& entry : entries_)
        if (entry.first.SameDab(recipe))
            return entry.second;
    return nullptr;
}

void DabImageCache::Hold(const std::vector<DabRecipe>& recipes) {
    std::vector<DabRecipe> missing;
    for (const DabRecipe& r : recipes) {
        bool seen = Find(r) != nullptr;
        // Find sees only what was held before this call, so repeats within the list are caught
        // here: three equal new recipes give one image.
        for (std::size_t k = 0; !seen && k < missing.size(); ++k)
            seen = missing[k].SameDab(r);
        if (!seen)
            missing.push_back(r);
    }
    // The images are made and the space is reserved before entries_ gains anything, so a throw in
    // either step leaves the held dabs as they were.
    const auto made = MakeDabImages(missing, nullptr);
    entries_.reserve(entries_.size() + missing.size());
    for (std::size_t k = 0; k < missing.size(); ++k)
        entries_.emplace_back(std::move(missing[k]), made[k]);
}

std::vector<std::shared_ptr<Image<unsigned short>>> MakeDabImages(
    const std::vector<DabRecipe>& recipes, const DabImageCache* cache) {
    std::vector<std::shared_ptr<Image<unsigned short>>> dabs(recipes.size());
    std::vector<int> missing;
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        if (cache)
            dabs[i] = cache->Find(recipes[i]);
        // Equal recipes that the cache does not hold are not merged here; each gets an image of
        // its own.
        if (!dabs[i])
            missing.push_back(int(i));
    }
    // Only what is missing is worth handing to other threads.
    if (missing.size() == 1)
        dabs[std::size_t(missing[0])] = MakeDabImage(recipes[std::size_t(missing[0])]);
    else if (!missing.empty())
        ParallelFor(int(missing.size()), [&](int k) {
            // Each index occurs once in `missing` and `dabs` is not resized, so the tasks write to
            // separate slots without a lock, and the order does not depend on which finishes
            // first.
            const std::size_t i = std::size_t(missing[std::size_t(k)]);
            dabs[i] = MakeDabImage(recipes[i]);
        });
    return dabs;
}

}  // namespace pigmora
