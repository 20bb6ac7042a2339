#include "styles/impasto/ImpastoDabOperations.h"

#include <cmath>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "strokes/BrushDabImage.h"
#include "strokes/CreatePaintOperations.h"

namespace pigmora {

namespace {

inline double ClampUnit(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// The loop both builders share: checks, emptying, one operation per brush image in turn.
// make(texture, dab, i, generator) builds operation i and fills its dab.
template <typename Operation, typename Make>
int BuildSet(std::vector<std::shared_ptr<Operation>>& operations, int count, float size, int seed,
             const BrushImageList& brushImages, Make&& make) {
    const int h = PaintDabSide(size);
    const Rect dabRect(0, 0, h, h);
    operations.clear();
    if (count <= 0)
        return 0;
    if (brushImages.empty())
        throw RenderException();
    for (const auto& image : brushImages) {
        if (!image)
            throw RenderException();
    }
    const PixelFormat dabFormat(kColorSpaceGray, 2, true, 0, 1);
    RandomGenerator generator(seed);
    operations.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const Image<unsigned char>& texture = *brushImages[std::size_t(i) % brushImages.size()];
        auto dab = std::make_shared<Image<unsigned short>>(dabFormat, dabRect);
        operations.push_back(make(texture, dab, i, generator));
    }
    return count;
}

}  // namespace

unsigned short ImpastoHeightScale(int i, int count, double c, double d) {
    const double m = ClampUnit(c + (d - c) * ClampUnit(double(i + 1) / double(count)));
    return m == m ? (unsigned short)std::trunc(m * 32768.0) : 0;
}

template <typename T>
int CreateImpastoDabOperations(Image<T>& target, Image<unsigned short>& heightTarget,
                               std::vector<std::shared_ptr<ImpastoOperation<T>>>& operations,
                               int count, float size, double c, double d, double e, double f,
                               int seed, const BrushImageList& brushImages) {
    return BuildSet(
        operations, count, size, seed, brushImages,
        [&](const Image<unsigned char>& texture, std::shared_ptr<Image<unsigned short>> dab, int i,
            RandomGenerator& generator) {
            const double r = generator.NextDoubleInRange(0.5, 1.0);
            auto operation = std::make_shared<ImpastoOperation<T>>(target, heightTarget);
            operation->SetDabImage(dab);
            const double u = 0.75 * e + (e - 0.75 * e) * r;
            MakeBrushDabImage(texture, *dab, 0, ImpastoHeightScale(i, count, c, d), u, f);
            return operation;
        });
}

template <typename T>
int CreateImpastoPaintOperations(Image<T>& target, Image<unsigned short>& heightTarget,
                                 std::vector<std::shared_ptr<PaintOperation<T>>>& operations,
                                 int count, float size, double c, double d, double e, int seed,
                                 const BrushImageList& brushImages) {
    return BuildSet(
        operations, count, size, seed, brushImages,
        [&](const Image<unsigned char>& texture, std::shared_ptr<Image<unsigned short>> dab, int i,
            RandomGenerator& generator) {
            auto operation = std::make_shared<PaintOperation<T>>(target, heightTarget);
            operation->SetDabImage(dab);
            const double w = generator.NextDoubleInRange(0.0, 0.3);
            MakeBrushDabImage(texture, *dab, 0, ImpastoHeightScale(i, count, c, d), e, w * 0.5);
            return operation;
        });
}

template int CreateImpastoDabOperations<unsigned char>(
    Image<unsigned char>&, Image<unsigned short>&,
    std::vector<std::shared_ptr<ImpastoOperation<unsigned char>>>&, int, float, double, double,
    double, double, int, const BrushImageList&);
template int CreateImpastoDabOperations<unsigned short>(
    Image<unsigned short>&, Image<unsigned short>&,
    std::vector<std::shared_ptr<ImpastoOperation<unsigned short>>>&, int, float, double, double,
    double, double, int, const BrushImageList&);
template int CreateImpastoPaintOperations<unsigned char>(
    Image<unsigned char>&, Image<unsigned short>&,
    std::vector<std::shared_ptr<PaintOperation<unsigned char>>>&, int, float, double, double,
    double, int, const BrushImageList&);
template int CreateImpastoPaintOperations<unsigned short>(
    Image<unsigned short>&, Image<unsigned short>&,
    std::vector<std::shared_ptr<PaintOperation<unsigned short>>>&, int, float, double, double,
    double, int, const BrushImageList&);

}  // namespace pigmora
