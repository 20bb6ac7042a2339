/*
 * Scales one image buffer into another by cutting the destination into cells and resampling them
 * as parallel tasks. ScaleParallel picks the component type from the byte width, ScaleTyped wraps
 * both buffers as images, and BuildScaleTiles makes one work item per cell. ScaleTile then runs
 * each item and turns exceptions into result codes, which ReduceScaleResult folds into the single
 * code handed back. The calling thread blocks throughout, so the images made for the job outlive
 * their tasks.
 */
#include "image/ImageResize.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>

namespace pigmora {

// Codes are not ranked as in ReduceResults: -1 followed by -108 ends as -108, while the reverse
// order ends as -1. A cancelled tile counts as an error, and success never clears an earlier
// failure.
void ReduceScaleResult(KVResult& accumulated, const KVResult& tileResult) {
    if (tileResult.Code() == KVResult::OutOfMemory) {
        accumulated = KVResult::OutOfMemory;
    } else if (tileResult.Code() == KVResult::Error || tileResult.Code() == KVResult::Cancelled) {
        accumulated = KVResult::Error;
    }
}

namespace ImageResize {

template <typename T>
KVResult ScaleTile<T>::operator()(const std::shared_ptr<ScaleTileData<T>>& tile) const {
    try {
        tile->dest->ResampleFrom(*tile->source, tile->sourceRect, tile->destRect, tile->kernel);
        return KVResult::Success;
    } catch (const std::bad_alloc&) {
        return KVResult::FromStatus(-108);
    } catch (...) {
        return KVResult::Error;
    }
}

template <typename T>
void BuildScaleTiles(ScaleTileList<T>& tiles, const std::shared_ptr<Image<T>>& dest,
                     const std::shared_ptr<Image<T>>& source, const Rect& sourceRect,
                     const Rect& destRect, int kernel, int maxTiles) {
    // Zero or a negative maxTiles still asks for one cell; cast directly, -1 would become a huge
    // unsigned count.
    const unsigned n = unsigned(std::max(maxTiles, 1));
    const std::vector<Rect> cells = dest->GetRect().SplitIntoCells(n);
    for (std::size_t i = 0; i < std::min<std::size_t>(cells.size(), n); ++i) {
        if (cells[i].IsEmpty())
            continue;
        auto tile = std::make_shared<ScaleTileData<T>>();
        tile->dest = std::make_shared<Image<T>>(dest->View(cells[i]));
        tile->source = source;
        // Both rectangles describe the unsplit mapping and are the same for each tile. With the
        // cell as destRect, every tile would squeeze the whole source rectangle into its own cell.
        tile->sourceRect = sourceRect;
        tile->destRect = destRect;
        tile->kernel = kernel;
        tiles.push_back(std::move(tile));
    }
}

namespace {
template <typename T>
KVResult ScaleTyped(const KVImageBuffer& dest, const KVImageBuffer& source,
                    const PixelFormat& format, const Rect& sourceRect, const Rect& destRect,
                    int maxTiles) {
    auto destView = std::make_shared<Image<T>>(format, dest);
    auto sourceView = std::make_shared<Image<T>>(format, source);
    ScaleTileList<T> tiles;
    BuildScaleTiles<T>(tiles, destView, sourceView, sourceRect, destRect, 1, maxTiles);
    if (tiles.empty())
        return KVResult::Success;
    // The accumulator starts as a default KVResult, which is Success. SequentialReduce lets one
    // thread at a time run the reducer, so it needs no lock; UnorderedReduce feeds it tiles as
    // they finish.
    return QtConcurrent::blockingMappedReduced<KVResult>(
        tiles, ScaleTile<T>(), ReduceScaleResult,
        QtConcurrent::UnorderedReduce | QtConcurrent::SequentialReduce);
}
}  // namespace

KVResult ScaleParallel(KVResult& result, const KVImageBuffer& dest, const KVImageBuffer& source,
                       int bytesPerChannel, const PixelFormat& format, const Rect& sourceRect,
                       const Rect& destRect, int /*extra*/, int maxTiles) {
    switch (bytesPerChannel) {
        case 1:
            result =
                ScaleTyped<unsigned char>(dest, source, format, sourceRect, destRect, maxTiles);
            break;
        case 2:
            result =
                ScaleTyped<unsigned short>(dest, source, format, sourceRect, destRect, maxTiles);
            break;
        default:
            result = KVResult::Error;
            break;
    }
    return result;
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here. A further component type needs its lines here and a case in ScaleParallel.
template class ScaleTile<unsigned char>;
template class ScaleTile<unsigned short>;
template void BuildScaleTiles<unsigned char>(ScaleTileList<unsigned char>&,
                                             const std::shared_ptr<Image<unsigned char>>&,
                                             const std::shared_ptr<Image<unsigned char>>&,
                                             const Rect&, const Rect&, int, int);
template void BuildScaleTiles<unsigned short>(ScaleTileList<unsigned short>&,
                                              const std::shared_ptr<Image<unsigned short>>&,
                                              const std::shared_ptr<Image<unsigned short>>&,
                                              const Rect&, const Rect&, int, int);

}  // namespace ImageResize
}  // namespace pigmora
