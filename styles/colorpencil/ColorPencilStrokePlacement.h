// The pencil strokes of the colour pencil medium, placed once per parameter set by the setup
// task in working-rect pixels: seed points spaced by the brush size and the coverage, thinned
// where the picture is light, each made into one straight stroke along the isophotes (bent
// towards the luminance gradient at strong edges as the curvature grows), of random length and
// width around the brush size, coloured from the blurred working image, sometimes moved onto a
// coarse palette of pencil colours and always slightly jittered.
//
// Reproducible: the same images, arguments and seed give the same records, whichever pipeline
// places them. Five generators seeded with the seed each serve one purpose (direction jitter,
// length, width, colour, density), so a draw of one never shifts another's sequence. The images
// are only read; the points are placed in blocks of 100 side by side (ParallelFor) with the
// numbers of one loop, an abort test before each block (an abort keeps the strokes of the
// blocks before the first unfinished one).
#pragma once

#include <vector>

#include "image/Pixel.h"
#include "image/Progress.h"
#include "strokes/StrokeRecord.h"
#include "styles/common/MediumSetup.h"

namespace pigmora {

// What one list is placed with, in working pixels.
struct PencilPlacement {
    float size = 0.0f;          // the brush size
    float minimumSize = 0.0f;   // no stroke is narrower
    double lengthFactor = 2.0;  // stroke length in brush sizes, before its random factor
    float coverage = 0.0f;      // 0..1; 1 or more keeps every seed point
    float curvature = 0.0f;     // the squared stroke curvature, 0..1
    int direction = 0;          // degrees
    float colorVariation = 0.0f;
    int seed = 0;
};

// Replaces out with the strokes over the working image of `images` (its working, strength and
// luminance images, one rect R). A rect that is empty once shrunk by 1 leaves out as it was.
// Seed points cover R grown by ceil(size) and take the first half of the progress.
void PlaceColorPencilStrokes(std::vector<StrokeRecord>& out, const AnalysisImages& images,
                             const PencilPlacement& placement, AbortTester& abort,
                             ProgressUpdateSink& progress);

// The placement's threshold above which a colour draw quantises: 0.14062504 / (v + 0.12500004)
// - 0.12500004 for the colour variation v (0.99999994 at 0, 0 at 1).
float QuantizeThreshold(float colorVariation);

// Moves an 8-bit colour onto the pencil palette: 31 hues, 21 values and
// n = ceil(7 amount + 8) saturations (held to at least 1), working on the straight colour of a
// premultiplied pixel and premultiplying it again. The colour channels are those of the
// pixel's format, wherever its alpha lies.
void QuantizeStrokeColor(Pixel<unsigned char>& color, float amount);

}  // namespace pigmora
