// How comics and stylize make their flat colour: the cluster count their 'STcl' asks for, held
// to what the segmenter can label; the segmenter of the whole picture, built aside in the setup
// task so that the caller installs it only once it is complete; and a tile's work image of
// flat colour.
//
// The setup reads the working source only; a tile task writes only its own work image. Aborts leave
// as RenderAbortException, allocation failure as std::bad_alloc. T = unsigned char, unsigned short.
#pragma once

#include <memory>

#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "styles/segmenter/Segmenter.h"

namespace pigmora {

// How much wider than a work rect its flat colour is segmented: the segmenter's despeckling
// and edge smoothing work in place, row after row, and carry what they see at their image's
// border this far at most, in practice.
constexpr int kSegmentTileReach = 16;

// "In practice": now and then a despeckled or smoothed pixel of a cell still differs from the
// whole picture's by a few levels, so the cell layout shows in the bytes. A final render of
// a segmented medium is therefore cut into this many cells on every machine, whatever its
// thread count (each cell's passes run their rows in parallel as well): fifteen, the cells of
// a machine of fifteen threads, so that the files made there stay as they were.
constexpr int kSegmentedFinalCells = 15;

// 3..256: fewer than three tones is no posterisation, and labels are bytes.
int SegmenterClusterCount(int requested);

// A copy of the working source, blurred by `sigma` working pixels when sigma > 0 (a reduced
// source, so that the colours clustered are those the tiles see after their own blur at render
// scale; premultiplied while it is blurred), clustered into a new segmenter over the image
// rect. Progress: the blur 0..0.05, the clustering 0.05..0.4 of `progress`.
template <typename T>
std::shared_ptr<Segmenter<T, unsigned char>> SegmentWorkingSource(
    const Image<unsigned char>& source, const Rect& imageRect, double sigma, int clusterCount,
    double blackThreshold, int seed, AbortTester& abort, ProgressUpdateSink& progress);

// The work image of flat colour: the source over the work rect grown by `reach` (mirrored
// beyond the source), opaque, blurred by `sigma` and segmented, copied into `work`. The
// segmenter despeckles and smooths in place, row after row, so what it does near its image's
// border carries a few pixels on: segmenting a little wider than the work rect keeps that out
// of it. Opaque pixels premultiply to themselves and an opaque alpha blurs to itself, so the
// colours are blurred and segmented alone, without alpha; `work`'s alpha, if any, is set opaque.
// Progress: the blur 0..0.2, the segmentation 0.2..1.
template <typename T>
void SegmentWorkImage(const Image<T>& source, Image<T>& work, double sigma, int reach,
                      const Segmenter<T, unsigned char>& segmenter, AbortTester& abort,
                      ProgressUpdateSink& progress);

}  // namespace pigmora
