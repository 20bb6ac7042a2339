#include "styles/common/BlurredSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/TestImages.h"

namespace pigmora {
namespace {

// The blur as plain loops, one pixel and one tap at a time: each sum starts at zero and adds
// wk * value over the kernel in order, straight alpha premultiplied before and divided out
// after, the result rounded and clamped.
template <typename T>
Image<T> PlainBlur(const Image<T>& source, const Rect& region, float sigma) {
    constexpr double kMax = sizeof(T) == 1 ? 255.0 : 32768.0;
    const Rect src = source.GetRect();
    const Rect out = region.Intersected(src);
    const int radius = BlurReach(sigma);
    std::vector<double> w;
    double total = 0.0;
    for (int k = -radius; k <= radius; ++k)
        total += w.emplace_back(
            std::exp(-double(k) * double(k) / (2.0 * double(sigma) * double(sigma))));
    for (double& v : w)
        v /= total;
    const PixelFormat& f = source.format;
    const int n = f.totalChannels, alpha = f.AlphaIndex();
    const bool straight = f.hasAlpha && f.straightAlpha;
    const auto value = [&](int x, int y, int c) {
        const T* p = source.PixelPointer(std::clamp(x, src.x0, src.x1 - 1),
                                         std::clamp(y, src.y0, src.y1 - 1));
        return (!straight || c == alpha) ? double(p[c]) : double(p[c]) * double(p[alpha]) / kMax;
    };
    // Across first, over the rows the vertical taps reach (the edge rows replicated).
    const int y0 = std::max(src.y0, out.y0 - radius), y1 = std::min(src.y1, out.y1 + radius);
    std::vector<double> across(std::size_t(y1 - y0) * std::size_t(out.Width()) * std::size_t(n));
    const auto at = [&](int x, int y, int c) -> double& {
        return across[(std::size_t(y - y0) * std::size_t(out.Width()) + std::size_t(x - out.x0)) *
                          std::size_t(n) +
                      std::size_t(c)];
    };
    for (int y = y0; y < y1; ++y)
        for (int x = out.x0; x < out.x1; ++x)
            for (int c = 0; c < n; ++c) {
                double s = 0.0;
                for (int k = -radius; k <= radius; ++k)
                    s += w[std::size_t(k + radius)] * value(x + k, y, c);
                at(x, y, c) = s;
            }
    Image<T> result(f, out);
    for (int y = out.y0; y < out.y1; ++y)
        for (int x = out.x0; x < out.x1; ++x) {
            std::vector<double> s(std::size_t(n), 0.0);
            for (int c = 0; c < n; ++c)
                for (int k = -radius; k <= radius; ++k)
                    s[std::size_t(c)] +=
                        w[std::size_t(k + radius)] * at(x, std::clamp(y + k, y0, y1 - 1), c);
            const double a = straight ? s[std::size_t(alpha)] : kMax;
            for (int c = 0; c < n; ++c) {
                double v = s[std::size_t(c)];
                if (straight && c != alpha)
                    v = a > 0.0 ? v * kMax / a : 0.0;
                result.PixelPointer(x, y)[c] = T(std::clamp(std::floor(v + 0.5), 0.0, kMax));
            }
        }
    return result;
}

// Seeded noise over the whole range with a block of full intensity and, in the alpha channel,
// a transparent block wider than any reach tested, so sums of zero alpha occur.
template <typename T>
std::shared_ptr<Image<T>> Source(const PixelFormat& format, const Rect& rect) {
    constexpr int kTop = sizeof(T) == 1 ? 255 : 32768;
    RandomGenerator random(11);
    const int alpha = format.hasAlpha ? format.AlphaIndex() : -1;
    return test::MakeImage<T>(format, rect, [&](int x, int y, int c) {
        const int noise = random.NextInt(kTop + 1);
        if (c == alpha && x < rect.x0 + 27 && y >= rect.y1 - 25)
            return 0;
        return x >= rect.x1 - 6 && y < rect.y0 + 5 ? kTop : noise;
    });
}

template <typename T>
void ExpectPlainBytes() {
    const Rect src(3, -2, 50, 33);  // odd sizes, away from the origin
    const PixelFormat formats[] = {
        PixelFormat::RGB(),
        PixelFormat::RGBA(),
        PixelFormat(kColorSpaceRGB, 3, true, 0),     // premultiplied
        PixelFormat(kColorSpaceRGB, 3, true, 1, 0),  // straight, alpha first
        PixelFormat::SingleChannel(),
    };
    // Inside; over each corner; the whole source and more; one column and one row at the
    // edges; a region that misses the source.
    const Rect regions[] = {Rect(12, 6, 37, 21),  Rect(-5, -10, 9, 4), Rect(40, 25, 70, 60),
                            Rect(-3, 20, 8, 40),  Rect(44, -9, 90, 3), Rect(-50, -50, 99, 99),
                            Rect(49, -2, 50, 33), Rect(3, 32, 50, 33), Rect(20, 10, 21, 11),
                            Rect(60, 50, 70, 60)};
    // Reaches of 1, 2, 3 (oil paint at 2.5 MP), 7 (at 12 MP) and 20, more than the source's
    // height.
    const float sigmas[] = {0.2f, 0.45f, 0.612f, 1.587f, 5.0f};
    DummyAbortTester abort;
    for (const PixelFormat& format : formats) {
        const auto source = Source<T>(format, src);
        for (const float sigma : sigmas)
            for (const Rect& region : regions) {
                const Image<T> expected = PlainBlur(*source, region, sigma);
                for (const BlurKernel kernel : {BlurKernel::Sse2, BlurKernel::Avx2}) {
                    SCOPED_TRACE(::testing::Message()
                                 << format.totalChannels << " channels, straight "
                                 << format.straightAlpha << ", alpha last " << format.alphaLast
                                 << ", sigma " << sigma << ", region " << region.x0 << ","
                                 << region.y0 << "-" << region.x1 << "," << region.y1
                                 << (kernel == BlurKernel::Avx2 ? ", AVX2" : ", SSE2"));
                    const auto blurred =
                        BlurredSourceRegion(*source, region, sigma, abort, nullptr, kernel);
                    ASSERT_TRUE(test::SamePixels(*blurred, expected));
                }
            }
    }
}

// Both vector widths give, byte for byte, what the plain loops give, at the source's edges
// and inside it, for every alpha layout and at 8 and 16 bits.
TEST(BlurredSource, BothLoopsGiveThePlainLoopsBytes) {
    if (!BlurKernelSupported(BlurKernel::Avx2))
        GTEST_LOG_(INFO) << "no AVX2 here: only the two-double loops are compared";
    ExpectPlainBytes<unsigned char>();
    ExpectPlainBytes<unsigned short>();
}

}  // namespace
}  // namespace pigmora
