#include "styles/common/StrokeBounds.h"

#include <algorithm>
#include <cmath>

namespace pigmora {

float StrokeReach(const std::vector<StrokeRecord>& strokes) {
    float reach = 0.0f;
    for (const StrokeRecord& s : strokes) {
        const float r = std::sqrt(s.dx * s.dx + s.dy * s.dy) + s.size;
        if (r > reach)  // NaN records never widen the bounds
            reach = r;
    }
    return reach;
}

Rect QuadAnchorBounds(const Rect& target, float reach, float scale) {
    // The quads are at least 2 pixels wide and their corners rounded: a few pixels of slack.
    const double r = std::min(1.0e6, std::ceil(double(reach) * double(scale)) + 4.0);
    return target.Inflated(int(r));
}

float WorkingToOutputScale(const StyleSettings& settings, double inverseScale) {
    const double work = double(settings.workRect.Width()) * inverseScale;
    return work > 0.0 ? float(double(settings.imageRect.Width()) / work) : 0.0f;
}

}  // namespace pigmora
