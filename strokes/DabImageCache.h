// Brush dabs made once per run and shared. A dab image is a function of its kind, its brush
// texture, its side and the numbers its builder takes, and nothing else, so the setup of a run
// can make every dab its tiles will draw with; each cell and band then points its operations at
// those images instead of resampling the same brushes again.
//
// DabRecipe names one dab. Textures are compared by identity; an entry keeps its texture alive,
// so no other image can come to stand at that address while the entry is held. Numbers are
// compared exactly: the same arguments give the same recipe, and a recipe that matches nothing
// held (NaN included) is simply made again, so a missed or stale cache costs time, never bytes.
//
// A cache is filled by one thread (a setup task) and afterwards only read: Find and
// MakeDabImages may then run on any number of threads at once.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "image/Image.h"

namespace pigmora {

// Paint dabs (MakeBrushDabImage: grey, two colour channels and alpha), pencil dabs
// (ResampleBrushTexture: grey and alpha, from the coverage scale and grey mix alone) or ink
// dabs (ResampleInkDab: one coverage channel without alpha, from the texture and side alone).
// Watercolor dabs are resampled as the pencil's are, and kept apart from them by their kind.
enum class DabKind {
    kPaint,
    kPencil,
    kWatercolor,
    kInk,
};

struct DabRecipe {
    DabKind kind = DabKind::kPaint;
    std::shared_ptr<Image<unsigned char>> texture;
    int side = 3;  // the dab is side x side
    unsigned short baseHeight = 0;
    unsigned short heightScale = 0;
    double coverageScale = 0.0;
    double greyMix = 0.0;

    bool SameDab(const DabRecipe& other) const;
};

// A new 16-bit dab of the recipe, premultiplied, alpha last: a paint dab through
// MakeBrushDabImage, a pencil dab through ResampleBrushTexture, an ink dab (no alpha) through
// ResampleInkDab. Throws RenderException for a
// recipe without texture, std::bad_alloc, and what the resampler throws.
std::shared_ptr<Image<unsigned short>> MakeDabImage(const DabRecipe& recipe);

class DabImageCache {
public:
    // The held dab of the recipe, or null.
    std::shared_ptr<Image<unsigned short>> Find(const DabRecipe& recipe) const;
    // Makes and holds the dabs of the recipes not held yet, side by side (ParallelFor). What
    // was held before stays; on an exception nothing new is held.
    void Hold(const std::vector<DabRecipe>& recipes);
    void Clear() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }

private:
    std::vector<std::pair<DabRecipe, std::shared_ptr<Image<unsigned short>>>> entries_;
};

// One dab per recipe, in order: the cache's where it holds one (cache may be null), the others
// made now, side by side when there are several.
std::vector<std::shared_ptr<Image<unsigned short>>> MakeDabImages(
    const std::vector<DabRecipe>& recipes, const DabImageCache* cache);

// One operation of type Operation per dab, in order, each made by make() and given its dab,
// replacing what `operations` held.
template <typename Operation, typename Make>
void BindDabOperationsWith(const std::vector<std::shared_ptr<Image<unsigned short>>>& dabs,
                           std::vector<std::shared_ptr<Operation>>& operations, Make make) {
    operations.clear();
    operations.reserve(dabs.size());
    for (const auto& dab : dabs) {
        std::shared_ptr<Operation> operation = make();
        operation->SetDabImage(dab);
        operations.push_back(std::move(operation));
    }
}

// The same for a brush operation constructed over target and heightMap.
template <typename Operation, typename T>
void BindDabOperations(Image<T>& target, Image<unsigned short>& heightMap,
                       const std::vector<std::shared_ptr<Image<unsigned short>>>& dabs,
                       std::vector<std::shared_ptr<Operation>>& operations) {
    BindDabOperationsWith(dabs, operations,
                          [&] { return std::make_shared<Operation>(target, heightMap); });
}

// The same for an operation constructed over its target alone.
template <typename Operation, typename T>
void BindDabOperations(Image<T>& target,
                       const std::vector<std::shared_ptr<Image<unsigned short>>>& dabs,
                       std::vector<std::shared_ptr<Operation>>& operations) {
    BindDabOperationsWith(dabs, operations, [&] { return std::make_shared<Operation>(target); });
}

}  // namespace pigmora
