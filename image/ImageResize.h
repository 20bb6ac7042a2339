// Tiled parallel scaling: the destination is cut into near-square cells, each resampled by
// its own task on Qt's global thread pool from one shared source. Every destination pixel
// depends only on its absolute coordinates, so the result equals one whole-image
// Image<T>::ResampleFrom with the same kernel and extents, whatever the number of tiles.
// Tiles write disjoint cells; nothing is locked. The destination must outlive the tiles.
#pragma once

#include <memory>
#include <vector>

#include "image/Image.h"
#include "image/KVResult.h"

namespace pigmora {
namespace ImageResize {

template <typename T>
struct ScaleTileData {
    std::shared_ptr<Image<T>> dest;    // a view of one cell of the destination
    std::shared_ptr<Image<T>> source;  // the whole source, shared by all tiles
    Rect sourceRect;
    Rect destRect;
    int kernel = 1;
};

template <typename T>
using ScaleTileList = std::vector<std::shared_ptr<ScaleTileData<T>>>;

// The map functor: scales one tile. Out of memory gives -108, any other exception -1;
// nothing leaves it.
template <typename T>
class ScaleTile {
public:
    virtual ~ScaleTile() = default;
    virtual KVResult operator()(const std::shared_ptr<ScaleTileData<T>>& tile) const;
};

// Splits dest's own rect into maxTiles cells and appends one tile per non-empty cell.
template <typename T>
void BuildScaleTiles(ScaleTileList<T>& tiles, const std::shared_ptr<Image<T>>& dest,
                     const std::shared_ptr<Image<T>>& source, const Rect& sourceRect,
                     const Rect& destRect, int kernel, int maxTiles);

// Scales source into dest with kernel 1 (the tent), one format for both buffers, on
// maxTiles tiles, and blocks until all are done. bytesPerChannel 1 or 2, else -1; `extra`
// is not read. The reduced tile result is written to result and returned.
KVResult ScaleParallel(KVResult& result, const KVImageBuffer& dest, const KVImageBuffer& source,
                       int bytesPerChannel, const PixelFormat& format, const Rect& sourceRect,
                       const Rect& destRect, int extra, int maxTiles);

}  // namespace ImageResize

// -108 sets the accumulated result to -108, -1 and 1 set it to -1, anything else leaves it:
// the last failure to finish decides.
void ReduceScaleResult(KVResult& accumulated, const KVResult& tileResult);

}  // namespace pigmora
