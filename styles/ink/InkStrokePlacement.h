// Where the pen-and-ink strokes go, over the tone analysis of the working source (working-rect
// pixels): hatching where the tone lies in a range, across a given direction in flat regions
// and along the lines of equal tone near edges; contour strokes where the gradient is strong,
// along the ridges of the smoothed gradient. The records carry no colour: the ink operations
// give it.
//
// Both fill `strokes` (emptied first) from blue-noise seed points over the analysis' rect grown
// by a stroke size, visited in a seeded random order; the same arguments give the same strokes
// in the same order. An analysis rect of 2 pixels or less across leaves `strokes` untouched.
// Hatching tests for an abort every tenth of the points, the contours place their points in
// blocks of 100 side by side (ParallelFor), an abort test before each (RenderAbortException;
// the contours of the blocks before the first unfinished one stay). Progress: seed points
// 0..0.5, placement 0.5..1. Calls on separate lists may run at once over one analysis.
#pragma once

#include <vector>

#include "filter/ParameterMap.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "render/StyleSettings.h"
#include "strokes/StrokeRecord.h"
#include "styles/common/ToneAnalysis.h"

namespace pigmora {

// The hatch strokes of tones in [toneLow, toneHigh] (fractions of white, clamped to 0..1):
// size max(minimumSize, size), spacing half that, lengths lengthFactor x size x U(0.5, 1.5);
// in flat regions (gradient below 0.4 - 0.39 directionWeight) across direction jittered by
// 0.25 + 0.25 directionWeight.
void PlaceInkHatchStrokes(std::vector<StrokeRecord>& strokes, float size,
                          const ToneAnalysis& analysis, int seed, double toneLow, double toneHigh,
                          float minimumSize, double lengthFactor, DoublePoint direction,
                          float directionWeight, AbortTester& abort, ProgressUpdateSink& progress);

// The contour strokes where the gradient reaches gradientThreshold: spacing
// (0.35 - 0.05 photorealism) x size, lengths lengthFactor x size x U(0.75, 1.25).
void PlaceInkContourStrokes(std::vector<StrokeRecord>& strokes, float size,
                            const ToneAnalysis& analysis, int seed, float photorealism,
                            double gradientThreshold, float minimumSize, double lengthFactor,
                            AbortTester& abort, ProgressUpdateSink& progress);

// A stroke-length percentage as a length factor in stroke sizes: (0.2 + 0.008 length) x 2.
float InkLengthFactor(int length);

// A mask layer's values laid over the run's (single precision; with every layer value 0 the
// layer takes the run's values exactly). Sizes in the settings' units: working pixels for the
// placement, output pixels for the dabs.
struct InkLayerValues {
    float size = 0.0f;          // the stroke size times 1 + 'BEsi' / 100 (clamped to -1..1)
    int length = 0;             // 'PTma' moved by 'BEbl', percent
    float coverage = 0.0f;      // 'PTco' moved by 'BEco'
    float photorealism = 0.0f;  // 'PTet' moved by 'BEpr'
    DoublePoint direction;      // 90 - trunc('BEsd' + 'PIsd') degrees
    int group = 0;              // 'BEbs', negative taken as 0
};
InkLayerValues InkLayerValuesOf(const StyleSettings& settings, float size,
                                const ParameterMap& layer);

}  // namespace pigmora
