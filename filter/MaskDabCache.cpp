/*
 * Makes stroke dabs ahead of time and hands them out by key. Prepare walks the strokes of a mask,
 * skips those without points, with a known key or over the budget, and stores each remaining dab
 * with an alpha copy when it is large. Both lookups build their key through the same function as
 * Prepare, so a dab is found only for the same size, stroke values and colour.
 */
#include "filter/MaskDabCache.h"

#include <cmath>
#include <new>

namespace pigmora {

MaskDabCache::Key MaskDabCache::KeyOf(const MaskBrushStroke& stroke, int width, int height,
                                      const QColor& colour) {
    // The dab's amplitude is the square of the flow: erasing uses the painting dab.
    return Key(width, height, stroke.size, stroke.feather, std::fabs(stroke.flow), colour.rgba());
}

void MaskDabCache::Prepare(const BrushMask& mask, int width, int height, const QColor& colour) {
    for (const auto& stroke : mask.strokes) {
        if (!stroke || stroke->points.empty())
            continue;
        const Key key = KeyOf(*stroke, width, height, colour);
        if (dabs_.count(key))
            continue;
        // The side follows from the diameter, so the size is known before the dab is made.
        const float d = stroke->Diameter(width, height);
        // With d = 100 and feather 0.5 the soft edge adds 52.5, so the side is ceil(152.5) + 1 =
        // 154.
        const double side =
            std::ceil(d + std::max(1.0f, (0.05f + 0.95f * stroke->feather) * d)) + 1;
        const bool large = side >= kLargeDabSide;
        // Four bytes a pixel for the dab, and a fifth for the alpha copy of a large one.
        const std::int64_t bytes = std::int64_t(side * side * (large ? 5 : 4));
        // Goes on rather than stopping, since a later, smaller dab may still fit.
        if (bytes_ + bytes > budget_)
            continue;
        std::shared_ptr<QImage> dab = stroke->CreateDabImage(Rect(0, 0, width, height), colour);
        if (!dab)
            continue;
        std::shared_ptr<QImage> alpha;
        if (dab->width() >= kLargeDabSide) {
            alpha = std::make_shared<QImage>(dab->convertToFormat(QImage::Format_Alpha8));
            if (alpha->isNull())
                throw std::bad_alloc();
            bytes_ += alpha->sizeInBytes();
        }
        // Counted before the move below, which leaves the pointer empty.
        bytes_ += dab->sizeInBytes();
        dabs_.emplace(key, Dab{std::move(dab), std::move(alpha)});
    }
}

std::shared_ptr<const QImage> MaskDabCache::Find(const MaskBrushStroke& stroke, int width,
                                                 int height, const QColor& colour) const {
    const auto it = dabs_.find(KeyOf(stroke, width, height, colour));
    return it == dabs_.end() ? nullptr : it->second.argb;
}

std::shared_ptr<const QImage> MaskDabCache::FindAlpha(const MaskBrushStroke& stroke, int width,
                                                      int height, const QColor& colour) const {
    const auto it = dabs_.find(KeyOf(stroke, width, height, colour));
    return it == dabs_.end() ? nullptr : it->second.alpha;
}

}  // namespace pigmora
