// The watercolor paint strokes of one list (the whole image's or a mask layer's), placed over
// the analysis of the working source, in working-rect pixels. Seed points over the working rect
// grown by half a stroke are thinned in light areas by the coverage; each kept point becomes a
// straight run along the structure direction turned a quarter, as long as the colour stays
// within the tolerance of the seed's, smoothed into a Bezier path, stretched by half a width at
// both ends and coloured with the seed pixel's colour, jittered.
//
// Four RandomGenerators from the seed, one per purpose (colour jitter, length, start
// direction, density), so the draws of one never shift another's. The result depends only on
// the arguments: the same in both pipelines, on every call and however many threads place the
// points in blocks side by side (each block's generators skipped ahead). Reads the analysis,
// writes only its list. Throws RenderAbortException (tested before each block and while the
// seed points are made) and std::bad_alloc.
#pragma once

#include <vector>

#include "image/Pixel.h"
#include "image/Progress.h"
#include "image/RandomGenerator.h"
#include "render/StyleSettings.h"
#include "strokes/StrokePath.h"
#include "styles/common/MediumSetup.h"

namespace pigmora {

struct WatercolorPlacement {
    float size = 0.0f;           // of the strokes, working pixels
    float minimumSize = 0.0f;    // the narrowest stroke, working pixels
    float coverage = 0.0f;       // 0..1; 1 or more keeps every point
    double spacingFactor = 0.0;  // seed spacing per stroke width
    float colorTolerance = 0.05f;
    float lengthFactor = 0.0f;  // stroke length per stroke width, before the random factor
    float colorVariation = 0.0f;
};

// Replaces out with the strokes placed over settings.workRect with settings.seed; leaves out
// as it was when the working rect shrunk by one pixel is empty.
void PlaceWatercolorStrokePaths(std::vector<StrokePath>& out, const WatercolorPlacement& placement,
                                const AnalysisImages& images, const StyleSettings& settings,
                                ProgressUpdateSink& progress, AbortTester& abort);

// Traces one stroke from seedPoint into path's width and points (its colour is left alone):
// 0, or -1 when the working image shrunk by one pixel is empty. Candidates Y = last + step j
// (j = 1..ceil(length / K), K = length / width) are tested only when j + 1 is a multiple of
// floor(width) (at least 1); a candidate outside the shrunk image, or whose colour differs from
// startColor by more than the tolerance (per channel on average, in 0..255), ends the run.
// Draws once from `direction`.
int TraceWatercolorStroke(StrokePath& path, const AnalysisImages& images, float width,
                          IntPoint seedPoint, double length, float colorTolerance,
                          const Pixel<unsigned char>& startColor, float strengthThreshold,
                          RandomGenerator& direction);

// The density curve of a coverage: maps a luminance fraction 0..1 to the probability scale a
// point must reach to be kept (0 -> 0, 0.5 -> 1 - F, 1 -> 1, F = 0.6 + 0.35 coverage^2).
class WatercolorDensityCurve {
public:
    explicit WatercolorDensityCurve(float coverage);
    float operator()(float luminance) const;

private:
    bool identity_ = false;
    float a_ = 0.0f, b_ = 0.0f;
};

}  // namespace pigmora
