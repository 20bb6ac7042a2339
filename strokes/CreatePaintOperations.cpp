#include "strokes/CreatePaintOperations.h"

#include <cmath>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "strokes/BrushDabImage.h"

namespace pigmora {

namespace {

constexpr int kMinimumDabSide = 3;
constexpr int kMaximumDabSide = 32767;

inline double ClampUnit(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// trunc(clamp(v, 0, 1) * 32768); NaN gives 0.
inline unsigned short UnitToChannel(double v) {
    return (unsigned short)std::trunc(ClampUnit(v == v ? v : 0.0) * 32768.0);
}

}  // namespace

int PaintDabSide(float brushSize) {
    const float side = std::ceil(brushSize);
    if (!(side >= float(kMinimumDabSide)))
        return kMinimumDabSide;
    if (side >= float(kMaximumDabSide))
        return kMaximumDabSide;
    return int(side);
}

template <typename T>
int CreatePaintOperations(Image<T>& target, Image<unsigned short>& heightMap,
                          std::vector<std::shared_ptr<PaintOperation<T>>>& operations, int count,
                          float brushSize, double coverageScale, double heightBase, int seed,
                          float greyMixRange,
                          const std::vector<std::shared_ptr<Image<unsigned char>>>& textures) {
    const int h = PaintDabSide(brushSize);
    const Rect dabRect(0, 0, h, h);
    const std::size_t K = textures.size();
    operations.clear();
    if (count <= 0)
        return 0;
    if (K == 0)
        throw RenderException();
    for (const auto& texture : textures) {
        if (!texture)
            throw RenderException();
    }
    const PixelFormat dabFormat(kColorSpaceGray, 2, true, 0, 1);
    RandomGenerator generator(seed);
    const double half = double(greyMixRange) * 0.5;
    const double c = coverageScale;
    const unsigned short base = UnitToChannel(1.0 - heightBase);
    operations.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const Image<unsigned char>& texture = *textures[std::size_t(i) % K];
        auto operation = std::make_shared<PaintOperation<T>>(target, heightMap);
        operation->SetDabImage(std::make_shared<Image<unsigned short>>(dabFormat, dabRect));
        const unsigned short scale =
            UnitToChannel(0.5 * c + (1.0 - 0.5 * c) * double(i + 1) / double(count));
        const double greyMix = generator.NextDouble(half);
        MakeBrushDabImage(texture, *operation->dabImage, base, scale, c, greyMix);
        operations.push_back(std::move(operation));
    }
    return count;
}

template int CreatePaintOperations<unsigned char>(
    Image<unsigned char>&, Image<unsigned short>&,
    std::vector<std::shared_ptr<PaintOperation<unsigned char>>>&, int, float, double, double, int,
    float, const std::vector<std::shared_ptr<Image<unsigned char>>>&);
template int CreatePaintOperations<unsigned short>(
    Image<unsigned short>&, Image<unsigned short>&,
    std::vector<std::shared_ptr<PaintOperation<unsigned short>>>&, int, float, double, double, int,
    float, const std::vector<std::shared_ptr<Image<unsigned char>>>&);

}  // namespace pigmora
