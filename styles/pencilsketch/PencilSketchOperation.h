// The pencil's brush operation: lays the stroke colour, weakened by a pencil dab, over a grey
// drawing image with premultiplied 'over'. T = unsigned char (M = 255) or unsigned short
// (M = 32768) is the drawing's channel type; the dabs are 16-bit in both (grey and alpha,
// premultiplied, alpha last, 0..32768).
//
// Apply samples the dab bilinearly at the 16.16 texture point; with v = grey / 32768 and
// a = alpha / 32768 (a pixel under v = 0 or a = 0 is left untouched) the premultiplied stroke
// colour c becomes c_k = trunc(c_k v a) for its colours and trunc(c_a a) for its alpha, and
// every channel of the drawing d_k = c_k + d_k - (d_k c_a) div M. The drawing's colour channel i
// takes the colour's channel i (its last one when it has fewer).
//
// The dabs of a pass: brush i mod count resampled to s x s, s = ceil(size), with the coverage
// scale scale x U(0.7, 1) drawn in order from a RandomGenerator seeded with the seed, so every
// tile of a run gets the same twenty strengths. The operation keeps a pointer to its drawing
// (not owned; it covers every pixel the rasteriser hands it) and is driven by one task.
#pragma once

#include <memory>
#include <vector>

#include "image/Image.h"
#include "strokes/ColorOperation.h"
#include "strokes/DabImageCache.h"

namespace pigmora {

template <typename T>
class PencilSketchOperation final : public ColorOperation<T> {
public:
    explicit PencilSketchOperation(Image<T>& destination);
    PencilSketchOperation(const PencilSketchOperation&) = delete;
    PencilSketchOperation& operator=(const PencilSketchOperation&) = delete;

    void Apply(IntPoint texturePoint, IntPoint pixel) override;
    // Apply over a span, its dab, colour and formats looked at once; `sample` is left as it
    // was. A dab or drawing in another format than the pencil's takes the pixels one by one.
    void ApplySpan(IntPoint texturePoint, IntPoint step, IntPoint pixel, int count) override;

    Image<T>* destination;
};

// The recipes of the count dabs CreatePencilSketchOperations makes (none without brushes).
std::vector<DabRecipe> PencilDabRecipes(
    int count, float size, double scale, int seed,
    const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes);

// One operation over destination per dab, in order, replacing what operations held.
template <typename T>
void BindPencilOperations(Image<T>& destination,
                          const std::vector<std::shared_ptr<Image<unsigned short>>>& dabs,
                          std::vector<std::shared_ptr<PencilSketchOperation<T>>>& operations);

// Empties operations and appends count operations with freshly made dabs. Throws
// std::bad_alloc and what the resampler throws.
template <typename T>
void CreatePencilSketchOperations(
    Image<T>& destination, std::vector<std::shared_ptr<PencilSketchOperation<T>>>& operations,
    int count, float size, double scale, int seed,
    const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes);

extern template class PencilSketchOperation<unsigned char>;
extern template class PencilSketchOperation<unsigned short>;

}  // namespace pigmora
