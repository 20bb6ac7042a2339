// The paper grain under every medium: the loaded paper texture scaled once per render, then
// repeated over each tile and stretched so that its faintest quarter drops to 0.
//
// ScalePaperTexture reads the first colour element (the grey) of the 8-bit texture and
// resamples it with the cubic kernel to the size that follows the full-resolution image, the
// canvas zoom ('CVcs' x 0.01) and the render's pixel ratio (StageRunInfo::inverseScale). The
// scaled paper is 8-bit in both pipelines, over (0, 0, w, h) with w, h >= 1 and outside value
// 0. No paper (a null or empty texture, or a scale that is not a positive finite number)
// leaves `out` empty and returns 0. `out` is replaced only once the new paper is complete.
//
// FillTileWithPaperTexture repeats the paper over the plane (paper origin at the paper
// rect's corner) and maps each value v to q = (v - min) * S / max (S = 255 or 32768, min and
// max over the whole paper, max 0 taken as 1), writing 0 where q < S / 4. Because the range
// belongs to the paper and not to the tile, any tiling of a picture gives the same values.
// An empty paper gives a tile of 0. Writes every element of the tile and nothing else; aborts
// at the start of every row (partly written tile); progress 0..0.5 over the range scan,
// 0.5..1 over the tile rows.
//
// Threads: ScalePaperTexture runs in the setup task before any tile task; the tile tasks share
// the scaled paper read-only, each writing only its own tile.
#pragma once

#include <memory>

#include "image/Image.h"
#include "image/Progress.h"
#include "render/StageRunInfo.h"

namespace pigmora {

// The paper scale m = (2 zoom + 1) * clamp(min(max(W, H) div 4, max(tW, tH)) / 400, 0.05, 5)
// / pixelRatio, for an image of W x H full-resolution pixels and a texture of tW x tH.
double PaperScaleFactor(int imageWidth, int imageHeight, int textureWidth, int textureHeight,
                        double zoom, double pixelRatio);

// T is the pipeline's channel type (unsigned char, unsigned short); the paper is 8-bit for
// both. The abort tester and sink are accepted for the callers' uniformity and not used.
template <typename T>
double ScalePaperTexture(const std::shared_ptr<Image<unsigned char>>& texture,
                         std::shared_ptr<SingleChannelImage<unsigned char>>& out, double zoom,
                         const StageRunInfo<T>& run, AbortTester* abort, ProgressUpdateSink* sink);

// T = unsigned char, unsigned short. zoom and run are not read: the zoom is already in the
// scaled paper.
template <typename T>
void FillTileWithPaperTexture(const SingleChannelImage<unsigned char>& paper,
                              SingleChannelImage<T>& tile, double zoom, const StageRunInfo<T>& run,
                              AbortTester& abort, ProgressUpdateSink& sink);

// The smallest and largest value over a whole paper (255 and 0 for an empty one); with an abort
// tester it is asked at every row, and a sink hears the rows done.
struct PaperValueRange {
    unsigned char smallest = 255;
    unsigned char largest = 0;
};
PaperValueRange MeasurePaperValues(const SingleChannelImage<unsigned char>& paper,
                                   AbortTester* abort = nullptr,
                                   ProgressUpdateSink* sink = nullptr);

// The same fill with the paper's range measured once beforehand, so that the many tiles of a
// render do not each scan the whole paper again (no range scan: progress goes to 0.5 at once).
template <typename T>
void FillTileWithPaperTexture(const SingleChannelImage<unsigned char>& paper,
                              const PaperValueRange& range, SingleChannelImage<T>& tile,
                              AbortTester& abort, ProgressUpdateSink& sink);

}  // namespace pigmora
