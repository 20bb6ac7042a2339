// The watercolor brush operation: lays the stroke colour as a wash through a 16-bit dab (grey
// and alpha, premultiplied, alpha last, 0..32768) into a premultiplied target, steered by the
// paper tile under the pixel. T = unsigned char (M = 255) or unsigned short (M = 32768) is the
// target's channel type; the target and the paper tile cover every pixel the rasteriser hands
// Apply, and the operation keeps pointers to both (not owned).
//
// SetColor keeps the stroke colour straight (a premultiplied colour is divided by its alpha:
// (c M + A / 2) / A, held to 0..M; alpha 0 leaves the channels; no alpha means alpha M).
// Apply, with a the dab's coverage (a pixel under a = 0 is untouched), d = grey / 32768 / a
// held to 0..1, m the paper value / M, s the operation's paper strength, f = m + (1 - m)(1 - s):
// each colour channel is pushed apart from the channels' mean mu (truncated) and darkened,
// c' = trunc((c - mu - M / 20)(s f + 1) + mu) held to 0..M; the coverage q = a clamp(1 - s f);
// the colour then premultiplied, c'' = trunc(c' d q alpha / M), alpha'' = trunc(q alpha), and
// laid over the target: t = w + t - (t w_alpha) div M per channel.
//
// The dabs of a pass: brush i mod count resampled to n x n, n = ceil(size) held to 3..32767
// (the 16.16 texture coordinates of a larger dab would overflow), each with three draws of a
// RandomGenerator seeded with the seed, in operation order: its paper strength (base times
// U(0.25, 1)), its opacity (base times U(0.75, 1)) and how much the brush's grey modulates the
// density (U(0, 0.5)). So every tile and every pass of a run gets the same twenty operations.
// An operation is driven by one task at a time.
#pragma once

#include <memory>
#include <vector>

#include "image/Image.h"
#include "imageops/PortableMath.h"
#include "strokes/ColorOperation.h"
#include "strokes/DabImageCache.h"

namespace pigmora {

template <typename T>
class WatercolorOperation final : public ColorOperation<T> {
public:
    WatercolorOperation(Image<T>& target, const SingleChannelImage<T>& paper);
    WatercolorOperation(const WatercolorOperation&) = delete;
    WatercolorOperation& operator=(const WatercolorOperation&) = delete;

    void SetColor(const Pixel<T>& c) override;
    void Apply(IntPoint texturePoint, IntPoint pixel) override;
    // The same bytes as Apply pixel by pixel, with what the run shares worked out once.
    void ApplySpan(IntPoint texturePoint, IntPoint step, IntPoint pixel, int count) override;

    Image<T>* targetImage;
    const SingleChannelImage<T>* paperTile;
    double paperStrength = 0.0;
    // How a span of three colour channels and alpha is painted, at either depth: the same bytes
    // either way (the vector lanes where the processor has them, unless a test asks for the
    // scalar ones).
    VectorLanes lanes = VectorLanes::Avx2;

private:
    // What Apply needs of the stroke colour, worked out once per stroke: every pixel of a
    // stroke shares them, and Apply runs some twenty times per painted pixel.
    void PrepareColor();
    // The paper terms of every 8-bit paper value for the current paper strength.
    void PreparePaperTerms();
    // ApplySpan over a target of kChannels colour channels (0: the target's own count);
    // kInside for a run whose texture points all lie where the sampler neither clamps the
    // point nor repeats the last column or row.
    template <int kChannels, bool kInside>
    void PaintSpan(IntPoint texturePoint, IntPoint step, IntPoint pixel, int count);

    int mean_ = 0;
    int colorAlpha_ = 0;
    double alphaFraction_ = 0.0;              // colorAlpha_ / M
    double spreadBase_[Pixel<T>::kCapacity];  // per target colour channel: c - mean - 5 %
    // For 8-bit paper, per paper value: the spread gain s f + 1 and clamp(1 - s f, 0, 1), made
    // for paperTermsStrength_ (a 16-bit paper has too many values to be worth a table).
    std::vector<double> paperGain_, paperCover_;
    double paperTermsStrength_ = 0.0;
};

// The side of a watercolor dab for a brush size: ceil(size) held to 3..32767.
int WatercolorDabSide(float size);

// What CreateWatercolorOperations draws for count operations: the dab recipes and the paper
// strength of each, in order (none without brushes or for a count of 0 or less).
struct WatercolorPassRecipes {
    std::vector<DabRecipe> dabs;
    std::vector<double> paperStrengths;
};
WatercolorPassRecipes WatercolorOperationRecipes(
    int count, float size, double opacity, double paperStrength, int seed,
    const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes);

// One operation over target and paper per recipe, its dab from the cache where it holds one
// (cache may be null), replacing what operations held.
template <typename T>
void BindWatercolorOperations(Image<T>& target, const SingleChannelImage<T>& paper,
                              const WatercolorPassRecipes& recipes, const DabImageCache* cache,
                              std::vector<std::shared_ptr<WatercolorOperation<T>>>& operations);

// Empties operations and appends count operations with freshly made dabs. Throws
// RenderException without brushes (and count > 0), std::bad_alloc and what the resampler
// throws; operations then holds none.
template <typename T>
void CreateWatercolorOperations(Image<T>& target, const SingleChannelImage<T>& paper,
                                std::vector<std::shared_ptr<WatercolorOperation<T>>>& operations,
                                int count, float size, double opacity, double paperStrength,
                                int seed,
                                const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes);

extern template class WatercolorOperation<unsigned char>;
extern template class WatercolorOperation<unsigned short>;

}  // namespace pigmora
