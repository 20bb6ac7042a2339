// Where mask strokes are painted: a 32-bit premultiplied ARGB QImage covering `area` of the
// run's image. Stroke points are fractions (0..1 inside the image) of `imageSize`; a point p
// lands on pixel (trunc(p.x * width), trunc(p.y * height)) of the run's image, which is QImage
// position (that - area.topLeft + offset). The record does not own the image; each painting
// thread uses its own record and image.
#pragma once

#include <vector>

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace pigmora {

class AbortTester;
class MaskCoverage;

struct MaskPaintTarget {
    QImage* image = nullptr;
    // The pixel area of the run's image that `image` covers.
    QRectF area;
    // `area` moved by minus `offset`.
    QRectF viewArea;
    // Displacement of `image` against the run's image.
    QPointF offset;
    // Multiplies normalised stroke coordinates into pixel positions.
    QSizeF imageSize;
    // When given (a mask canvas painted white, see MaskCoverage), dabs that would change no
    // pixel of `image` are left out.
    MaskCoverage* coverage = nullptr;
};

// Appends the dab positions (pixels of the run's image) of the segment from a to b, both end
// points included, about `spacing` pixels apart along the Manhattan length and never fewer
// than two. Asks the abort tester (when given) once, before appending. With `keep`, only the
// positions inside it are appended, and the work is bounded by the part of the segment that
// crosses it: coordinates in mask texts are not trusted to lie near the image.
void AppendSegmentPoints(std::vector<QPoint>& points, QPointF a, QPointF b,
                         const MaskPaintTarget& target, int spacing, AbortTester* abortTester,
                         const QRectF* keep = nullptr);

// trunc(v) toward zero as a pixel coordinate; values far outside any image saturate, NaN
// gives 0, so that coordinates from untrusted texts never overflow an int.
int TruncateToPixel(double v);

}  // namespace pigmora
