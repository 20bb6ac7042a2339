#include "styles/comics/ComicsHalftone.h"

#include "image/RenderException.h"

namespace pigmora {

template <typename T>
void AddHalftoneScreen(Image<T>&, const Image<T>&, int, const Pixel<T>&, double, double,
                       const StageRunInfo<T>&, AbortTester&, ProgressUpdateSink*) {
    throw RenderException();
}

template <typename T>
void RenderColorHalftone(Image<T>&, double, float, const StageRunInfo<T>&, AbortTester&,
                         ProgressUpdateSink*) {
    throw RenderException();
}

template <typename T>
void RenderMonoHalftone(Image<T>&, const SingleChannelImage<unsigned short>&, const Image<T>&,
                        double, float, const StageRunInfo<T>&, AbortTester&, ProgressUpdateSink*) {
    throw RenderException();
}

#define PIGMORA_HALFTONE(T)                                                                      \
    template void AddHalftoneScreen<T>(Image<T>&, const Image<T>&, int, const Pixel<T>&, double, \
                                       double, const StageRunInfo<T>&, AbortTester&,             \
                                       ProgressUpdateSink*);                                     \
    template void RenderColorHalftone<T>(Image<T>&, double, float, const StageRunInfo<T>&,       \
                                         AbortTester&, ProgressUpdateSink*);                     \
    template void RenderMonoHalftone<T>(Image<T>&, const SingleChannelImage<unsigned short>&,    \
                                        const Image<T>&, double, float, const StageRunInfo<T>&,  \
                                        AbortTester&, ProgressUpdateSink*);
PIGMORA_HALFTONE(unsigned char)
PIGMORA_HALFTONE(unsigned short)
#undef PIGMORA_HALFTONE

}  // namespace pigmora
