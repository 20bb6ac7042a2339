// The colour pencil's brush operation: lays the stroke colour, shaped by a pencil dab, over a
// premultiplied image with 'over'. T = unsigned char (M = 255) or unsigned short (M = 32768) is
// the target's channel type; the dabs are 16-bit in both (grey and alpha, premultiplied, alpha
// last, 0..32768), made by ResampleBrushTexture (DabKind::kPencil).
//
// Apply samples the dab bilinearly at the 16.16 texture point with weights that sum to 65536
// (w11 = fx fy >> 16, w01 = fy - w11, w10 = fx - w11, w00 = 65536 - fx - w01), the point held
// inside the dab as SampleBilinearFixed holds it, so texture points on or past the last texel
// read the border. With grey g and alpha a of the sample (a = 0 leaves the pixel), the paint is
// p_i = (g c_i) >> 15 for the colour's channels and p_a = (a c_a) >> 15, and every channel of the
// target becomes d = p + d - (d p_a) div M.
//
// The dabs of a pass (PencilDabRecipesFor): brush i mod count resampled to s x s, s = ceil(size)
// held to 3..32767, with the coverage scale strength x h and the grey mix t, h = U(0.75, 1) and
// t = U(0, 0.25 + 0.75 grain) drawn in that order per dab from one RandomGenerator seeded with
// the seed, so every tile of a run gets the same twenty dabs. An operation keeps a pointer to its
// target (not owned; it covers every pixel the rasteriser hands it) and is driven by one task.
#pragma once

#include <memory>
#include <vector>

#include "image/Image.h"
#include "strokes/ColorOperation.h"
#include "strokes/DabImageCache.h"

namespace pigmora {

template <typename T>
class PencilOperation final : public ColorOperation<T> {
public:
    explicit PencilOperation(Image<T>& target);
    PencilOperation(const PencilOperation&) = delete;
    PencilOperation& operator=(const PencilOperation&) = delete;

    void SetColor(const Pixel<T>& c) override;
    void Apply(IntPoint texturePoint, IntPoint pixel) override;
    // Apply over a span, with the dab and target formats looked at once and the colour as
    // SetColor left it. A target of more colour channels than a pixel holds takes the pixels
    // one by one.
    void ApplySpan(IntPoint texturePoint, IntPoint step, IntPoint pixel, int count) override;

    Image<T>* target;

private:
    void PrepareColor();

    // The colour's channel for each target colour channel, and its alpha.
    unsigned spanColor_[Pixel<T>::kCapacity];
    unsigned spanAlpha_;
};

// The grey and alpha of the dab at a 16.16 point, as Apply reads them.
void SamplePencilDab(const Image<unsigned short>& dab, IntPoint texturePoint, unsigned& grey,
                     unsigned& alpha);

// The recipes of the count dabs of a pass (none without brushes or for count <= 0).
std::vector<DabRecipe> PencilDabRecipesFor(
    int count, float size, double strength, int seed, float grain,
    const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes);

// Empties operations and appends one operation per recipe of PencilDabRecipesFor, with the
// dabs of cache where it holds them (cache may be null). Returns the number made. Throws
// std::bad_alloc and what the resampler throws.
template <typename T>
int CreatePencilOperations(Image<T>& target,
                           std::vector<std::shared_ptr<PencilOperation<T>>>& operations, int count,
                           float size, double strength, int seed, float grain,
                           const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes,
                           const DabImageCache* cache = nullptr);

extern template class PencilOperation<unsigned char>;
extern template class PencilOperation<unsigned short>;

}  // namespace pigmora
