// The paint operations of the oil paint, pastel, pointillism and impasto tile renders: N
// PaintOperation<T> objects (T = unsigned char or unsigned short, the target's channel type)
// drawing into one target image and one 16-bit height map, each with a paint dab of its own
// made from the brush textures round-robin (operation i uses textures[i mod K]).
//
// Dabs are h x h with h = ceil(brushSize), at least 3 (a smaller dab would leave the quad fills
// no texel inside its border ring) and at most 32767 (the rasterisers' texture range). With
// c the coverage scale, operation i's height scale is trunc(clamp(0.5c + (1 - 0.5c)(i + 1) / N,
// 0, 1) * 32768), rising to 32768 for the last; the base height trunc(clamp(1 - heightBase,
// 0, 1) * 32768) is common; the grey mix is one RandomGenerator(seed).NextDouble(greyMixRange
// / 2) per operation in list order, so the list depends only on its arguments.
//
// PaintDabRecipes gives the N dabs of such a list without making them; CreatePaintOperations
// makes them (taking those a cache holds, when given one; DabImageCache.h) and binds one
// operation to each. The list is cleared first and holds the operations built, in order; the
// result is N (0 for N <= 0). An empty texture list or a null texture throws RenderException
// before anything is built; a failed allocation throws std::bad_alloc. The operations point at
// target and heightMap, which must outlive them. No shared state: tile tasks each build their
// own list over shared, read-only textures and dabs.
#pragma once

#include <memory>
#include <vector>

#include "image/Image.h"
#include "strokes/DabImageCache.h"
#include "strokes/PaintOperation.h"

namespace pigmora {

template <typename T>
int CreatePaintOperations(Image<T>& target, Image<unsigned short>& heightMap,
                          std::vector<std::shared_ptr<PaintOperation<T>>>& operations, int count,
                          float brushSize, double coverageScale, double heightBase, int seed,
                          float greyMixRange,
                          const std::vector<std::shared_ptr<Image<unsigned char>>>& textures,
                          const DabImageCache* cache = nullptr);

std::vector<DabRecipe> PaintDabRecipes(
    int count, float brushSize, double coverageScale, double heightBase, int seed,
    float greyMixRange, const std::vector<std::shared_ptr<Image<unsigned char>>>& textures);

// The side of the dabs for a brush size: ceil(brushSize) held to 3..32767 (NaN gives 3).
int PaintDabSide(float brushSize);

}  // namespace pigmora
