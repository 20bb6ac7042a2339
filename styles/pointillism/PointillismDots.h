// The dots of a pointillist picture, placed in working-rect pixels on the setup's analysis: one
// dot per blue-noise seed point that lands on a visible pixel of the blurred working image,
// coloured from that pixel and varied in L*a*b*, as long as the colour around it along the
// contour (perpendicular to the image's dominant gradient) stays close to its own, and half that
// reach to each side of its centre.
//
// PlacePointillismDots reads the colour image (8-bit, premultiplied where it has alpha) and both
// direction images of the set, which must cover one rectangle, the working rect (RenderException
// otherwise, the list untouched). Reproducible: the same images, placement and seed give the
// same dots, byte for byte, in both pipelines and however many threads place them. Sizes and
// colours come from two generators of the seed in point order; a point on a transparent pixel
// takes no number from either. Progress: seed points 0..0.2, dots 0.2..1, placed in blocks of
// 100 points side by side, an abort test before each (an abort keeps the dots of the blocks
// before the first unfinished one). The images are only read; calls may run side by side with
// their own lists.
#pragma once

#include <vector>

#include "image/Image.h"
#include "image/Progress.h"
#include "strokes/StrokeImageSet.h"
#include "strokes/StrokeRecord.h"

namespace pigmora {

struct DotPlacement {
    float size = 0.0f;            // the base dot size, working pixels
    float coverage = 0.0f;        // 0 sparse .. 1 dense
    float colorVariation = 0.0f;  // of the L*a*b* jitter
    float lengthFactor = 0.0f;    // the longest reach, in base sizes
    float minimumDotSize = 0.0f;  // working pixels
};

// Replaces `dots` (its storage from the stroke list store); an empty list when the working rect
// shrunk by one pixel holds no pixel.
void PlacePointillismDots(std::vector<StrokeRecord>& dots, const DotPlacement& placement,
                          const StrokeImageSet& images, int seed, AbortTester& abort,
                          ProgressUpdateSink& progress);

// How far a dot of size s at (x, y) with unit direction (dx, dy) reaches along it, in steps of
// maxLength / (2 s), before the colour of `color` differs from its own by more than 51 (the RMS of
// the colour channels): (dx, dy) becomes the last step's offset. A reach longer than the dot
// moves its centre one step back. Without a positive, finite step (a maximum length of 0 or
// less, such as 'PTma' -20 gives) nothing is traced and (dx, dy) stays the unit direction.
void TraceDotExtent(StrokeRecord& dot, const Image<unsigned char>& color, float maxLength);

// The dots' longest reach in base sizes for a stroke length of 'PTma' percent: 0.5 at 0 up to 3.0
// at 100, and beyond those for a length beyond 0..100 (from a setting file).
float PointillismLengthFactor(int strokeLength);
// The same for a mask layer, whose 'BEbl' percent moves the length towards 100 or 0 and whose
// length is held to 0..100: the whole picture's factor for 'BEbl' 0 and a length in 0..100.
float PointillismLayerLengthFactor(int strokeLength, int layerLength);

}  // namespace pigmora
