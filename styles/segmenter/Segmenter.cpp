#include "styles/segmenter/Segmenter.h"

#include "image/RenderException.h"

namespace pigmora {

template <typename T, typename Label>
Segmenter<T, Label>::Segmenter(const Rect& reference) : referenceRect(reference) {}

template <typename T, typename Label>
KVResult Segmenter<T, Label>::Setup(const Image<unsigned char>&, int, double, int, AbortTester&,
                                    ProgressUpdateSink*) {
    throw RenderException();
}

template <typename T, typename Label>
KVResult Segmenter<T, Label>::SegmentTile(Image<T>&, AbortTester&, ProgressUpdateSink*) const {
    throw RenderException();
}

template <typename T, typename Label>
KVResult Segmenter<T, Label>::RunKMeans(const Image<unsigned char>&, const Image<float>&,
                                        SingleChannelImage<Label>&, AbortTester&,
                                        ProgressUpdateSink*) {
    throw RenderException();
}

template <typename T, typename Label>
KVResult Segmenter<T, Label>::ApplyClusterLightness(Image<T>&, const SingleChannelImage<Label>&,
                                                    AbortTester&, ProgressUpdateSink*) const {
    throw RenderException();
}

template class Segmenter<unsigned char, unsigned char>;
template class Segmenter<unsigned short, unsigned char>;

}  // namespace pigmora
