#include "filter/MaskPaintTarget.h"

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

void AppendSegmentPoints(std::vector<QPoint>& points, QPointF a, QPointF b,
                         const MaskPaintTarget& target, int spacing, AbortTester* abortTester) {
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
    for (int k = 0; k < n; ++k) {
        const float kf = float(k);
        points.emplace_back(TruncateToPixel(double(kf * stepX) + ax),
                            TruncateToPixel(double(kf * stepY) + ay));
    }
}

}  // namespace pigmora
