// The dabs of a run's mask strokes, made once before the run's tasks start and then only read
// by them: a dab depends only on the image size, the stroke's size, feather and flow and the
// colour, and on a large image one is tens of megabytes that every task would otherwise make
// again for every stroke. What the cache holds is exactly what MaskBrushStroke::CreateDabImage
// gives, so painting with and without it gives the same bytes.
//
// Filled on one thread, then shared read-only: Find may run on any number of threads at once
// while nobody calls Prepare. The cache keeps at most `byteBudget` bytes of dabs; strokes past
// it are left out, and their painters make their own dab as without a cache.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include <QColor>
#include <QImage>

#include "filter/BrushMask.h"

namespace pigmora {

class MaskDabCache {
public:
    static constexpr std::int64_t kDefaultByteBudget = std::int64_t(512) << 20;

    explicit MaskDabCache(std::int64_t byteBudget = kDefaultByteBudget) : budget_(byteBudget) {}

    // Makes the dab of every stroke of the mask on an image of width x height, once per
    // distinct dab. Throws std::bad_alloc.
    void Prepare(const BrushMask& mask, int width, int height, const QColor& colour);
    // The dab of the stroke on that image in that colour, or null when it was not prepared.
    std::shared_ptr<const QImage> Find(const MaskBrushStroke& stroke, int width, int height,
                                       const QColor& colour) const;
    // Dabs from this side on are large enough that the canvas rows they cover outgrow the
    // processor's cache: they are stamped a band of rows at a time, and reading their alpha
    // alone saves most of the memory traffic.
    static constexpr int kLargeDabSide = 128;
    // The alpha of that dab alone (Format_Alpha8), for dabs of kLargeDabSide or more; null
    // for a smaller one or one that was not prepared.
    std::shared_ptr<const QImage> FindAlpha(const MaskBrushStroke& stroke, int width, int height,
                                            const QColor& colour) const;

    std::size_t Count() const { return dabs_.size(); }
    std::int64_t Bytes() const { return bytes_; }

private:
    using Key = std::tuple<int, int, float, float, float, QRgb>;
    static Key KeyOf(const MaskBrushStroke& stroke, int width, int height, const QColor& colour);

    struct Dab {
        std::shared_ptr<const QImage> argb;
        std::shared_ptr<const QImage> alpha;
    };
    std::map<Key, Dab> dabs_;
    std::int64_t budget_;
    std::int64_t bytes_ = 0;
};

}  // namespace pigmora
