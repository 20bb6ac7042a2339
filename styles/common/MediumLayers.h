// What every painting medium reads of its mask layers: whether a layer is drawn at all, and
// the layer's effect values laid over a base value. Reads a copy of the layer's parameters;
// safe from worker threads (the host's selection is asked through HostHasSelection).
#pragma once

#include <QVariant>

#include "filter/LayerSet.h"
#include "filter/ParameterMap.h"
#include "image/Rect.h"

namespace pigmora {

// A layer is drawn when its mask holds a stroke, and layer 0 also while the host has a
// selection (the selection then acts as its mask).
bool LayerIsDrawn(const LayerSet& layers, int layer);

// The layer's own parameters (an empty map for a layer without any).
ParameterMap LayerParametersOf(const LayerSet& layers, int layer);

// A layer value a (-1..1, not clamped here) moves base towards 1 when positive and towards 0
// when negative: base + a (1 - base), or base + a base.
double AdjustTowards(double base, double a);

// A layer's stroke length on the 0..100 scale: round(100 AdjustTowards(m, f)) held to 0..100.
int LayerStrokeLength(double m, double f);

// The unit vector at `degrees`, with the degree factor of StyleSettings::GetStrokeDirection so
// that a layer without a direction offset takes the run's direction exactly; (1, 0) when it
// degenerates.
DoublePoint StrokeDirectionOf(double degrees);

}  // namespace pigmora
