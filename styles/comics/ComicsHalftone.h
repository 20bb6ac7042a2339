// The dot screens of a comics page. A screen is a square grid of dot centres a cell apart,
// turned by an angle; a pixel is inked when its distance from the nearest centre (in cells) is
// below a radius that grows with the darkness under it, with a soft edge whose width follows
// 'PTbs' (0.5 - 0.0025 'PTbs', in float).
//
// RenderColorHalftone reprints the tile as cyan, magenta and yellow screens on white and lays
// the print over the tile with the strength as opacity (0 leaves it untouched).
// RenderMonoHalftone replaces the tile by opaque black dots on white whose sizes follow the
// blurred tone below toneLimit (0 leaves the caller's tile untouched); where the source is
// transparent no dot is drawn.
//
// T = unsigned char (0..255), unsigned short (0..32768, never above). Tiles are RGB with
// optional alpha. A target with fewer than three colour channels, a cell size that is not a
// positive number, an empty source, or a tone that does not cover the tile throws
// RenderException before the tile is touched. Aborts leave as RenderAbortException at a row
// start, allocation failure as std::bad_alloc before the tile is touched. Progress goes to
// sink (may be null): the colour pass reports 0..0.9 (its composite shares the walk of the
// screens), the mono pass 0..0.3 for the blur and 0.3..1 for the screen.
#pragma once

#include "image/Image.h"
#include "image/Pixel.h"
#include "image/Progress.h"
#include "imageops/PortableMath.h"
#include "render/StageRunInfo.h"

namespace pigmora {

// Adds one screen's ink into destination, the radius from component `channel` of source
// (clamped into its rect). Progress 0..1 per row of destination.
template <typename T>
void AddHalftoneScreen(Image<T>& destination, const Image<T>& source, int channel,
                       const Pixel<T>& ink, double cellSize, double angle,
                       const StageRunInfo<T>& run, AbortTester& abort, ProgressUpdateSink* sink);

// lanes: how a row's distances from the dot centres are taken, the same bits either way (the
// vector lanes where the processor has them, unless a test asks for the scalar ones).
template <typename T>
void RenderColorHalftone(Image<T>& tile, double cellSize, float strength,
                         const StageRunInfo<T>& run, AbortTester& abort, ProgressUpdateSink* sink,
                         VectorLanes lanes = VectorLanes::Avx2);

// tone: 0..32768 at both depths, covering the tile's rect; source: the picture the tone was
// taken from (only its alpha is read, mirrored into its rect).
template <typename T>
void RenderMonoHalftone(Image<T>& tile, const SingleChannelImage<unsigned short>& tone,
                        const Image<T>& source, double cellSize, float toneLimit,
                        const StageRunInfo<T>& run, AbortTester& abort, ProgressUpdateSink* sink);

}  // namespace pigmora
