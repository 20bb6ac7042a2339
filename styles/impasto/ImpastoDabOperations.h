// The brush operation sets of the impasto tile render: N operations drawing into one target
// image and one 16-bit height map (grey and alpha), each with a dab of its own made from the
// brush images round-robin (operation i uses brushImages[i mod K]). T = unsigned char or
// unsigned short, the target's channel type.
//
// Dabs are grey with two colour channels (value, height) and alpha last, premultiplied, on
// 0..32768, h x h with h = ceil(size) held to 3..32767 (PaintDabSide). Operation i's height
// scale is t = trunc(m 32768) with m = clamp(c + (d - c) clamp((i + 1) / N, 0, 1), 0, 1), so
// the set holds N thicknesses rising to d. One RandomGenerator(seed) gives one draw per
// operation in list order:
// - CreateImpastoDabOperations: ImpastoOperation<T>, coverage scale e (0.75 + 0.25 r) with
//   r = U(0.5, 1), grey mix f;
// - CreateImpastoPaintOperations: PaintOperation<T>, coverage scale e, grey mix w / 2 with
//   w = U(0, 0.3);
// both through MakeBrushDabImage with base height 0, so a list depends only on its arguments.
// The Recipes functions name those dabs without making them; the builders take the dabs a
// cache holds (when given one) and make the rest.
//
// The list is emptied first and then holds the operations built, in order; the result is N
// (0 for N <= 0). No brush images, or a null one, throws RenderException before anything is
// built; a failed allocation throws std::bad_alloc. The operations point at target and
// heightTarget, which must outlive them. No shared state: each tile task builds its own sets
// over shared, read-only brush images and dabs.
#pragma once

#include <memory>
#include <vector>

#include "image/Image.h"
#include "strokes/DabImageCache.h"
#include "strokes/PaintOperation.h"
#include "styles/impasto/ImpastoOperation.h"

namespace pigmora {

using BrushImageList = std::vector<std::shared_ptr<Image<unsigned char>>>;

template <typename T>
int CreateImpastoDabOperations(Image<T>& target, Image<unsigned short>& heightTarget,
                               std::vector<std::shared_ptr<ImpastoOperation<T>>>& operations,
                               int count, float size, double c, double d, double e, double f,
                               int seed, const BrushImageList& brushImages,
                               const DabImageCache* cache = nullptr);

template <typename T>
int CreateImpastoPaintOperations(Image<T>& target, Image<unsigned short>& heightTarget,
                                 std::vector<std::shared_ptr<PaintOperation<T>>>& operations,
                                 int count, float size, double c, double d, double e, int seed,
                                 const BrushImageList& brushImages,
                                 const DabImageCache* cache = nullptr);

std::vector<DabRecipe> ImpastoDabRecipes(int count, float size, double c, double d, double e,
                                         double f, int seed, const BrushImageList& brushImages);
std::vector<DabRecipe> ImpastoPaintRecipes(int count, float size, double c, double d, double e,
                                           int seed, const BrushImageList& brushImages);

// The height scale of operation i of count: trunc(m 32768) as above (NaN gives 0).
unsigned short ImpastoHeightScale(int i, int count, double c, double d);

}  // namespace pigmora
