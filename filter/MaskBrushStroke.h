// One painted stroke of a layer mask: brush size and feather (0..1), flow (-1..1; below 0 the
// stroke erases) and its path in painting order, each point a fraction of the image width and
// height (0..1 inside the image), so a stroke does not depend on the resolution it is drawn at.
//
// On an image of W x H pixels the dab diameter is D = max(5, 0.3 * sqrt(W^2 + H^2) * size^1.5)
// and the dabs lie `spacing` = ceil(D * (0.25 - 0.2 * |flow|)) pixels apart, in single
// precision except the spacing. Paint stores the spacing it used, so one stroke must not be
// painted by two threads at once; nothing here takes a lock.
#pragma once

#include <memory>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>

#include "filter/MaskPaintTarget.h"
#include "image/Rect.h"

namespace pigmora {

class AbortTester;
class MaskDabCache;

class MaskBrushStroke {
public:
    // Clamps size and feather to 0..1 and flow to -1..1; a NaN reads as 0.
    MaskBrushStroke(float size, float feather, float flow);

    float size = 0.0f;
    float feather = 0.0f;
    float flow = 0.0f;
    std::vector<QPointF> points;
    // Pixels between dabs, as last computed by Paint; not part of the mask text.
    int spacing = 0;

    // D on an image of width x height pixels.
    float Diameter(int width, int height) const;
    int ComputeSpacing(int width, int height) const;

    // The premultiplied ARGB dab for an image the size of rect (only its width and height
    // count): an odd square of side N with a hard core that fades smoothly to nothing at its
    // rim, its alpha (0.6 * flow)^2 at most; the colour is premultiplied by the coverage.
    // Null when the rect has no area. Throws std::bad_alloc when the image cannot be made.
    std::shared_ptr<QImage> CreateDabImage(const Rect& rect, const QColor& color) const;

    // The dab centres in pixels of the run's image, in painting order: the first point, the
    // dabs of every segment but the last, then the last point. Asks the tester once per
    // segment.
    std::vector<QPoint> DabPositions(const MaskPaintTarget& target, int dabSpacing,
                                     AbortTester* abortTester) const;

    // Stamps the dab at every position into the target's image: source-over for flow >= 0,
    // destination-out (erasing) below 0. Asks the tester once per dab; an abort throws
    // RenderAbortException and leaves the image partly painted.
    // A cache that holds the stroke's dab lends it; any other dab is made here.
    void Paint(const MaskPaintTarget& target, const QColor& color, AbortTester* abortTester,
               const MaskDabCache* dabs = nullptr);

    // Interactive painting: `pos` is in pixels of the host image `imageRect` (origin at its
    // top-left corner), `dab` the stroke's dab for the target (CreateDabImage of the target's
    // image size). Start empties the path, records pos and stamps its dab; Extend records pos
    // only when its Manhattan distance from the last point, in image pixels and truncated, is
    // at least `spacing`, and then stamps the dabs of that one segment. Together they stamp
    // exactly what Paint of the finished stroke paints into the same target. The numbers and
    // points are kept as the mask text writes them, so the text paints the same dabs again.
    void Start(const QPointF& pos, const MaskPaintTarget& target, const QImage* dab,
               const Rect& imageRect);
    void Extend(const QPointF& pos, const MaskPaintTarget& target, const QImage* dab,
                const Rect& imageRect);
};

}  // namespace pigmora
