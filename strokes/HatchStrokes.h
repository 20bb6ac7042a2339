// Pencil hatching of the Pencil Sketch medium: short, slightly curved StrokePaths that run in
// one common direction, bend along the isolines of a field image where it reaches the field
// threshold, and stop where the luminance departs by more than a quarter of the range from
// the start's. GenerateHatchStrokes lays the first layer (field: the smoothed strength, with a
// strength test at the start), GenerateCrossHatchStrokes a second one in the darker tones
// (field: the strength). Seeds reach ceil(w) beyond the image; their colour and tests use the
// nearest image pixel.
//
// Reads the colour image (format, components, rectangle R), the luminance (0..32768) and the
// field images of the set; all required ones must cover R (RenderException otherwise, out
// unchanged). Units are image pixels.
//
// Reproducible: the same images, arguments and seed give the same paths in the same order.
// An abort (tested every 100 seed points) leaves the paths appended so far; one in the seed
// points leaves out unchanged. The paths are traced one after another (they draw from one
// generator in turn), in rounds, each round's curves made over the pool while the next round
// is traced, so the tracing and its progress and abort tests may run on a pool thread, one
// round after another; the images are only read.
#pragma once

#include <vector>

#include "image/Image.h"
#include "image/KVResult.h"
#include "image/Progress.h"
#include "image/RandomGenerator.h"
#include "image/Rect.h"
#include "strokes/StrokeImageSet.h"
#include "strokes/StrokePath.h"

namespace pigmora {

// Replaces out. Traced with w = max(0.8 × width, minimumWidth), drawn at least width wide.
// Seed points with a smoothed strength below strengthThreshold or a luminance above the tone
// limit (toneLevel × 32768) get no path. Progress: seed points 0..0.4, the loop 0.4..1.
void GenerateHatchStrokes(std::vector<StrokePath>& out, float minimumWidth, AbortTester& abort,
                          const StrokeImageSet& images, int seed, double toneLevel,
                          double strengthThreshold, DoublePoint direction, float curvature,
                          float width, float steps, ProgressUpdateSink& progress);

// The second layer: spacing (0.6 + 0.4 × spacingFactor) × w, no strength test. Progress: seed
// points 0..0.2, the loop 0.2..1.
void GenerateCrossHatchStrokes(std::vector<StrokePath>& out, float minimumWidth, AbortTester& abort,
                               const StrokeImageSet& images, int seed, double spacingFactor,
                               double toneLevel, DoublePoint direction, float curvature,
                               float width, float steps, ProgressUpdateSink& progress);

// Traces one path of ceil(steps + 1) steps of length width from (startX, startY); bounds gives
// only the rectangle R, which the luminance and field must cover. Returns 0 with the path's
// width and points written, or -1 when not a single step succeeded (points left as they were).
KVResult BuildSketchPath(StrokePath& path, const Image<unsigned char>& bounds,
                         const SingleChannelImage<unsigned short>& luminance,
                         const SingleChannelImage<float>& field, float width, float startX,
                         float startY, double fieldThreshold, DoublePoint direction, float steps,
                         RandomGenerator& generator);

// Central difference of the field at p, halved, in single precision; neighbours outside the
// field's rectangle read its outside value.
FloatPoint GuideGradientAt(const SingleChannelImage<float>& field, IntPoint p);

// The field threshold for a curvature: 0.3 at curvature 0 falling to about 0.01 at 1.
float SketchFieldThreshold(float curvature);

// The seed-point spacing of the hatch layer.
float HatchStrokeSpacing(float w, float curvature);

}  // namespace pigmora
