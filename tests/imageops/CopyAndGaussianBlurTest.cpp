/*
 * Checks that the part of the source overlapping the destination is copied in and that the whole
 * destination is blurred afterwards, even when the rects do not meet. The expected image is made
 * by copying the overlap by hand and calling GaussianBlurSingleChannel with the same sigma. Values
 * are compared exactly, so both ways must do the same float arithmetic.
 */
#include "imageops/CopyAndGaussianBlur.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/ImageImpl.h"
#include "image/RenderException.h"
#include "imageops/GaussianBlur.h"

namespace pigmora {
namespace {

// Reports an abort from the first query, so a path that never asks would fail the test by not
// throwing.
class AbortNow : public AbortTester {
public:
    bool IsAborted() override { return true; }
};

// Values lie between base and base + 10/11, so ramps with bases 0 and 5 share no value and a
// wrongly copied pixel stands out.
SingleChannelImage<float> Ramp(const Rect& r, float base) {
    SingleChannelImage<float> image(r);
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            *image.ValuePointer(x, y) = base + float((x * 7 + y * 3) % 11) / 11;
    }
    return image;
}

std::vector<float> Values(const SingleChannelImage<float>& image) {
    std::vector<float> out;
    const Rect& r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            out.push_back(*image.ValuePointer(x, y));
    }
    return out;
}

TEST(CopyAndGaussianBlur, CopiesTheOverlapThenBlursTheWholeDestination) {
    const Rect sourceRect(0, 0, 10, 8), destRect(4, 3, 14, 12);
    const auto source = Ramp(sourceRect, 0.0f);
    for (double sigma : {0.0, 0.005, 0.3, 2.0}) {
        SCOPED_TRACE(sigma);
        auto dest = Ramp(destRect, 5.0f);
        auto expected = Ramp(destRect, 5.0f);
        // The rects overlap in x 4..9 and y 3..7.
        for (int y = 3; y < 8; ++y) {
            for (int x = 4; x < 10; ++x)
                *expected.ValuePointer(x, y) = *source.ValuePointer(x, y);
        }
        DummyAbortTester abort;
        GaussianBlurSingleChannel(expected, sigma, abort, true);
        CopyAndGaussianBlur(sigma, source, dest, abort, nullptr);
        EXPECT_EQ(Values(dest), Values(expected));
    }
}

TEST(CopyAndGaussianBlur, DisjointRectsStillBlurTheDestination) {
    const auto source = Ramp(Rect(0, 0, 6, 6), 0.0f);
    auto dest = Ramp(Rect(20, 20, 28, 27), 3.0f);
    auto expected = Ramp(Rect(20, 20, 28, 27), 3.0f);
    DummyAbortTester abort;
    GaussianBlurSingleChannel(expected, 1.5, abort, true);
    CopyAndGaussianBlur(1.5, source, dest, abort, nullptr);
    EXPECT_EQ(Values(dest), Values(expected));
    // Rules out a call that leaves the destination unblurred.
    EXPECT_NE(Values(dest), Values(Ramp(Rect(20, 20, 28, 27), 3.0f)));
}

TEST(CopyAndGaussianBlur, AbortsOfBothPathsThrow) {
    const auto source = Ramp(Rect(0, 0, 6, 6), 0.0f);
    for (double sigma : {0.3, 2.0}) {
        auto dest = Ramp(Rect(0, 0, 6, 6), 1.0f);
        AbortNow abort;
        EXPECT_THROW(CopyAndGaussianBlur(sigma, source, dest, abort, nullptr),
                     RenderAbortException);
    }
}

}  // namespace
}  // namespace pigmora
