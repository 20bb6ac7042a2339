/*
 * Checks that gradients, edge detection, the structure tensor and Gaussian blur do not depend on
 * the thread count. The first test runs the same noise image through the analysis steps twice,
 * into two sets of result planes, and compares them byte for byte. The second compares an in-place
 * blur of a whole image with separate blurs of its channels. Both steer the work through the
 * global Qt thread pool, so the limit set there is shared state that each run must set first and
 * reset afterwards.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>
#include <cstring>

#include "image/ImageImpl.h"
#include "imageops/EdgeDetector.h"
#include "imageops/GaussianBlur.h"
#include "imageops/Gradients.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

// The analysis of an image large enough for parallel bands, once on one thread and once on
// every thread the machine has: the bands must give the bytes of the row-by-row loops.
struct Analysis {
    explicit Analysis(const Rect& r)
        : strength(r), dx(r), dy(r), tensor(r), tx(r), ty(r), edges(r) {}
    SingleChannelImage<float> strength, dx, dy, tensor, tx, ty;
    SingleChannelImage<unsigned char> edges;
};

// The order matters: the detector takes the strength, dx and dy planes that the gradient step has
// just filled, while the tensor step starts again from the source.
template <typename T>
void Analyse(const Image<T>& source, Analysis& out, int threads) {
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    DummyAbortTester abort;
    ProgressRange progress;
    ComputeColorGradient(source, out.strength, out.dx, out.dy, true, abort, progress);
    EdgeDetector detector;
    detector.Detect(out.edges, out.strength, out.dx, out.dy, 0.9f, true, abort, progress);
    ComputeStructureTensor(source, out.tensor, out.tx, out.ty, 3.0f, abort, progress);
    // The pool belongs to the whole process, so later tests get Qt's default limit back.
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

// Compares only Width() elements per row, so bytes between rows cannot matter. For floats this is
// stricter than ==: 0.0 and -0.0 differ. Both images must cover a's rect.
template <typename I>
bool SameBytes(const I& a, const I& b) {
    const Rect r = a.GetRect();
    for (int y = r.y0; y < r.y1; ++y)
        if (std::memcmp(a.ValuePointer(r.x0, y), b.ValuePointer(r.x0, y),
                        sizeof(*a.ValuePointer(r.x0, y)) * std::size_t(r.Width())) != 0)
            return false;
    return true;
}

template <typename T>
class ParallelAnalysisTest : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(ParallelAnalysisTest, ChannelTypes);

TYPED_TEST(ParallelAnalysisTest, BandsGiveTheBytesOfOneThread) {
    // 257 rows are 4 * 64 + 1, so four equal bands would leave one row over.
    const Rect r(0, 0, 331, 257);
    const auto source = test::MakeNoise<TypeParam>(PixelFormat::RGBA(), r, 5);
    Analysis one(r), many(r);
    Analyse(*source, one, 1);
    // At least 4 threads, even on a machine with one or two cores.
    Analyse(*source, many, std::max(QThread::idealThreadCount(), 4));
    EXPECT_TRUE(SameBytes(one.strength, many.strength));
    EXPECT_TRUE(SameBytes(one.dx, many.dx));
    EXPECT_TRUE(SameBytes(one.dy, many.dy));
    EXPECT_TRUE(SameBytes(one.edges, many.edges));
    EXPECT_TRUE(SameBytes(one.tensor, many.tensor));
    EXPECT_TRUE(SameBytes(one.tx, many.tx));
    EXPECT_TRUE(SameBytes(one.ty, many.ty));
}

// A large image's planes are blurred side by side: each must come out as that channel
// blurred alone, on one thread or on many.
TYPED_TEST(ParallelAnalysisTest, ImageBlurPlanesMatchEachChannelBlurredAlone) {
    using T = TypeParam;
    const Rect r(0, 0, 300, 260);
    const auto source = test::MakeNoise<T>(PixelFormat::RGBA(), r, 9);
    DummyAbortTester abort;
    for (int threads : {1, std::max(QThread::idealThreadCount(), 4)}) {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        // The blur overwrites its image, so each thread count starts from a new copy and source
        // stays intact for the single planes.
        Image<T> image(source->format, r);
        image.CopyFrom(*source);
        ASSERT_EQ(GaussianBlurImage(image, 3.5, abort, true), KVResult::Success);
        for (int c = 0; c < 4; ++c) {
            SingleChannelImage<T> plane(r);
            // The loops start at 0 because r does; a rect with another origin would need r.x0 and
            // r.y0 here.
            for (int y = 0; y < r.y1; ++y)
                for (int x = 0; x < r.x1; ++x)
                    *plane.ValuePointer(x, y) = source->PixelPointer(x, y)[c];
            ASSERT_EQ(GaussianBlurSingleChannel(plane, 3.5, abort, true), KVResult::Success);
            for (int y = 0; y < r.y1; ++y)
                for (int x = 0; x < r.x1; ++x)
                    ASSERT_EQ(image.PixelPointer(x, y)[c], *plane.ValuePointer(x, y))
                        << threads << " threads, channel " << c << " at " << x << "," << y;
        }
    }
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

}  // namespace
}  // namespace pigmora
