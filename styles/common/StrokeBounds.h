// Which placed strokes a tile must draw. The quad rasteriser draws a stroke when its anchor
// lies inside the bounds it is given; a stroke reaches at most |vector| + size from its anchor,
// so a tile that draws every stroke anchored within that reach of its paint layer gets exactly
// the pixels it would get as part of the whole picture, whatever the stroke margin.
#pragma once

#include <vector>

#include "image/Rect.h"
#include "render/StyleSettings.h"
#include "strokes/StrokeRecord.h"

namespace pigmora {

// The largest |(dx, dy)| + size over the strokes, in their own (working) units; 0 for none.
float StrokeReach(const std::vector<StrokeRecord>& strokes);

// The anchor bounds for a paint layer over `target` with strokes of that reach drawn at
// `scale` output pixels per working pixel.
Rect QuadAnchorBounds(const Rect& target, float reach, float scale);

// Working-rect pixels to output pixels for the run: imageWidth / (workWidth * inverseScale).
float WorkingToOutputScale(const StyleSettings& settings, double inverseScale);

}  // namespace pigmora
