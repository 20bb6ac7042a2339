/*
 * Decides which mask layers are drawn and turns their effect values into stroke lengths and
 * directions. An index outside the layer set gives a neutral answer, not drawn or no parameters,
 * so callers need not check the vectors' sizes.
 */
#include "styles/common/MediumLayers.h"

#include <cmath>

#include "filter/GeneralFilter.h"

namespace pigmora {

bool LayerIsDrawn(const LayerSet& layers, int layer) {
    // This test comes before the one for the selection, so a set without masks draws no layer even
    // while the host has a selection.
    if (layer < 0 || std::size_t(layer) >= layers.masks.size())
        return false;
    const auto& mask = layers.masks[std::size_t(layer)];
    if (mask && !mask->strokes.empty())
        return true;
    return layer == 0 && HostHasSelection();
}

ParameterMap LayerParametersOf(const LayerSet& layers, int layer) {
    if (layer < 0 || std::size_t(layer) >= layers.layerParameters.size())
        return ParameterMap();
    const auto& p = layers.layerParameters[std::size_t(layer)];
    return p ? p->parameters : ParameterMap();
}

double AdjustTowards(double base, double a) {
    return a >= 0 ? base + a * (1 - base) : base + a * base;
}

int LayerStrokeLength(double m, double f) {
    // Rounds half up: m = 0.5 with f = 0.25 gives 0.625, then 63.
    const double l = std::floor(AdjustTowards(m, f) * 100 + 0.5);
    // Negated so that a NaN also returns 0 and does not reach the cast to int.
    if (!(l > 0))
        return 0;
    return l >= 100 ? 100 : int(l);
}

DoublePoint StrokeDirectionOf(double degrees) {
    const double t = degrees * 0.017453292;
    const double x = std::cos(t), y = std::sin(t);
    const double length = std::sqrt(x * x + y * y);
    if (length < 1e-10)
        return {1.0, 0.0};
    return {x / length, y / length};
}

}  // namespace pigmora
