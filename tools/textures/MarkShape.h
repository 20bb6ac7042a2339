// The outline shared by the painted and drawn marks: a band along x with rounded or pointed
// ends, whose bristles end at slightly different lengths and whose sides waver. Coordinates:
// u = 0..1 along the stroke, v = -1..1 across it.
#pragma once

#include <cstdint>

namespace pigmora::textures {

struct MarkShape {
    double start = 0.06;  // where the body begins and ends along u
    double end = 0.94;
    double halfWidth = 0.85;    // in v units
    double roundness = 0.5;     // 0: square ends; 1: the ends follow a half ellipse
    double taper = 0.0;         // 0: constant width; 1: pointed at both ends
    double raggedEnds = 0.04;   // per-bristle length variation, in u units
    double raggedSides = 0.04;  // wavering of the sides, in v units
    double softness = 0.06;     // width of the soft rim, in v units
    int bristles = 24;          // how many independent bristle ends across the mark
    int sideWaves = 6;          // how many waves along each side
};

struct MarkSample {
    double coverage;  // 0..1
    double inside;    // distance inside the outline across the stroke, 0 at the rim, in v units
    double along;     // 0..1 between the start and the end of this row's bristles
};

MarkSample SampleMark(const MarkShape& m, double u, double v, std::uint64_t seed);

// Bristle streaks: about -1..1, long along u, narrow across v.
double Streaks(double u, double v, int bristles, std::uint64_t seed);

}  // namespace pigmora::textures
