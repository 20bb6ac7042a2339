#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "image/ImageImpl.h"
#include "image/RandomGenerator.h"
#include "imageops/PixelSampling.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

// The 8-bit sampler written out plainly, neighbour by neighbour.
void ReferenceSample(const Image<unsigned char>& image, double x, double y, unsigned char* out) {
    const Rect& r = image.GetRect();
    const int n = image.format.colorChannels;
    if (image.format.hasAlpha) {
        const double fx = x - std::floor(x), fy = y - std::floor(y);
        const int ix = int(std::floor(x)), iy = int(std::floor(y));
        const int px[4] = {ix, ix, ix + 1, ix + 1}, py[4] = {iy, iy + 1, iy, iy + 1};
        const double f[4] = {(1 - fx) * (1 - fy), (1 - fx) * fy, fx * (1 - fy), fx * fy};
        double w[4], total = 0;
        for (int i = 0; i < 4; ++i) {
            const bool in = px[i] >= r.x0 && px[i] < r.x1 && py[i] >= r.y0 && py[i] < r.y1;
            w[i] = in ? f[i] * image.PixelPointer(px[i], py[i])[n] : 0.0;
            total += w[i];
        }
        out[n] = (unsigned char)total;
        if (total == 0)
            return;
        for (int c = 0; c < n; ++c) {
            double s = 0;
            for (int i = 0; i < 4; ++i) {
                if (w[i] != 0)
                    s += image.PixelPointer(px[i], py[i])[c] * w[i];
            }
            out[c] = (unsigned char)(s / total);
        }
        return;
    }
    x = std::min(std::max(x, double(r.x0)), r.x1 - 0.01);
    y = std::min(std::max(y, double(r.y0)), r.y1 - 0.01);
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    const int rx = ix + 1 >= r.x1 ? ix : ix + 1;
    const int by = iy + 1 >= r.y1 ? iy : iy + 1;
    int dx = ix + 1, dy = iy + 1;
    if (rx == ix) {
        dx = ix;
        dy = by;
    } else if (by == iy) {
        dx = ix;
        dy = iy;
    }
    for (int c = 0; c < image.format.totalChannels; ++c) {
        out[c] = (unsigned char)(image.PixelPointer(ix, iy)[c] * (1 - fx) * (1 - fy) +
                                 image.PixelPointer(ix, by)[c] * (1 - fx) * fy +
                                 image.PixelPointer(rx, iy)[c] * fx * (1 - fy) +
                                 image.PixelPointer(dx, dy)[c] * fx * fy);
    }
}

TEST(SampleBilinearTest, MatchesPlainReferenceInsideAndOutside) {
    const Rect r(-3, 2, 6, 9);
    for (const PixelFormat& f : {PixelFormat::RGB(), PixelFormat::RGBA()}) {
        auto image = test::MakeNoise<unsigned char>(f, r, 17);
        // Some transparent pixels, so that alpha weighting matters.
        image->PixelPointer(0, 4)[3 % f.totalChannels] = 0;
        RandomGenerator random(3);
        int mismatches = 0;
        for (int i = 0; i < 2000; ++i) {
            const double x = random.NextDoubleInRange(-6, 9), y = random.NextDoubleInRange(-1, 12);
            unsigned char expected[4] = {11, 22, 33, 44}, actual[4] = {11, 22, 33, 44};
            Pixel<unsigned char> out(f, actual);
            ReferenceSample(*image, x, y, expected);
            SampleBilinear(*image, x, y, out);
            for (int c = 0; c < 4; ++c)
                mismatches += expected[c] != actual[c];
        }
        EXPECT_EQ(mismatches, 0) << f.totalChannels << " channels";
    }
}

// 2 x 2 grey image: (0,0) 10, (1,0) 50, (0,1) 100, (1,1) 200.
std::shared_ptr<Image<unsigned char>> Square() {
    const PixelFormat grey(kColorSpaceGray, 1, false);
    return test::MakeImage<unsigned char>(grey, Rect(0, 0, 2, 2), [](int x, int y, int) {
        const int v[2][2] = {{10, 50}, {100, 200}};
        return v[y][x];
    });
}

TEST(SampleBilinearTest, WithoutAlphaClampsAndRepeatsEdges) {
    auto image = Square();
    struct Case {
        double x, y;
        int expected;
    } cases[] = {
        {0.5, 0.5, 90},    // inside: (10 + 50 + 100 + 200) / 4
        {7.0, 0.0, 50},    // x1 + 5 reads the last column (x = 1.99)
        {-4.0, -9.0, 10},  // left of and above the image: the first pixel
        {1.5, 0.5, 125},   // right neighbour clamped: the diagonal is the lower one
        // Bottom row: the diagonal is the pixel itself, not the right neighbour, so
        // 0.75 * 100 + 0.25 * 200 instead of an average of the row.
        {0.5, 1.5, 125},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, 10},
    };
    for (const Case& c : cases) {
        unsigned char v = 0;
        Pixel<unsigned char> out(image->format, &v);
        SampleBilinear(*image, c.x, c.y, out);
        EXPECT_EQ(v, c.expected) << c.x << ", " << c.y;
    }
}

TEST(SampleBilinearTest, WithAlphaWeightsColourAndKeepsItUnderZeroAlpha) {
    const PixelFormat f(kColorSpaceGray, 1, true);
    auto image = test::MakeImage<unsigned char>(f, Rect(0, 0, 2, 1), [](int x, int, int c) {
        return c == 1 ? (x == 0 ? 255 : 51) : (x == 0 ? 200 : 100);
    });
    struct Case {
        double x, y;
        int color, alpha;
    } cases[] = {
        // 0.5 * 255 and 0.5 * 51: alpha 153, colour (200 * 127.5 + 100 * 25.5) / 153.
        {0.5, 0.0, 183, 153},
        {-0.5, 0.0, 200, 127},  // the left neighbour lies outside
        {0.5, 0.5, 183, 76},    // the lower row lies outside
        {-2.0, 0.0, 99, 0},     // every neighbour outside: colour untouched
        {0.0, 5.0, 99, 0},
        {1e300, -1e300, 99, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, 99, 0},
    };
    for (const Case& c : cases) {
        unsigned char v[2] = {99, 99};
        Pixel<unsigned char> out(f, v);
        SampleBilinear(*image, c.x, c.y, out);
        EXPECT_EQ(v[0], c.color) << c.x << ", " << c.y;
        EXPECT_EQ(v[1], c.alpha) << c.x << ", " << c.y;
    }
}

// The 16-bit sampler written out plainly.
void ReferenceFixed(const Image<unsigned short>& image, std::int64_t x, std::int64_t y,
                    unsigned short* out) {
    const Rect& r = image.GetRect();
    x = std::min(std::max(x, std::int64_t(r.x0) * 65536), std::int64_t(r.x1) * 65536 - 50);
    y = std::min(std::max(y, std::int64_t(r.y0) * 65536), std::int64_t(r.y1) * 65536 - 50);
    const int ix = int(x >> 16), iy = int(y >> 16);
    const std::uint64_t fx = x & 0xFFFF, fy = y & 0xFFFF;
    const int rx = ix + 1 >= r.x1 ? ix : ix + 1, by = iy + 1 >= r.y1 ? iy : iy + 1;
    const int dx = rx == ix ? ix : (by == iy ? ix : ix + 1);
    const int dy = rx == ix ? by : (by == iy ? iy : iy + 1);
    const std::uint64_t w00 = ((65536 - fx) * (65536 - fy)) >> 16, w01 = ((65536 - fx) * fy) >> 16;
    const std::uint64_t w10 = ((65536 - fy) * fx) >> 16, w11 = (fx * fy) >> 16;
    for (int c = 0; c < image.format.totalChannels; ++c) {
        out[c] = (unsigned short)((image.PixelPointer(ix, iy)[c] * w00 +
                                   image.PixelPointer(ix, by)[c] * w01 +
                                   image.PixelPointer(rx, iy)[c] * w10 +
                                   image.PixelPointer(dx, dy)[c] * w11) >>
                                  16);
    }
}

TEST(SampleBilinearFixedTest, MatchesPlainReferenceInsideAndOutside) {
    const Rect r(3, -2, 10, 4);
    auto image = test::MakeNoise<unsigned short>(PixelFormat::RGBA(), r, 8);
    RandomGenerator random(5);
    int mismatches = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::int32_t x = random.NextIntInRange(0, 13 * 65536);
        const std::int32_t y = random.NextIntInRange(-5 * 65536, 7 * 65536);
        unsigned short expected[4], actual[4];
        Pixel<unsigned short> out(image->format, actual);
        ReferenceFixed(*image, x, y, expected);
        SampleBilinearFixed(*image, x, y, out);
        for (int c = 0; c < 4; ++c)
            mismatches += expected[c] != actual[c];
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(SampleBilinearFixedTest, WorkedValues) {
    const PixelFormat grey(kColorSpaceGray, 1, false);
    auto thousand =
        test::MakeImage<unsigned short>(grey, Rect(0, 0, 3, 3), [](int, int, int) { return 1000; });
    auto full = test::MakeImage<unsigned short>(grey, Rect(0, 0, 3, 3),
                                                [](int, int, int) { return 32768; });
    auto ramp = test::MakeImage<unsigned short>(
        grey, Rect(5, 7, 8, 9), [](int x, int y, int) { return 1000 * (x - 5) + 10000 * (y - 7); });
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const Image<unsigned short>* image;
        std::int32_t x, y;
        int expected;
    } cases[] = {
        {thousand.get(), 65536 + 32768, 32768, 1000},  // 4 * (1000 * 16384) >> 16
        {full.get(), 65536 + 1, 65536 + 1, 32767},     // weights 65534, 0, 0, 0
        {full.get(), 65536, 65536, 32768},             // on a pixel: weight 65536
        {ramp.get(), kMin, kMin, 0},                   // far up-left: the first pixel
        {ramp.get(), 6 * 65536, kMin, 1000},           // above: the top row
        // Far down-right: 50/65536 inside the last pixel, weights 0, 49, 49 and 65436 of it.
        {ramp.get(), kMax, kMax, (12000 * 65534) >> 16},
        {ramp.get(), 5 * 65536 + 32768, 7 * 65536, 500},
    };
    for (const Case& c : cases) {
        unsigned short v = 0;
        Pixel<unsigned short> out(grey, &v);
        SampleBilinearFixed(*c.image, c.x, c.y, out);
        EXPECT_EQ(v, c.expected) << c.x << ", " << c.y;
    }
}

TEST(SampleBilinearFixedTest, ImageFarFromTheOriginDoesNotOverflowTheBounds) {
    const PixelFormat grey(kColorSpaceGray, 1, false);
    auto image = test::MakeImage<unsigned short>(
        grey, Rect(40000, -40000, 40002, -39998),
        [](int x, int y, int) { return (x - 40000) + 10 * (y + 40000) + 1; });
    unsigned short v = 0;
    Pixel<unsigned short> out(grey, &v);
    // Every 32-bit point lies left of the image and below its top: column x0, row y1 - 1.
    SampleBilinearFixed(*image, 0, 0, out);
    EXPECT_EQ(v, 11);
}

// A run is inside when each of its points, wrapped in 32 bits as the samplers step them, can
// go without clamping: its pixel and the one after it lie in the rect, in x and in y.
TEST(FixedBilinearGridTest, RunInsideHoldsExactlyWhenEveryPointNeedsNoClamping) {
    const Image<unsigned short> image(PixelFormat(kColorSpaceGray, 1, false), Rect(3, -2, 10, 4));
    const FixedBilinearGrid grid(image);
    constexpr std::int32_t k = 65536;
    const struct Run {
        std::int32_t x, y, dx, dy;
        int count;
        bool inside;
    } runs[] = {
        {3 * k, -2 * k, 1000, 500, 50, true},
        {3 * k, -2 * k, 0, 0, 1, true},
        {8 * k, 0, 1, 0, k + 1, false},  // its last point in the last column, which needs clamping
        {8 * k, 0, 1, 0, k, true},
        {5 * k, 0, -k, 0, 3, true},  // back to the first column
        {5 * k, 0, -k, 0, 4, false},
        {3 * k - 1, 0, 1, 0, 2, false},
        {4 * k, 2 * k, 0, k / 2, 3, false},  // down to the last row
        {4 * k, 2 * k, 0, k / 2 - 1, 3, true},
        // The 32-bit sums wrap back to the start, which the ends alone do not show.
        {4 * k, 0, std::int32_t(0x80000000u), 0, 3, false},
    };
    for (const Run& run : runs) {
        bool every = true;
        std::uint32_t x = std::uint32_t(run.x), y = std::uint32_t(run.y);
        for (int i = 0; i < run.count; ++i, x += std::uint32_t(run.dx), y += std::uint32_t(run.dy))
            every = every && std::int32_t(x) >= 3 * k && std::int32_t(x) < 9 * k &&
                    std::int32_t(y) >= -2 * k && std::int32_t(y) < 3 * k;
        const bool inside = grid.RunInside(run.x, run.y, run.dx, run.dy, run.count);
        EXPECT_EQ(inside, run.inside) << run.x << " " << run.dx << " " << run.count;
        EXPECT_TRUE(every || !inside) << run.x << " " << run.dx << " " << run.count;
    }

    // On another rect, its first and last columns and rows from both sides.
    const Image<unsigned short> other(PixelFormat(kColorSpaceGray, 1, false), Rect(2, 1, 7, 5));
    const FixedBilinearGrid small(other);
    constexpr int U = 65536;
    const struct {
        IntPoint first, step;
        int count;
        bool holds;
    } cases[] = {
        {{2 * U, U}, {U / 2, 0}, 8, true},          // to 5.5 of columns 2..6
        {{2 * U, U}, {U / 2, 0}, 9, false},         // ends on the last column
        {{6 * U - 1, 4 * U - 1}, {0, 0}, 3, true},  // just short of the last column and row
        {{3 * U, 4 * U}, {0, 0}, 1, false},         // on the last row
        {{2 * U - 1, 2 * U}, {0, 0}, 1, false},     // left of the first column
        {{3 * U, U - 1}, {0, 0}, 1, false},         // above the first row
        {{3 * U, 2 * U}, {-U, 0}, 2, true},         // back to the first column
        {{3 * U, 2 * U}, {-U, 0}, 3, false},        // and past it
        {{3 * U, 3 * U}, {1000, -U}, 3, true},      // up to the first row
        {{3 * U, 3 * U}, {1000, -U}, 4, false},     // and past it
    };
    for (const auto& c : cases)
        EXPECT_EQ(small.RunInside(c.first.x, c.first.y, c.step.x, c.step.y, c.count), c.holds)
            << c.first.x << "," << c.first.y << " +" << c.step.x << "," << c.step.y << " x"
            << c.count;
}

TEST(PixelToFloatTest, DividesEveryComponentBy255) {
    unsigned char in[4] = {0, 255, 128, 51};
    Pixel<unsigned char> source(PixelFormat::RGBA(), in);
    Pixel<float> out(PixelFormat(kColorSpaceLab, 2, false));
    ToFloat(source, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 128.0f / 255.0f);
    EXPECT_EQ(out[3], 0.2f);
    EXPECT_EQ(out.format.colorSpace, kColorSpaceLab);
    EXPECT_EQ(out.format.totalChannels, 2);
}

}  // namespace
}  // namespace pigmora
