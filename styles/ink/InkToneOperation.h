// Pen and ink's brush operation and what surrounds it: the dab sets a drawing pass draws with,
// and the last pass over a finished ink image, which bends its coverage by the tone of the
// photograph.
//
// The ink image is grey with alpha last, premultiplied, black and transparent at the start;
// T = unsigned char (M = 255) or unsigned short (M = 32768) is its channel type. The dabs are
// one-channel 16-bit coverages (0..32768) in both, made by ResampleInkDab (strokes/InkDab.h).
//
// Apply samples its dab at the 16.16 texture point (clamped into the dab) for a coverage a
// (8-bit: (c * 255 + 0x4000) >> 15, 16-bit: c) and lays black of that coverage over the pixel
// with premultiplied 'over': every channel d = s + d - d * a div M, with s = a for the alpha
// and 0 for the colour. A coverage of 0 leaves the pixel. The operation keeps a pointer to its
// target (not owned, covering every pixel the rasteriser hands it) and is driven by one task.
#pragma once

#include <memory>
#include <vector>

#include "image/Image.h"
#include "image/Progress.h"
#include "strokes/DabImageCache.h"
#include "strokes/InkOperation.h"

namespace pigmora {

template <typename T>
class InkToneOperation final : public InkOperation<T> {
public:
    explicit InkToneOperation(Image<T>& target);
    InkToneOperation(const InkToneOperation&) = delete;
    InkToneOperation& operator=(const InkToneOperation&) = delete;

    void Apply(IntPoint texturePoint, IntPoint pixel) override;
    // Apply over a span, the dab's geometry and the target's format looked at once.
    void ApplySpan(IntPoint texturePoint, IntPoint step, IntPoint pixel, int count) override;

    Image<T>* targetImage;

private:
    int alphaIndex_;
    int channels_;
};

template <typename T>
using InkOperationList = std::vector<std::shared_ptr<InkOperation<T>>>;

// The recipes of a set of count dabs at this stroke size: texture i mod n for dab i, no random
// numbers. None without textures.
std::vector<DabRecipe> InkDabRecipes(
    int count, float size, const std::vector<std::shared_ptr<Image<unsigned char>>>& textures);

// One operation over target per dab, in order, replacing what operations held.
template <typename T>
void BindInkOperations(Image<T>& target,
                       const std::vector<std::shared_ptr<Image<unsigned short>>>& dabs,
                       InkOperationList<T>& operations);

// Empties operations and appends count operations over target, with the dabs of the recipes
// taken from cache where it holds them (cache may be null) and made now otherwise. Throws
// std::bad_alloc and RenderException (a missing texture).
template <typename T>
void CreateInkToneOperations(Image<T>& target, InkOperationList<T>& operations, int count,
                             float size,
                             const std::vector<std::shared_ptr<Image<unsigned char>>>& textures,
                             const DabImageCache* cache = nullptr);

// Rewrites the ink image in place, row by row over its whole rect (abort test at each row's
// start, progress per row): its colour made straight, its alpha a bent twice through the
// overlay curve of b = M - tone (the tone, 0..32768, read at the pixel mirrored into the tone's
// rect), mixed with a by weight, then scaled by the source's alpha at the pixel clamped into the
// source's rect. The ink image is flagged straight.
template <typename T>
void ModulateInkAlphaByTone(Image<T>& ink, const SingleChannelImage<unsigned short>& tone,
                            const Image<T>& source, AbortTester* abort,
                            ProgressUpdateSink* progress, double weight);

extern template class InkToneOperation<unsigned char>;
extern template class InkToneOperation<unsigned short>;

}  // namespace pigmora
