#include "filter/MaskBrushStroke.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include <QPainter>

#include "filter/MaskCoverage.h"
#include "filter/MaskDabCache.h"
#include "filter/MaskText.h"
#include "image/Progress.h"

namespace pigmora {

namespace {

float ClampOrZero(float v, float lo, float hi) {
    return std::isnan(v) ? 0.0f : std::clamp(v, lo, hi);
}

// The target's image size the way the painter sees it: single precision, truncated.
int TargetExtent(double v) {
    return TruncateToPixel(double(float(v)));
}

QPoint FirstDabPosition(const MaskPaintTarget& target, const QPointF& p) {
    const double width = double(TargetExtent(target.imageSize.width()));
    const double height = double(TargetExtent(target.imageSize.height()));
    return QPoint(TruncateToPixel(p.x() * width), TruncateToPixel(p.y() * height));
}

// Dabs further from the painted area than the image's diagonal cannot touch it (no dab is
// that wide); leaving them out bounds the work for far-off points.
QRectF ReachOfTarget(const MaskPaintTarget& target) {
    const double width = double(TargetExtent(target.imageSize.width()));
    const double height = double(TargetExtent(target.imageSize.height()));
    const double reach = std::hypot(width, height) + 2.0;
    return target.area.translated(-target.offset).adjusted(-reach, -reach, reach, reach);
}

// Stamps the dab centred on each position (pixels of the run's image) into the target's
// image, source-over for painting and destination-out for erasing. With `coverage`, dabs that
// would change no pixel are left out and the coverage stamps the others where it can, large
// ones from `alpha` (the dab's alpha alone) when given.
void StampDabs(const MaskPaintTarget& target, const QImage& dab, bool erase,
               const std::vector<QPoint>& positions, AbortTester* abortTester,
               MaskCoverage* coverage = nullptr, const QImage* alpha = nullptr) {
    if (positions.empty() || !target.image || target.image->isNull() || dab.isNull())
        return;
    // Begun at the first dab that lands: a tile far from the stroke, or one it only passes
    // over where all is painted, costs no painter.
    std::optional<QPainter> painter;
    const int side = dab.width();
    const int half = side / 2;
    const double shiftX = target.offset.x() - target.area.x();
    const double shiftY = target.offset.y() - target.area.y();
    const double imageWidth = target.image->width();
    const double imageHeight = target.image->height();
    // Large dabs are stamped together in one pass over the canvas rows (MaskCoverage::
    // StampAll): asking whether each changes nothing would read as much as stamping it.
    std::vector<QPoint> together;
    const bool batch = coverage && side >= MaskDabCache::kLargeDabSide && coverage->CanStamp(dab) &&
                       shiftX == std::floor(shiftX) && shiftY == std::floor(shiftY);
    for (const QPoint& p : positions) {
        if (abortTester)
            abortTester->ThrowIfAborted();
        const double x = double(p.x()) - half + shiftX;
        const double y = double(p.y()) - half + shiftY;
        // A dab wholly outside the image changes no pixel; skipping it also keeps far-off
        // coordinates away from the painter's fixed-point arithmetic.
        if (x >= imageWidth || y >= imageHeight || x + side <= 0.0 || y + side <= 0.0)
            continue;
        if (coverage) {
            const QPoint corner{int(x), int(y)};
            if (batch) {
                together.push_back(corner);
                continue;
            }
            if (coverage->LeavesUnchanged(dab, corner, erase))
                continue;
            coverage->Stamped(QRect(corner, dab.size()));
            if (double(corner.x()) == x && double(corner.y()) == y &&
                coverage->Stamp(dab, corner, erase))
                continue;
        }
        if (!painter) {
            painter.emplace(target.image);
            painter->setPen(Qt::NoPen);
            painter->resetTransform();
            painter->setCompositionMode(erase ? QPainter::CompositionMode_DestinationOut
                                              : QPainter::CompositionMode_SourceOver);
        }
        painter->drawImage(QPointF(x, y), dab);
    }
    if (!together.empty())
        coverage->StampAll(dab, alpha, together, erase);
}

// A number as the mask text carries it: what any reader of the text gets back.
float AsInText(float v) {
    return ReadFloatToken(MaskNumberText(double(v)));
}

QPointF NormalisedPoint(const QPointF& pos, const Rect& imageRect) {
    const float w = float(imageRect.x1 - imageRect.x0);
    const float h = float(imageRect.y1 - imageRect.y0);
    return QPointF(double(AsInText(float(pos.x()) / w)), double(AsInText(float(pos.y()) / h)));
}

}  // namespace

MaskBrushStroke::MaskBrushStroke(float size, float feather, float flow)
    : size(ClampOrZero(size, 0.0f, 1.0f)),
      feather(ClampOrZero(feather, 0.0f, 1.0f)),
      flow(ClampOrZero(flow, -1.0f, 1.0f)) {}

float MaskBrushStroke::Diameter(int width, int height) const {
    const float w = float(width);
    const float h = float(height);
    const float d = 0.3f * std::sqrt(w * w + h * h) * (size * std::sqrt(size));
    return std::max(5.0f, d);
}

int MaskBrushStroke::ComputeSpacing(int width, int height) const {
    // Double precision on purpose: the single-precision factor would round some spacings up.
    const double factor = 0.25 - 0.2 * double(std::fabs(flow));
    return int(std::ceil(double(Diameter(width, height)) * factor));
}

std::shared_ptr<QImage> MaskBrushStroke::CreateDabImage(const Rect& rect,
                                                        const QColor& color) const {
    const int width = rect.Width();
    const int height = rect.Height();
    if (width <= 0 || height <= 0)
        return nullptr;

    const float d = Diameter(width, height);
    const float c = std::ceil(d + std::max(1.0f, (0.05f + 0.95f * feather) * d));
    int n = int(c);
    if (n % 2 == 0)
        ++n;
    const int radius = n / 2;
    const float core = d / float(n) - feather;
    // One pixel right of and below the middle: the dab is stamped at (x - n / 2, y - n / 2),
    // so its peak lands one pixel beyond the stroke point. Kept: a saved mask must paint the
    // same pixels wherever it is rendered.
    const int centre = n / 2 + 1;
    const float amplitude = (0.6f * flow) * (0.6f * flow);
    const float red = float(color.red());
    const float green = float(color.green());
    const float blue = float(color.blue());

    auto dab = std::make_shared<QImage>(n, n, QImage::Format_ARGB32_Premultiplied);
    if (dab->isNull())
        throw std::bad_alloc();
    for (int i = 0; i < n; ++i) {
        QRgb* row = reinterpret_cast<QRgb*>(dab->scanLine(i));
        const float fy = float(i - centre);
        for (int j = 0; j < n; ++j) {
            const float fx = float(j - centre);
            const float u = std::clamp(std::sqrt(fx * fx + fy * fy) / float(radius), 0.0f, 1.0f);
            float weight = 0.0f;
            if (!(u < core)) {
                const float a = (u - core) / (1.0f - core);
                weight = a * a * (3.0f - 2.0f * a);
            }
            const float coverage = (1.0f - weight) * amplitude;
            row[j] = qRgba(int(red * coverage), int(green * coverage), int(blue * coverage),
                           int(255.0f * coverage));
        }
    }
    return dab;
}

std::vector<QPoint> MaskBrushStroke::DabPositions(const MaskPaintTarget& target, int dabSpacing,
                                                  AbortTester* abortTester) const {
    std::vector<QPoint> positions;
    if (points.empty())
        return positions;
    positions.push_back(FirstDabPosition(target, points.front()));
    const QRectF keep = ReachOfTarget(target);
    // Every segment, the last included, so a stroke repaints to exactly the dabs that were
    // stamped while it was drawn.
    for (std::size_t i = 1; i < points.size(); ++i) {
        AppendSegmentPoints(positions, points[i - 1], points[i], target, dabSpacing, abortTester,
                            &keep);
    }
    return positions;
}

void MaskBrushStroke::Paint(const MaskPaintTarget& target, const QColor& color,
                            AbortTester* abortTester, const MaskDabCache* dabs) {
    const int width = TargetExtent(target.imageSize.width());
    const int height = TargetExtent(target.imageSize.height());
    spacing = ComputeSpacing(width, height);
    if (points.empty() || !target.image || target.image->isNull())
        return;

    const std::vector<QPoint> positions = DabPositions(target, spacing, abortTester);
    std::shared_ptr<const QImage> dab = dabs ? dabs->Find(*this, width, height, color) : nullptr;
    const std::shared_ptr<const QImage> alpha =
        dab ? dabs->FindAlpha(*this, width, height, color) : nullptr;
    if (!dab)
        dab = CreateDabImage(Rect(0, 0, width, height), color);
    if (!dab)
        return;
    // Mask dabs peak at alpha 255 x (0.6 x flow)^2, which a full white pixel does not notice.
    const bool white = color == QColor(Qt::white) && std::fabs(flow) <= 1.0f;
    StampDabs(target, *dab, flow < 0.0f, positions, abortTester, white ? target.coverage : nullptr,
              alpha.get());
}

void MaskBrushStroke::Start(const QPointF& pos, const MaskPaintTarget& target, const QImage* dab,
                            const Rect& imageRect) {
    if (imageRect.IsEmpty())
        return;
    // A drawn stroke holds what its text will say, so that the render and every later
    // repaint stamp the dabs that were stamped while drawing.
    size = AsInText(size);
    feather = AsInText(feather);
    flow = AsInText(flow);
    points.clear();
    points.push_back(NormalisedPoint(pos, imageRect));
    spacing = ComputeSpacing(TargetExtent(target.imageSize.width()),
                             TargetExtent(target.imageSize.height()));
    if (dab)
        StampDabs(target, *dab, flow < 0.0f, {FirstDabPosition(target, points.back())}, nullptr);
}

void MaskBrushStroke::Extend(const QPointF& pos, const MaskPaintTarget& target, const QImage* dab,
                             const Rect& imageRect) {
    if (imageRect.IsEmpty() || points.empty())
        return;
    const QPointF last = points.back();
    const float w = float(imageRect.x1 - imageRect.x0);
    const float h = float(imageRect.y1 - imageRect.y0);
    const float dx = float(pos.x()) - w * float(last.x());
    const float dy = float(pos.y()) - h * float(last.y());
    // Measured in image pixels from the last recorded point, so slow moves still add up.
    if (TruncateToPixel(double(std::fabs(dx) + std::fabs(dy))) < spacing)
        return;
    points.push_back(NormalisedPoint(pos, imageRect));
    if (!dab)
        return;
    std::vector<QPoint> positions;
    const QRectF keep = ReachOfTarget(target);
    AppendSegmentPoints(positions, last, points.back(), target, spacing, nullptr, &keep);
    StampDabs(target, *dab, flow < 0.0f, positions, nullptr);
}

}  // namespace pigmora
