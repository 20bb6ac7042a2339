// Curved strokes of the Impasto medium: one StrokePath per seed point, walked along the
// perpendicular (-B, A) of the direction field with a small random turn at every step, stopped
// where the colour changes, kept one width long near edges and longer elsewhere, and coloured
// from the photograph with a random variation.
//
// Reads the colour image (8-bit in both pipelines; format, components), the edges image
// (non-zero byte = edge), both direction images and the luminance (0..32768, the guide of the
// Bezier fit) of the set. All are required and must cover one rectangle (RenderException
// otherwise, out unchanged). Units are image pixels. Transparent pixels (alpha 0) get no path.
//
// Reproducible: the same images, arguments and seed give the same paths, points and colours.
// The seed points take progress 0..0.2 of the sink, the loop 0.2..1 (ten steps, each with an
// abort test); an abort in the seed points leaves out unchanged, one in the loop leaves the
// paths appended so far. Runs on the setup task's thread; the images are only read.
#pragma once

#include <vector>

#include "image/KVResult.h"
#include "image/Progress.h"
#include "image/RandomGenerator.h"
#include "image/Rect.h"
#include "strokes/StrokeImageSet.h"
#include "strokes/StrokePath.h"

namespace pigmora {

// Replaces out, except that an image less than 3 pixels wide or high leaves out as it was.
// The stroke width is max(width, minimumWidth); coverage runs from 0 (sparse) to 1 (dense);
// curvature (0..1) is the share of the new direction at every step; a path away from edges is
// width × (1 + 2 × lengthFactor) long.
void GenerateImpastoStrokes(std::vector<StrokePath>& out, float minimumWidth, AbortTester& abort,
                            const StrokeImageSet& images, int seed, float coverage, float curvature,
                            float width, float lengthFactor, float colorVariation,
                            ProgressUpdateSink& progress);

// Writes the path's width and points from start; its colour (the colour image's format) is
// the reference of the colour-change test. Takes one draw of generator for the first turn and
// one per step taken. Always returns 0: every call produces a path (none for an empty image).
KVResult BuildImpastoPath(StrokePath& path, const StrokeImageSet& images, float width,
                          IntPoint start, float curvature, float length,
                          RandomGenerator& generator);

// Whether a non-zero edge byte lies in the rows ceil(y - h) .. floor(y + h) - 1 and the same
// columns around x; pixels beyond the image read its nearest pixel. Below h = 0.5 the square
// holds no pixel.
bool ImpastoNearEdge(const SingleChannelImage<unsigned char>& edges, double x, double y, double h);

// The seed-point spacing: max(0.5, ((1 - coverage) × 0.5 + 1) × width).
double ImpastoStrokeSpacing(float width, float coverage);

}  // namespace pigmora
