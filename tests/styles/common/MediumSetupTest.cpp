/*
 * Checks AnalyseWorkingSource against a reference that runs the same analysis as a plain sequence
 * of calls. For each set of options the reference images are built once, then the tested function
 * runs with the global thread pool at one thread and at several. Both results are compared with
 * the reference byte by byte, so even a last-bit difference in a float plane fails. The pool's
 * thread count is state shared by the whole process, so it is set just before each run and put
 * back straight after.
 */
#include "styles/common/MediumSetup.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>
#include <cstring>

#include "image/ImageImpl.h"
#include "imageops/EdgeDetector.h"
#include "imageops/GaussianBlur.h"
#include "imageops/Gradients.h"
#include "imageops/GrayConversion.h"
#include "tests/support/TestImages.h"

namespace pigmora {
namespace {

// Rows are compared one at a time over the pixels of the rect, so bytes between the end of one row
// and the start of the next don't count. The rects must match first, because b is read at a's
// coordinates.
template <typename I>
bool SameBytes(const I& a, const I& b) {
    if (a.GetRect() != b.GetRect())
        return false;
    const Rect r = a.GetRect();
    const std::size_t row =
        sizeof(*a.PixelPointer(r.x0, r.y0)) * std::size_t(a.pixelStep) * std::size_t(r.Width());
    for (int y = r.y0; y < r.y1; ++y)
        if (std::memcmp(a.PixelPointer(r.x0, y), b.PixelPointer(r.x0, y), row) != 0)
            return false;
    return true;
}

// The analysis step by step, one after the other: the edges from the colour gradient of the
// blurred working image, then the tensor over the gradient's images.
AnalysisImages OneAfterTheOther(const Image<unsigned char>& source, const AnalysisOptions& o) {
    DummyAbortTester abort;
    ProgressRange progress;
    const Rect r = source.GetRect();
    AnalysisImages a;
    a.working = std::make_shared<Image<unsigned char>>(source.format, r);
    // The analysis works on a copy: premultiplying and blurring must leave the source as it was,
    // since the tensor may be taken from it below.
    a.working->CopyFrom(source);
    a.working->Premultiply();
    if (o.sigma != 0.0f)
        GaussianBlurImage(*a.working, o.sigma, abort, true);
    a.luminance = std::make_shared<SingleChannelImage<unsigned short>>(r);
    ExtractLuminance(*a.working, *a.luminance, abort);
    for (auto* plane : {&a.strength, &a.directionX, &a.directionY})
        *plane = std::make_shared<SingleChannelImage<float>>(r);
    ComputeColorGradient(*a.working, *a.strength, *a.directionX, *a.directionY, true, abort,
                         progress);
    a.edges = std::make_shared<SingleChannelImage<unsigned char>>(r);
    EdgeDetector detector;
    // Detection has to come before the tensor, which is handed the same three planes and would
    // replace the gradient the edges are found from.
    detector.Detect(*a.edges, *a.strength, *a.directionX, *a.directionY, o.edgeFraction, true,
                    abort, progress);
    if (o.structureTensor)
        ComputeStructureTensor(o.tensorFromWorking ? *a.working : source, *a.strength,
                               *a.directionX, *a.directionY, 2.0f * o.sigma, abort, progress);
    return a;
}

// However the steps are spread over the threads, every image must come out as the steps
// make it one after the other: with the tensor from the source, from the working image, and
// without it, on images large enough for bands and with alpha.
TEST(AnalyseWorkingSource, GivesTheImagesOfTheStepsOneAfterTheOther) {
    struct Case {
        AnalysisOptions options;
        PixelFormat format;
    };
    const auto options = [](float sigma, bool fromWorking, bool tensor) {
        AnalysisOptions o;
        o.sigma = sigma;
        o.edgeFraction = 0.85f;
        o.tensorFromWorking = fromWorking;
        o.structureTensor = tensor;
        return o;
    };
    // In the last case sigma 0 skips the blur, and without the tensor the strength and direction
    // planes are compared as the colour gradient left them.
    const Case cases[] = {
        {options(1.3f, false, true), PixelFormat::RGB()},
        {options(0.3f, false, true), PixelFormat::RGBA()},
        {options(1.3f, true, true), PixelFormat::RGBA()},
        {options(0.0f, false, false), PixelFormat::RGB()},
    };
    // 340 by 263 pixels, with an origin off zero and a negative y0, so coordinates taken as
    // counted from 0 would show up.
    const Rect r(3, -2, 343, 261);
    for (const Case& c : cases) {
        const auto source = test::MakeNoise<unsigned char>(c.format, r, 11);
        const AnalysisImages expected = OneAfterTheOther(*source, c.options);
        // At least 4 threads are asked for, even where the machine reports fewer cores.
        for (int threads : {1, std::max(QThread::idealThreadCount(), 4)}) {
            QThreadPool::globalInstance()->setMaxThreadCount(threads);
            AnalysisImages a;
            DummyAbortTester abort;
            ProgressRange progress;
            AnalyseWorkingSource(*source, c.options, a, abort, progress);
            QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
            // Called only when an expectation fails, as the streamed message is not evaluated
            // otherwise.
            const auto where = [&] {
                return ::testing::Message()
                       << "sigma " << c.options.sigma << ", from working "
                       << c.options.tensorFromWorking << ", tensor " << c.options.structureTensor
                       << ", " << threads << " threads";
            };
            EXPECT_TRUE(SameBytes(*a.working, *expected.working)) << where();
            EXPECT_TRUE(SameBytes(*a.luminance, *expected.luminance)) << where();
            EXPECT_TRUE(SameBytes(*a.edges, *expected.edges)) << where();
            EXPECT_TRUE(SameBytes(*a.strength, *expected.strength)) << where();
            EXPECT_TRUE(SameBytes(*a.directionX, *expected.directionX)) << where();
            EXPECT_TRUE(SameBytes(*a.directionY, *expected.directionY)) << where();
        }
    }
}

}  // namespace
}  // namespace pigmora
