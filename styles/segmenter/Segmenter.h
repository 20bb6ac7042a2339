// The flat, posterised colour that comics and stylize lay under their marks. Setup clusters
// the colours of the whole picture once, in CIE L*a*b*, into a small palette (k-means from
// seed points drawn in the reference rect); SegmentTile then labels every pixel of a tile with
// its nearest centre, removes isolated labels, and gives each pixel the lightness of its
// cluster while it keeps its own a* and b*. Pixels greyer than the black threshold get
// lightness 0.
//
// T = unsigned char (0..255), unsigned short (0..32768): the depth of the tiles. The picture
// of Setup is 8-bit at both depths. Label = unsigned char, so at most 256 clusters.
//
// Threads: Setup runs alone; afterwards any number of SegmentTile calls may run at once, each
// writing only its own tile. Same picture, count, seed and reference rect give the same
// centres bit for bit, whatever the number of threads.
#pragma once

#include <vector>

#include "image/Image.h"
#include "image/KVResult.h"
#include "image/Pixel.h"
#include "image/Progress.h"
#include "image/Rect.h"

namespace pigmora {

template <typename T, typename Label = unsigned char>
class Segmenter {
public:
    explicit Segmenter(const Rect& referenceRect);

    // clusterCount below 2 gives 2 (callers keep it at most 256); blackThreshold is a fraction
    // of full scale, clamped to 0..1. Aborts leave as RenderAbortException, allocation failure
    // as std::bad_alloc. Progress 0.2..0.4 of sink (may be null).
    KVResult Setup(const Image<unsigned char>& picture, int clusterCount, double blackThreshold,
                   int seed, AbortTester& abort, ProgressUpdateSink* sink);
    // Rewrites the tile's colours in place (RGB, alpha optional and kept). Throws
    // RenderException when no Setup has finished. Progress 0.7..1 of sink (may be null).
    KVResult SegmentTile(Image<T>& tile, AbortTester& abort, ProgressUpdateSink* sink) const;

    // True once a Setup has finished: only then are the centres a palette.
    bool IsSetUp() const { return setUp_; }

    // The inner steps of the two passes, public for their tests.
    KVResult RunKMeans(const Image<unsigned char>& picture, const Image<float>& lab,
                       SingleChannelImage<Label>& labels, AbortTester& abort,
                       ProgressUpdateSink* sink);
    KVResult ApplyClusterLightness(Image<T>& tile, const SingleChannelImage<Label>& labels,
                                   AbortTester& abort, ProgressUpdateSink* sink) const;

    int maxIterations = 3;
    int minChangedLabels = 100;
    Rect referenceRect;
    std::vector<Pixel<float>> centers;
    T blackThreshold = 0;
    int clusterCount = 0;
    int seed = 0;

private:
    bool setUp_ = false;
};

extern template class Segmenter<unsigned char, unsigned char>;
extern template class Segmenter<unsigned short, unsigned char>;

}  // namespace pigmora
