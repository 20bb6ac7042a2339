#include "styles/impasto/ImpastoPickups.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <vector>

#include "ImpastoTestSupport.h"
#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "strokes/RenderStrokeQuads.h"
#include "styles/impasto/ImpastoStrokeRenderer.h"
#include "support/TestProgress.h"

namespace pigmora {
namespace {

using namespace impasto_test;

// A dab image whose coverage, height and alpha vary over it, so that a pixel drawn from the
// wrong texel (or twice, or not at all) shows in the pickups.
std::shared_ptr<Image<unsigned short>> VaryingDab(int w, int h, int variant) {
    auto dab = std::make_shared<Image<unsigned short>>(kDabFormat, Rect(0, 0, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned short* p = dab->PixelPointer(x, y);
            p[0] = (unsigned short)(9000 + (x * 977 + y * 431 + variant * 2711) % 23000);
            p[1] = (unsigned short)(1000 + (x * 131 + y * 89) % 9000);
            p[2] = (unsigned short)(14000 + (x * 313 + y * 197 + variant * 5003) % 18000);
        }
    return dab;
}

Pixel<unsigned char> RandomColour(RandomGenerator& g) {
    return Colour(g.NextInt(256), g.NextInt(256), g.NextInt(256), g.NextInt(3) == 0 ? 170 : 255);
}

// A path of 1 to 3 bent segments inside the picture.
StrokePath RandomPath(RandomGenerator& g, const Rect& within) {
    StrokePath p;
    p.width = 2.0 + g.NextDouble(7.0);
    const int segments = 1 + g.NextInt(3);
    const auto point = [&] {
        return DoublePoint{within.x0 + g.NextDouble(within.Width()),
                           within.y0 + g.NextDouble(within.Height())};
    };
    p.points.push_back(point());
    for (int s = 0; s < segments; ++s)
        for (int k = 0; k < 3; ++k)
            p.points.push_back(point());
    p.color = RandomColour(g);
    return p;
}

template <typename T>
struct Pass {
    std::vector<StrokeRecord> dabs;
    std::vector<StrokePath> paths, edges;
    std::vector<std::shared_ptr<Image<unsigned short>>> dabImages, pathImages, edgeImages;

    // spread: the picture is spread times 64 x 48 pixels, with spread squared times the dabs.
    explicit Pass(int seed, int pathCount = 36, int spread = 1) {
        RandomGenerator g(seed);
        const Rect inside(4, 4, 64 * spread - 4, 48 * spread - 4);
        for (int i = 0; i < 90 * spread * spread; ++i)
            dabs.push_back(Dab(float(g.NextDouble(64.0 * spread)),
                               float(g.NextDouble(48.0 * spread)), float(3.0 + g.NextDouble(8.0)),
                               float(g.NextDouble(30.0) - 15.0), float(g.NextDouble(30.0) - 15.0),
                               RandomColour(g)));
        for (int i = 0; i < pathCount; ++i)
            paths.push_back(RandomPath(g, inside));
        for (int i = 0; i < 14; ++i)
            edges.push_back(RandomPath(g, inside));
        // Paths without pixels to draw keep their place in the lists.
        paths[5].points.resize(1);
        edges[3].points.clear();
        for (int i = 0; i < 3; ++i)
            dabImages.push_back(VaryingDab(12 + 3 * i, 10 + 2 * i, i));
        for (int i = 0; i < 4; ++i)
            pathImages.push_back(VaryingDab(20 + 5 * i, 9 + i, 10 + i));
        for (int i = 0; i < 2; ++i)
            edgeImages.push_back(VaryingDab(16, 8 + 2 * i, 20 + i));
    }

    ImpastoPassOperations<T> Operations(Image<T>& target, Image<unsigned short>& height) const {
        ImpastoPassOperations<T> ops;
        for (const auto& d : dabImages) {
            ops.dabs.push_back(std::make_shared<PaintOperation<T>>(target, height));
            ops.dabs.back()->SetDabImage(d);
        }
        for (const auto* images : {&pathImages, &edgeImages})
            for (const auto& d : *images) {
                auto op = std::make_shared<ImpastoOperation<T>>(target, height);
                op->SetDabImage(d);
                (images == &pathImages ? ops.paths : ops.edges).push_back(op);
            }
        return ops;
    }
};

// What the pickups stand for: the pass painted on one canvas in order (the dabs, then each path
// with the canvas under its start as it is just before the path), read path by path.
template <typename T>
ImpastoPassPickups<T> PaintedInOrder(const Pass<T>& pass, float scale) {
    const Rect canvasRect(-80, -80, 400, 300);
    Image<T> canvas(kLayerFormat, canvasRect);
    Image<unsigned short> height(kHeightFormat, canvasRect);
    canvas.Fill(0);
    height.Fill(0);
    const ImpastoPassOperations<T> ops = pass.Operations(canvas, height);
    DummyAbortTester abort;
    test::NoProgress progress;
    std::vector<std::shared_ptr<ColorOperation<T>>> dabOps(ops.dabs.begin(), ops.dabs.end());
    RenderStrokeQuads(pass.dabs, canvas, height, Rect(-1000, -1000, 1000, 1000), dabOps, scale,
                      abort, progress);
    ImpastoStrokeRenderer<T, unsigned char> renderer;
    ImpastoPassPickups<T> out;
    for (const auto* list : {&pass.paths, &pass.edges}) {
        auto& picked = list == &pass.paths ? out.paths : out.edges;
        const auto& listOps = list == &pass.paths ? ops.paths : ops.edges;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const StrokePath& path = (*list)[i];
            PickupColor<T> under{};
            if (path.points.size() >= 4) {
                const int x = int(std::floor(path.points[0].x * scale + 0.5));
                const int y = int(std::floor(path.points[0].y * scale + 0.5));
                const T* v = canvas.PixelPointer(x, y);
                for (int c = 0; c < kLayerFormat.totalChannels; ++c)
                    under[std::size_t(c)] = v[c];
            }
            picked.push_back(under);
            const std::vector<PickupColor<T>> one{under};
            renderer.DrawPaths({path}, canvas, {listOps[i % listOps.size()]}, scale, abort,
                               progress, &one);
        }
    }
    return out;
}

template <typename T>
class ImpastoPickupsTyped : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(ImpastoPickupsTyped, ChannelTypes);

// Dabs and bent paths crossing each other many times over a small picture, at two scales and
// on one thread and many: every pickup is the pixel the canvas painted in order holds. The
// crowded passes lay paths under paths many deep, the wide one with more of them at each
// depth than one thread takes.
TYPED_TEST(ImpastoPickupsTyped, AreTheCanvasPaintedInOrderUnderEachStart) {
    using T = TypeParam;
    const struct {
        int seed, paths, spread;
    } cases[] = {{3, 36, 1}, {11, 36, 1}, {7, 600, 1}, {5, 700, 4}};
    for (const auto& c : cases) {
        const int seed = c.seed;
        const Pass<T> pass(seed, c.paths, c.spread);
        for (const float scale : {1.0f, 0.75f}) {
            const ImpastoPassPickups<T> expected = PaintedInOrder(pass, scale);
            int covered = 0;
            for (const auto& p : expected.paths)
                covered += p[3] != 0 ? 1 : 0;
            ASSERT_GT(covered, 20) << "the fixture must paint under most starts";
            for (const int threads : {1, std::max(QThread::idealThreadCount(), 4)}) {
                QThreadPool::globalInstance()->setMaxThreadCount(threads);
                Image<T> unused(kLayerFormat, Rect(0, 0, 1, 1));
                Image<unsigned short> unusedHeight(kHeightFormat, Rect(0, 0, 1, 1));
                DummyAbortTester abort;
                test::NoProgress progress;
                ImpastoPassPickups<T> got;
                ComputeImpastoPickups(pass.dabs, pass.paths, pass.edges,
                                      pass.Operations(unused, unusedHeight), kLayerFormat, scale,
                                      abort, progress, got);
                QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
                EXPECT_EQ(got.paths, expected.paths) << seed << " " << scale << " " << threads;
                EXPECT_EQ(got.edges, expected.edges) << seed << " " << scale << " " << threads;
            }
        }
    }
}

TEST(ImpastoPickups, AnAbortLeavesAsAnAbort) {
    const Pass<unsigned char> pass(5);
    Image<unsigned char> unused(kLayerFormat, Rect(0, 0, 1, 1));
    Image<unsigned short> unusedHeight(kHeightFormat, Rect(0, 0, 1, 1));
    test::AlwaysAbort abort;
    test::NoProgress progress;
    ImpastoPassPickups<unsigned char> got;
    EXPECT_THROW(ComputeImpastoPickups(pass.dabs, pass.paths, pass.edges,
                                       pass.Operations(unused, unusedHeight), kLayerFormat, 1.0f,
                                       abort, progress, got),
                 RenderAbortException);
}

}  // namespace
}  // namespace pigmora
