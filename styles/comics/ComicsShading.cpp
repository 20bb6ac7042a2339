#include "styles/comics/ComicsShading.h"

#include "image/RenderException.h"

namespace pigmora {

ShadingTextureGrid::ShadingTextureGrid(const Rect& r, int cellSize)
    : rect(r), cellRect(0, 0, cellSize, cellSize) {}

KVResult ShadingTextureGrid::AddTexture(const std::shared_ptr<Image<unsigned char>>&) {
    throw RenderException();
}

int ShadingTextureGrid::GridWidth() const {
    throw RenderException();
}
int ShadingTextureGrid::GridHeight() const {
    throw RenderException();
}

template <typename T>
void ApplyShadingTextures(const StageRunInfo<T>&, SingleChannelImage<T>&,
                          const SingleChannelImage<unsigned short>&, double, int, float,
                          const BrushTexture&, AbortTester&, ProgressUpdateSink*) {
    throw RenderException();
}

template void ApplyShadingTextures<unsigned char>(const StageRunInfo<unsigned char>&,
                                                  SingleChannelImage<unsigned char>&,
                                                  const SingleChannelImage<unsigned short>&, double,
                                                  int, float, const BrushTexture&, AbortTester&,
                                                  ProgressUpdateSink*);
template void ApplyShadingTextures<unsigned short>(const StageRunInfo<unsigned short>&,
                                                   SingleChannelImage<unsigned short>&,
                                                   const SingleChannelImage<unsigned short>&,
                                                   double, int, float, const BrushTexture&,
                                                   AbortTester&, ProgressUpdateSink*);

}  // namespace pigmora
