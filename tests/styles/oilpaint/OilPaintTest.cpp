/*
 * Runs the shared medium contract on the oil paint medium and checks the blurred source it can ask
 * for region by region. The blur test computes a slow Gaussian of a whole photo, then requests two
 * overlapping rectangles of that photo from BlurredSourceRegion. Bytes in the overlap must be
 * equal, so neighbouring tiles can meet without a seam, while one level of difference from the
 * slow result is allowed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "styles/common/BlurredSource.h"
#include "styles/oilpaint/PaintPipelineData.h"
#include "styles/oilpaint/PaintStrokeRenderer.h"
#include "tests/support/MediumContract.h"

namespace pigmora {
namespace {

using test::MediumContract;

INSTANTIATE_TEST_SUITE_P(OilPaint, MediumContract,
                         ::testing::Values(test::MediumCase{
                             "FiOP"_key, "PaintBrush*.png", "PaintBrush3-01.png",
                             test::PaintingCache<PaintPipelineData>}));

// A plain Gaussian of the whole image (radius 8 sigma, edges replicated, double precision).
Image<unsigned char> ReferenceBlur(const Image<unsigned char>& source, float sigma) {
    // The rect must start at (0, 0): the loops begin at 0, and x1 and y1 serve as width and height
    // in the clamps and the row stride.
    const Rect r = source.GetRect();
    // At 8 sigma a weight is exp(-32), about 1e-14, so the tail cut off is far below one level.
    // Sigma 2 gives radius 16 and 33 weights.
    const int radius = int(std::ceil(8.0 * sigma));
    std::vector<double> w;
    double sum = 0;
    for (int k = -radius; k <= radius; ++k)
        sum += w.emplace_back(std::exp(-double(k * k) / (2.0 * sigma * sigma)));
    // The horizontal pass is kept in double, so rounding happens once, after the vertical pass.
    std::vector<double> rows(std::size_t(r.Area()) * 3);
    for (int y = 0; y < r.y1; ++y)
        for (int x = 0; x < r.x1; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int k = -radius; k <= radius; ++k)
                    v += w[std::size_t(k + radius)] *
                         source.PixelPointer(std::clamp(x + k, 0, r.x1 - 1), y)[c];
                rows[(std::size_t(y) * r.x1 + x) * 3 + c] = v / sum;
            }
    Image<unsigned char> out(source.format, r);
    for (int y = 0; y < r.y1; ++y)
        for (int x = 0; x < r.x1; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int k = -radius; k <= radius; ++k)
                    v += w[std::size_t(k + radius)] *
                         rows[(std::size_t(std::clamp(y + k, 0, r.y1 - 1)) * r.x1 + x) * 3 + c];
                // Dividing by the sum makes this a weighted mean of bytes, which stays within 0 to
                // 255 and fits the cast. Halves round up: 17.5 becomes 18.
                out.PixelPointer(x, y)[c] = static_cast<unsigned char>(std::floor(v / sum + 0.5));
            }
    return out;
}

// The tile's blurred source covers only the tile and the blur's reach: any two regions agree
// exactly where they overlap, and both are the Gaussian of the whole source within one level.
TEST(BlurredSource, RegionsAgreeWithEachOtherAndWithTheWholeSourceBlur) {
    const auto buffer = test::LoadPhotoBuffer("coffee.jpg", 1, 200);
    const Image<unsigned char> source(PixelFormat::RGB(), *buffer);
    DummyAbortTester abort;
    for (float sigma : {0.6f, 2.0f, 5.0f}) {
        const Image<unsigned char> whole = ReferenceBlur(source, sigma);
        const auto a = BlurredSourceRegion(source, Rect(50, 40, 120, 100), sigma, abort, nullptr);
        const auto b = BlurredSourceRegion(source, Rect(0, 0, 90, 133), sigma, abort, nullptr);
        EXPECT_EQ(a->GetRect(), Rect(50, 40, 120, 100));
        EXPECT_EQ(b->GetRect(), Rect(0, 0, 90, 133));
        int worst = 0;
        for (int y = 40; y < 100; ++y)
            for (int x = 50; x < 120; ++x)
                for (int c = 0; c < 3; ++c) {
                    worst = std::max(worst, std::abs(int(a->PixelPointer(x, y)[c]) -
                                                     int(whole.PixelPointer(x, y)[c])));
                    // Region b ends at x = 90 and covers all the rows compared, so the overlap is
                    // x 50 to 89 and y 40 to 99.
                    if (x < 90) {
                        ASSERT_EQ(a->PixelPointer(x, y)[c], b->PixelPointer(x, y)[c])
                            << x << "," << y;
                    }
                }
        EXPECT_LE(worst, 1) << "sigma " << sigma;
    }
}

}  // namespace
}  // namespace pigmora
