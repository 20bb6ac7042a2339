/*
 * Clusters a whole picture's colours into a palette once, then repaints work rects from it.
 * SegmentWorkingSource fills a fresh segmenter from an 8-bit copy and returns it only after its
 * Setup has run, so a throw on the way leaves the caller with nothing half built. SegmentWorkImage
 * needs that finished segmenter, which it takes as const, and changes only its own images.
 */
#include "styles/segmenter/SegmenterSetup.h"

#include <algorithm>

#include "image/RenderException.h"
#include "imageops/CopyImageOpaque.h"
#include "imageops/GaussianBlur.h"

namespace pigmora {

// SegmentWorkingSource does not apply this range itself, and Setup would accept 2. A request of 1
// gives 3, and 300 gives 256.
int SegmenterClusterCount(int requested) {
    return std::clamp(requested, 3, 256);
}

template <typename T>
std::shared_ptr<Segmenter<T, unsigned char>> SegmentWorkingSource(
    const Image<unsigned char>& source, const Rect& imageRect, double sigma, int clusterCount,
    double blackThreshold, int seed, AbortTester& abort, ProgressUpdateSink& progress) {
    auto segmenter = std::make_shared<Segmenter<T, unsigned char>>(imageRect);
    // The blur works in place and the source is const, hence the copy.
    Image<unsigned char> picture(source.format, source.GetRect());
    picture.CopyFrom(source);
    if (sigma > 0.0) {
        picture.Premultiply();
        ThrowOnResult(GaussianBlurImage(picture, sigma, abort, true, &progress, 0.0, 0.05));
        picture.Unpremultiply();
    }
    ProgressRange clustering(&progress, 0.05, 0.4);
    segmenter->Setup(picture, clusterCount, blackThreshold, seed, abort, &clustering);
    return segmenter;
}

template <typename T>
void SegmentWorkImage(const Image<T>& source, Image<T>& work, double sigma, int reach,
                      const Segmenter<T, unsigned char>& segmenter, AbortTester& abort,
                      ProgressUpdateSink& progress) {
    constexpr T kMax = T(sizeof(T) == 1 ? 255 : 32768);
    const PixelFormat& f = work.format;
    // With reach 16, a work rect spanning 0..100 is segmented over -16..116.
    Image<T> wide(PixelFormat(f.colorSpace, f.colorChannels, false),
                  work.GetRect().Inflated(reach));
    CopyImageOpaque(source, wide);
    ThrowOnResult(GaussianBlurImage(wide, sigma, abort, true, &progress, 0.0, 0.2));
    ProgressRange segmenting(&progress, 0.2, 1.0);
    segmenter.SegmentTile(wide, abort, &segmenting);
    // Only the work rect is copied back, which drops the margin. The wide image has no alpha and
    // is read in plain channel order, while work may store its colours at other offsets, hence
    // ColorIndex.
    const Rect& r = work.GetRect();
    const int colours = f.colorChannels;
    for (int y = r.y0; y < r.y1; ++y) {
        const T* s = wide.PixelPointer(r.x0, y);
        T* d = work.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, s += wide.pixelStep, d += work.pixelStep) {
            for (int c = 0; c < colours; ++c)
                d[f.ColorIndex(c)] = s[c];
            if (f.hasAlpha)
                d[f.AlphaIndex()] = kMax;
        }
    }
}

// The template bodies are visible only here, so a further channel depth needs its own
// instantiations.
template void SegmentWorkImage(const Image<unsigned char>&, Image<unsigned char>&, double, int,
                               const Segmenter<unsigned char, unsigned char>&, AbortTester&,
                               ProgressUpdateSink&);
template void SegmentWorkImage(const Image<unsigned short>&, Image<unsigned short>&, double, int,
                               const Segmenter<unsigned short, unsigned char>&, AbortTester&,
                               ProgressUpdateSink&);
template std::shared_ptr<Segmenter<unsigned char, unsigned char>> SegmentWorkingSource(
    const Image<unsigned char>&, const Rect&, double, int, double, int, AbortTester&,
    ProgressUpdateSink&);
template std::shared_ptr<Segmenter<unsigned short, unsigned char>> SegmentWorkingSource(
    const Image<unsigned char>&, const Rect&, double, int, double, int, AbortTester&,
    ProgressUpdateSink&);

}  // namespace pigmora
