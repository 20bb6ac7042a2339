#include "filter/MaskPaintTarget.h"

#include <algorithm>
#include <cmath>

#include "image/Progress.h"

namespace pigmora {

int TruncateToPixel(double v) {
    // Leaves headroom so that adding a dab's extent or an area origin cannot overflow either.
    constexpr double kLimit = double(1 << 30);
    if (std::isnan(v))
        return 0;
    if (v >= kLimit)
        return 1 << 30;
    if (v <= -kLimit)
        return -(1 << 30);
    return static_cast<int>(v);
}

namespace {
// The steps k in [first, last] of a walk ax + k * step that can land in [lo, hi]; a margin
// of two steps absorbs the single-precision rounding of the positions, which are then tested
// one by one.
void LimitSteps(double origin, float step, double lo, double hi, double& first, double& last) {
    if (step == 0.0f) {
        if (origin < lo - 1.0 || origin > hi + 1.0)
            last = first - 1.0;
        return;
    }
    double k0 = (lo - 1.0 - origin) / step;
    double k1 = (hi + 1.0 - origin) / step;
    if (k0 > k1)
        std::swap(k0, k1);
    first = std::max(first, std::floor(k0) - 2.0);
    last = std::min(last, std::ceil(k1) + 2.0);
}
}  // namespace

void AppendSegmentPoints(std::vector<QPoint>& points, QPointF a, QPointF b,
                         const MaskPaintTarget& target, int spacing, AbortTester* abortTester,
                         const QRectF* keep) {
    if (spacing < 1)
        spacing = 1;
    const double sx = double(float(target.imageSize.width()));
    const double sy = double(float(target.imageSize.height()));
    const double ax = a.x() * sx;
    const double ay = a.y() * sy;
    const double dx = b.x() * sx - ax;
    const double dy = b.y() * sy - ay;
    const int length = TruncateToPixel(std::fabs(dx) + std::fabs(dy));
    int n = length / spacing;
    if (n < 2)
        n = 2;
    const float stepX = float(dx / double(n - 1));
    const float stepY = float(dy / double(n - 1));
    if (abortTester)
        abortTester->ThrowIfAborted();
    double first = 0.0, last = double(n - 1);
    if (keep) {
        LimitSteps(ax, stepX, keep->left(), keep->right(), first, last);
        LimitSteps(ay, stepY, keep->top(), keep->bottom(), first, last);
    }
    for (double k = first; k <= last; k += 1.0) {
        const float kf = float(k);
        const QPoint p(TruncateToPixel(double(kf * stepX) + ax),
                       TruncateToPixel(double(kf * stepY) + ay));
        if (keep && !keep->contains(QPointF(p)))
            continue;
        points.push_back(p);
    }
}

}  // namespace pigmora
