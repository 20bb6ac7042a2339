// The colours impasto paths pick up, read from the canvas of the whole picture. A path mixes
// its colour with the paint under its start; what lies there depends on every dab and earlier
// path that covers that one pixel, wherever they are anchored. Reading it from a tile's own
// canvas would make the picture depend on how it is cut into tiles and cells (and would need
// each tile to paint a wide margin around itself); reading it here, once per run, gives every
// tile the colours a single tile over the whole image sees, so any split gives the same bytes.
//
// One pass is one canvas: the base layer, or one mask layer's own canvas, drawn from empty with
// its dabs (paint operations, kind-0 brushes), then its impasto paths, then its edge paths
// (impasto operations, kinds 1 and 2), path i of a list taking operation i mod count. For each
// path with pixels to draw, its pickup is the canvas pixel at (floor(x scale + 0.5),
// floor(y scale + 0.5)) of its first point just before it is drawn, in the paint layer's
// format: the dabs covering that pixel are drawn into it, then every earlier path of the pass
// covering it, each with its own pickup. The pixels of a pass are probed side by side
// (ParallelFor); the earlier paths are then laid, a few texture samples per pixel, each
// path's after those of the paths laid under it and side by side with the others.
//
// T = unsigned char or unsigned short, the paint layer's channel type. The operations given are
// only read (their dab images are shared with the probes' own operations).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "image/Image.h"
#include "image/Pixel.h"
#include "image/Progress.h"
#include "strokes/PaintOperation.h"
#include "strokes/StrokePath.h"
#include "strokes/StrokeRecord.h"
#include "styles/impasto/ImpastoOperation.h"

namespace pigmora {

template <typename T>
using PickupColor = std::array<T, Pixel<T>::kCapacity>;

// The operation sets one pass draws with (20 each in the medium; any count works).
template <typename T>
struct ImpastoPassOperations {
    std::vector<std::shared_ptr<PaintOperation<T>>> dabs;
    std::vector<std::shared_ptr<ImpastoOperation<T>>> paths;
    std::vector<std::shared_ptr<ImpastoOperation<T>>> edges;
};

// The pickups of one pass: entry i for path i of each list (a path without pixels gets 0).
template <typename T>
struct ImpastoPassPickups {
    std::vector<PickupColor<T>> paths;
    std::vector<PickupColor<T>> edges;
};

// layerFormat: the paint layer's (colour channels of the tile, alpha last, premultiplied).
// Abort tests come per probed pixel (RenderAbortException); allocation failures throw
// std::bad_alloc.
template <typename T>
void ComputeImpastoPickups(const std::vector<StrokeRecord>& dabs,
                           const std::vector<StrokePath>& paths,
                           const std::vector<StrokePath>& edges,
                           const ImpastoPassOperations<T>& operations,
                           const PixelFormat& layerFormat, float scale, AbortTester& abort,
                           ProgressUpdateSink& progress, ImpastoPassPickups<T>& out);

extern template void ComputeImpastoPickups(const std::vector<StrokeRecord>&,
                                           const std::vector<StrokePath>&,
                                           const std::vector<StrokePath>&,
                                           const ImpastoPassOperations<unsigned char>&,
                                           const PixelFormat&, float, AbortTester&,
                                           ProgressUpdateSink&, ImpastoPassPickups<unsigned char>&);
extern template void ComputeImpastoPickups(const std::vector<StrokeRecord>&,
                                           const std::vector<StrokePath>&,
                                           const std::vector<StrokePath>&,
                                           const ImpastoPassOperations<unsigned short>&,
                                           const PixelFormat&, float, AbortTester&,
                                           ProgressUpdateSink&,
                                           ImpastoPassPickups<unsigned short>&);

}  // namespace pigmora
