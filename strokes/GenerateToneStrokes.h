// Tone strokes of the Pencil Sketch medium: short straight strokes over the darker tones, as
// StrokeRecords for the quad stroke renderer. Seed points over the colour image's rectangle are
// taken in random order; a point is kept only where the luminance is at most the tone limit
// and then with a probability of about 1 - luminance / 32768 (black always). The stroke runs
// along the luminance contour where the strength reaches the field threshold (not on the
// outermost pixels), else along the given direction with a random jitter, and has a random
// length of 0.5..1.5 × lengthFactor × size.
//
// Reads the colour image (format, components), strength (0..1) and luminance (0..32768) images
// of the set; all three are required and must cover one rectangle (RenderException otherwise,
// out unchanged). Transparent pixels (alpha 0) get no stroke.
//
// Reproducible: the same images, arguments and seed give the same records in the same order.
// The seed points take progress 0..0.5 of the sink, the loop 0.5..1 (ten steps, each with an
// abort test); an abort in the seed points leaves out unchanged, one in the loop leaves the
// records appended so far. Runs on the setup task's thread; the images are only read.
#pragma once

#include <vector>

#include "image/Progress.h"
#include "image/Rect.h"
#include "strokes/StrokeImageSet.h"
#include "strokes/StrokeRecord.h"

namespace pigmora {

// Replaces out. size is the stroke size in pixels; coverage runs from 0 (sparse) to 1 (dense);
// toneLevel (clamped to 0..1) is the lightest luminance, as a fraction of white, that gets
// strokes; width only widens the spacing; curvature (0..1) lowers the field threshold and
// raises the jitter of the fallback direction.
void GenerateToneStrokes(std::vector<StrokeRecord>& out, float size, AbortTester& abort,
                         const StrokeImageSet& images, int seed, float coverage, double toneLevel,
                         float width, double lengthFactor, DoublePoint direction, float curvature,
                         ProgressUpdateSink& progress);

// The spacing of the seed points: max(0.25, ((1 - coverage) × 0.3 + 0.4) × max(0.8 × width,
// size)).
double ToneStrokeSpacing(float size, float coverage, float width);

// The luminance at or below which a pixel may get a tone stroke.
unsigned short ToneStrokeLimit(double toneLevel);

}  // namespace pigmora
