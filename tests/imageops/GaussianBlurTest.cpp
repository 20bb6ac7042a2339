/*
 * Checks the Gaussian blur in imageops against slow, plain reference versions of its two paths: a
 * 5 by 5 weighted sum for sigmas below 0.5 and a recursive filter from 0.5 up. Test planes come
 * from a fixed formula or from seeded noise, so two calls with the same arguments give the same
 * input, one to blur in place and one to keep or to feed the reference. Results are flattened row
 * by row and compared exactly, except where a float tolerance or a bound is stated. Counting
 * testers and sinks stand in for the caller, so the number of abort checks and progress reports
 * shows which path ran and how far it got.
 */
#include "imageops/GaussianBlur.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "image/ImageImpl.h"
#include "image/RenderException.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

// IsAborted answers true from its n-th call on; ThrowIfAborted throws from its n-th call on.
class AbortAt : public AbortTester {
public:
    // The two counters are independent, so n applies separately to whichever method the blur
    // calls. With n = 3 the first two calls pass and the third and later ones report the abort.
    explicit AbortAt(int n) : n_(n) {}
    bool IsAborted() override { return ++asks_ >= n_; }
    void ThrowIfAborted() override {
        if (++throws_ >= n_)
            throw RenderAbortException();
    }

private:
    int n_;
    // Counted from every thread that a large image is blurred on.
    std::atomic<int> asks_{0};
    // Increment and comparison act on the value returned by one atomic step, so two threads cannot
    // both take the same call number.
    std::atomic<int> throws_{0};
};

// Keeps the reports in the order they arrive. The vector has no lock, and the tests that pass a
// Log blur only small planes.
class Log : public ProgressUpdateSink {
public:
    void Update(double f) override { values.push_back(f); }
    std::vector<double> values;
};

template <typename T>
double Max() {
    // Full scale for 16-bit samples is 32768 here, not 65535, and float test values use the same
    // figure.
    return sizeof(T) == 1 ? 255.0 : 32768.0;
}

template <typename T>
T Store(double v) {
    if constexpr (std::is_same_v<T, float>) {
        return float(v);
    } else {
        // Integers round half up, then clamp: 255.7 becomes 256.2 and is held at 255 for bytes,
        // and -0.3 becomes 0.2 and truncates to 0. The clamp comes before the cast because
        // converting an out-of-range double to an integer type is undefined.
        v += 0.5;
        return T(v < 0 ? 0 : std::min(v, Max<T>()));
    }
}

// The recursive filter written out plainly on one line of doubles.
std::vector<double> ReferenceLine(const std::vector<double>& in, double sigma, bool extend = true) {
    // The mapping from sigma to q has two branches that do not quite meet: q is about 1.598 at
    // sigma 2.4999 and about 1.504 at 2.5. The square root branch cannot serve large sigmas, since
    // its argument turns negative above about 3.72.
    const double q = sigma >= 2.5 ? 0.98711 * sigma - 0.9633
                                  : 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * sigma);
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    const double b1 = 2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q;
    const double b2 = -(1.4281 * q * q + 1.26661 * q * q * q);
    const double b3 = 0.422205 * q * q * q;
    // B is chosen so that B plus the three feedback weights over b0 add up to one. A constant line
    // v therefore gives B * v + (1 - B) * v = v and passes through unchanged.
    const double B = 1 - (b1 + b2 + b3) / b0;
    // Padding on each side, in samples. Sigma 2 gives 12 with extended edges and 6 without, while
    // sigma 0.5 falls back to the minimum of 10 or 3. It must be at least 3, because the recursion
    // reads three earlier samples.
    const int t = extend ? std::max(10, int(std::floor(6 * sigma + 0.5)))
                         : std::max(3, int(std::floor(3 * sigma + 0.5)));
    const int n = int(in.size());
    std::vector<double> w(n + 2 * t);
    // With extension the padding repeats the first and last samples, otherwise it is zero. For n =
    // 5 and t = 10, index 4 clamps to sample 0 and index 17 to sample 4.
    for (int k = 0; k < n + 2 * t; ++k)
        w[k] = extend || (k >= t && k < t + n) ? in[std::clamp(k - t, 0, n - 1)] : 0.0;
    // The forward pass starts after the left padding, whose last three raw values serve as its
    // history. It runs on through the right padding, so the response to the last samples is there
    // for the backward pass to pick up.
    for (int k = t; k < n + 2 * t; ++k)
        w[k] = B * w[k] + (b1 * w[k - 1] + b2 * w[k - 2] + b3 * w[k - 3]) / b0;
    std::vector<double> b = w;
    // The backward pass starts four from the end because it reads b[k + 3], which is then the last
    // element. The final three entries keep their forward values as starting history.
    for (int k = n + 2 * t - 4; k >= t; --k)
        b[k] = B * w[k] + (b1 * b[k + 1] + b2 * b[k + 2] + b3 * b[k + 3]) / b0;
    return std::vector<double>(b.begin() + t, b.begin() + t + n);
}

// Rows then columns of one channel, storing into T after each pass.
template <typename T>
void ReferenceRecursive(Image<T>& image, int c, double sigma, bool extend = true) {
    // The column pass reads what the row pass stored, so for integer types the rows are already
    // rounded and clamped. Filtering both directions in doubles and rounding once would give
    // different bytes.
    const Rect& r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        std::vector<double> line;
        for (int x = r.x0; x < r.x1; ++x)
            line.push_back(image.PixelPointer(x, y)[c]);
        line = ReferenceLine(line, sigma, extend);
        for (int x = r.x0; x < r.x1; ++x)
            image.PixelPointer(x, y)[c] = Store<T>(line[x - r.x0]);
    }
    for (int x = r.x0; x < r.x1; ++x) {
        std::vector<double> line;
        for (int y = r.y0; y < r.y1; ++y)
            line.push_back(image.PixelPointer(x, y)[c]);
        line = ReferenceLine(line, sigma, extend);
        for (int y = r.y0; y < r.y1; ++y)
            image.PixelPointer(x, y)[c] = Store<T>(line[y - r.y0]);
    }
}

// Mirrored reads of the direct path, by their offsets from the ends: lo - 1 reads lo,
// lo - 2 reads lo + 1, hi reads hi - 2, hi + 1 reads hi - 3.
int Mirrored(int p, int lo, int hi) {
    // The two ends are not symmetric: the low end repeats its edge sample, the high end skips it.
    // For lo = 0 and hi = 5, -1 reads 0 and -2 reads 1, but 5 reads 3 and 6 reads 2.
    const int n = hi - lo;
    if (n == 1)
        return lo;
    if (p == lo - 1)
        return lo;
    if (p == lo - 2)
        return lo + 1;
    if (p == hi)
        return hi - 2;
    // With two samples hi - 3 would lie one before lo, so the read falls back to lo.
    if (p == hi + 1)
        return n == 2 ? lo : hi - 3;
    return p;
}

template <typename T>
std::vector<T> ReferenceDirect(const Image<T>& image, int c, double sigma, bool extend) {
    const Rect& r = image.GetRect();
    // The weights are summed over the whole 5 by 5 window, so dividing by sum gives them a total
    // of one.
    double w[5][5], sum = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx)
            sum += w[dy + 2][dx + 2] = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
    }
    std::vector<T> out;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            double v = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    int sx = x + dx, sy = y + dy;
                    double s = 0;
                    // Without extension an outside sample counts as zero while its weight stays in
                    // sum, so pixels near the border darken.
                    if (extend) {
                        s = image.PixelPointer(Mirrored(sx, r.x0, r.x1),
                                               Mirrored(sy, r.y0, r.y1))[c];
                    } else if (sx >= r.x0 && sx < r.x1 && sy >= r.y0 && sy < r.y1) {
                        s = image.PixelPointer(sx, sy)[c];
                    }
                    v += w[dy + 2][dx + 2] / sum * s;
                }
            }
            // Integer results are truncated here, unlike the rounding in Store. Results go to a
            // separate vector so that later pixels still read unblurred neighbours.
            out.push_back(T(v));
        }
    }
    return out;
}

// Flattens one channel in row order, so pixel (x, y) sits at (y - y0) * width + (x - x0).
// ReferenceDirect fills its output in the same order, which lets the two be compared directly.
template <typename T>
std::vector<T> Channel(const Image<T>& image, int c) {
    std::vector<T> out;
    const Rect& r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            out.push_back(image.PixelPointer(x, y)[c]);
    }
    return out;
}

template <typename T>
SingleChannelImage<T> Plane(const Rect& r, double (*f)(int, int)) {
    SingleChannelImage<T> image(r);
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            // Integer samples wrap through int: a double outside the type's range has no
            // defined conversion.
            if constexpr (std::is_integral_v<T>)
                *image.ValuePointer(x, y) = T(int(f(x, y)));
            else
                *image.ValuePointer(x, y) = T(f(x, y));
    }
    return image;
}

// A deterministic pattern with small jumps everywhere and a step of 120 after x = 7. It leaves the
// byte range on purpose of the wrap in Plane: Ramp(8, 0) is 340, stored as 84 in a byte. Negative
// coordinates can give negative values: Ramp(-5, 1) is -22, which wraps to 234 in a byte and 65514
// in 16 bits.
double Ramp(int x, int y) {
    return ((x * 37 + y * 91) % 23) * 11.0 + (x > 7 ? 120 : 0);
}

template <typename T>
class GaussianBlurTyped : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short, float>;
TYPED_TEST_SUITE(GaussianBlurTyped, ChannelTypes);

// Both loops that filter many lines at once, each also on lines of their own (the few a
// group leaves over) and on lines shorter than the border.
const GaussianBlurKernel kKernels[] = {GaussianBlurKernel::Sse2, GaussianBlurKernel::Avx2};

// The comparison is exact for float too, so both loops must agree with the reference after
// narrowing to float, not just come close.
TYPED_TEST(GaussianBlurTyped, RecursiveMatchesPlainReference) {
    using T = TypeParam;
    DummyAbortTester abort;
    for (const GaussianBlurKernel kernel : kKernels) {
        for (bool extend : {true, false}) {
            // 0.5 is the smallest sigma on this path, 2.4999 and 2.5 lie on either side of the
            // coefficient switch, and 40 needs a 240-sample border, far longer than the small
            // planes.
            for (double sigma : {0.5, 1.0, 2.4999, 2.5, 7.0, 40.0}) {
                SCOPED_TRACE(::testing::Message()
                             << sigma << " extend " << extend << " kernel " << int(kernel));
                // Small planes line by line, a large one on all threads.
                for (const Rect r : {Rect(3, -2, 17, 9), Rect(-5, 1, 36, 54), Rect(0, 0, 4, 37),
                                     Rect(0, 0, 299, 231)}) {
                    SingleChannelImage<T> image = Plane<T>(r, Ramp);
                    SingleChannelImage<T> expected = Plane<T>(r, Ramp);
                    ReferenceRecursive(expected, 0, sigma, extend);
                    EXPECT_EQ(GaussianBlurSingleChannel(image, sigma, abort, extend, kernel), 0);
                    EXPECT_EQ(Channel(image, 0), Channel(expected, 0)) << r.Width();
                }
            }
        }
    }
}

TYPED_TEST(GaussianBlurTyped, DirectMatchesPlainReference) {
    using T = TypeParam;
    DummyAbortTester abort;
    // Widths and heights 1 and 2 exercise the short mirrors; the last plane is large enough to
    // be blurred in bands of rows on all threads.
    for (Rect r : {Rect(3, -2, 11, 5), Rect(0, 0, 1, 6), Rect(0, 0, 2, 2), Rect(5, 5, 8, 9),
                   Rect(-3, 4, 296, 239)}) {
        for (bool extend : {true, false}) {
            // At 0.01 the neighbour weights underflow to zero and the image must come back
            // unchanged; 0.499 is just below the switch to the recursive path.
            for (double sigma : {0.01, 0.3, 0.499}) {
                SCOPED_TRACE(::testing::Message() << r.Width() << "x" << r.Height() << " extend "
                                                  << extend << " sigma " << sigma);
                SingleChannelImage<T> image = Plane<T>(r, Ramp);
                // The blur works in place, so the expected values have to be computed before it
                // runs.
                const std::vector<T> expected = ReferenceDirect<T>(image, 0, sigma, extend);
                EXPECT_EQ(GaussianBlurSingleChannel(image, sigma, abort, extend), 0);
                EXPECT_EQ(Channel(image, 0), expected);
            }
        }
    }
}

// Checks the filter's unit gain at zero, at a low level, and at full scale, where the integer
// clamp must not bite.
TYPED_TEST(GaussianBlurTyped, ConstantStaysConstant) {
    using T = TypeParam;
    DummyAbortTester abort;
    for (double value : {0.0, 1.0, 200.0, Max<T>()}) {
        // Only the recursive path: the direct one truncates, so a constant may drop a level.
        for (double sigma : {0.5, 2.5, 20.0}) {
            SCOPED_TRACE(::testing::Message() << value << " sigma " << sigma);
            SingleChannelImage<T> image(Rect(0, 0, 9, 6));
            image.Fill(T(value));
            GaussianBlurSingleChannel(image, sigma, abort, true);
            for (T v : Channel(image, 0)) {
                if constexpr (std::is_same_v<T, float>) {
                    // Float output is not rounded back to a level, so a small relative error is
                    // allowed, with an absolute part so that zero has some tolerance as well.
                    EXPECT_NEAR(v, value, 1e-4 * value + 1e-6);
                } else {
                    EXPECT_EQ(v, T(value));
                }
            }
        }
    }
}

// The third-order filter is an approximation: its spread comes out 10 to 25% wide.
TEST(GaussianBlur, ImpulseResponseHasUnitMassAndSpreadNearSigma) {
    DummyAbortTester abort;
    for (double sigma : {1.0, 3.0, 6.0}) {
        SCOPED_TRACE(sigma);
        // The impulse has 40 pixels on each side, more than the 36 that six sigmas take at the
        // largest sigma, so hardly any of the response is lost at the borders.
        const int n = 81, c = 40;
        SingleChannelImage<float> image(Rect(0, 0, n, n));
        image.Fill(0.0f);
        *image.ValuePointer(c, c) = 1.0f;
        GaussianBlurSingleChannel(image, sigma, abort, true);
        double mass = 0, variance = 0;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const double v = *image.ValuePointer(x, y);
                mass += v;
                // Only the horizontal distance counts, so this is the variance along one axis, and
                // its root can be compared with sigma directly.
                variance += v * (x - c) * (x - c);
            }
        }
        EXPECT_NEAR(mass, 1.0, 1e-3);
        EXPECT_GT(std::sqrt(variance / mass), sigma);
        EXPECT_LT(std::sqrt(variance / mass), 1.25 * sigma);
    }
}

// Which path runs shows in the progress reports: none, one per column (direct) or one per
// row and column (recursive).
TEST(GaussianBlur, SigmaChoosesThePath) {
    struct Case {
        double sigma;
        int width;
        size_t reports;
        bool changed;
    };
    // With 7 columns and 5 rows the direct path reports 7 times and the recursive one 12. Sigma
    // 0.01 runs the direct path yet changes nothing. A width of 3 stops the recursive path but not
    // the direct one, and negative or NaN sigmas leave the image alone and still return 0.
    const Case cases[] = {
        {0.009, 7, 0, false}, {0.01, 7, 7, false},         {0.3, 7, 7, true},  {0.499, 7, 7, true},
        {0.5, 7, 12, true},   {2.5, 7, 12, true},          {1.0, 3, 0, false}, {0.3, 3, 3, true},
        {-1.0, 7, 0, false},  {std::nan(""), 7, 0, false},
    };
    DummyAbortTester abort;
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.sigma << " width " << k.width);
        const Rect r(0, 0, k.width, 5);
        SingleChannelImage<unsigned char> image = Plane<unsigned char>(r, Ramp);
        const auto before = Channel(image, 0);
        Log log;
        EXPECT_EQ(GaussianBlurSingleChannel(image, k.sigma, abort, true, &log, 0, 1), 0);
        EXPECT_EQ(log.values.size(), k.reports);
        EXPECT_EQ(Channel(image, 0) != before, k.changed);
    }
}

TEST(GaussianBlur, DirectTruncatesABlackPixelAmongWhite) {
    DummyAbortTester abort;
    SingleChannelImage<unsigned char> image(Rect(0, 0, 7, 7));
    image.Fill(255);
    *image.ValuePointer(3, 3) = 0;
    GaussianBlurSingleChannel(image, 0.3, abort, true);
    // The centre weight is about 0.9847, so the black pixel receives 255 * 0.0153, about 3.9.
    // Truncation stores 3 where rounding would give 4.
    EXPECT_EQ(*image.ValuePointer(3, 3), 3);
    *image.ValuePointer(3, 3) = 255;
    // The black pixel has just been overwritten with white, so this loop bounds only the others. A
    // side neighbour loses about one level.
    for (unsigned char v : Channel(image, 0))
        EXPECT_GE(v, 251);
}

TEST(GaussianBlur, SixteenBitStaysInRangeAtHardEdges) {
    DummyAbortTester abort;
    const Rect r(0, 0, 24, 24);
    // Blocks 3 wide and 5 high alternate between zero and full scale, giving hard steps along both
    // axes.
    auto f = [](int x, int y) { return ((x / 3 + y / 5) % 2) ? 32768.0 : 0.0; };
    SingleChannelImage<unsigned short> image = Plane<unsigned short>(r, f);
    SingleChannelImage<unsigned short> expected = Plane<unsigned short>(r, f);
    ReferenceRecursive(expected, 0, 0.5);
    GaussianBlurSingleChannel(image, 0.5, abort, true);
    EXPECT_EQ(Channel(image, 0), Channel(expected, 0));
    // An unsigned short could hold values above 32768, so the upper bound has to be checked
    // explicitly.
    for (unsigned short v : Channel(image, 0))
        EXPECT_LE(v, 32768);
}

template <typename T>
class GaussianBlurImageTyped : public ::testing::Test {};
using IntegerTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(GaussianBlurImageTyped, IntegerTypes);

TYPED_TEST(GaussianBlurImageTyped, RecursiveBlursEveryChannelIncludingAlpha) {
    using T = TypeParam;
    DummyAbortTester abort;
    // The small rect keeps the plane-by-plane path; the large one (rows and columns no
    // multiple of the lanes) is filtered line by line on all threads.
    for (const GaussianBlurKernel kernel : kKernels) {
        for (const Rect r : {Rect(-4, 2, 9, 12), Rect(0, 0, 35, 19), Rect(3, -5, 304, 226)}) {
            for (int alphaLast : {1, 0}) {
                const PixelFormat format(kColorSpaceRGB, 3, true, 1, alphaLast);
                auto image = test::MakeNoise<T>(format, r, 17);
                auto expected = test::MakeNoise<T>(format, r, 17);
                // Alpha gets the same treatment as the colours on this path, each channel filtered
                // on its own with no weighting by alpha.
                for (int c = 0; c < 4; ++c)
                    ReferenceRecursive(*expected, c, 1.7);
                EXPECT_EQ(GaussianBlurImage(*image, 1.7, abort, true, kernel), 0);
                EXPECT_TRUE(test::SamePixels(*image, *expected)) << r.Width() << int(kernel);
            }
        }
    }
}

// Unlike the recursive path, the direct one on an image with alpha must leave alpha as it was and
// skip the colours of pixels whose alpha is zero.
TYPED_TEST(GaussianBlurImageTyped, DirectKeepsAlphaAndTransparentPixels) {
    using T = TypeParam;
    DummyAbortTester abort;
    // A small image column by column, a large one in bands of rows on all threads.
    for (const Rect r : {Rect(1, 1, 8, 7), Rect(2, 0, 263, 252)})
        for (int alphaLast : {1, 0}) {
            SCOPED_TRACE(::testing::Message() << alphaLast << " " << r.Width());
            const PixelFormat format(kColorSpaceRGB, 3, true, 1, alphaLast);
            const int a = format.AlphaIndex();
            // Alpha is zero wherever x + y is a multiple of 3, so transparent pixels are spread
            // among opaque ones. The colour ramp is scaled per channel, so mixed-up channels would
            // show.
            auto image = test::MakeImage<T>(format, r, [&](int x, int y, int c) {
                if (c == a)
                    return (x + y) % 3 == 0 ? 0.0 : Max<T>();
                return Ramp(x, y) * (c + 1) / 3;
            });
            auto before = test::MakeImage<T>(format, r, [](int, int, int) { return 0; });
            before->CopyFrom(*image);
            std::vector<std::vector<T>> expected;
            // The expected colours ignore alpha altogether: a transparent neighbour still
            // contributes its colour to an opaque pixel.
            for (int c = 0; c < 4; ++c)
                expected.push_back(ReferenceDirect<T>(*before, c, 0.4, true));
            GaussianBlurImage(*image, 0.4, abort, true);
            // Runs in step with the row order in which ReferenceDirect stored its pixels.
            int i = 0;
            for (int y = r.y0; y < r.y1; ++y) {
                for (int x = r.x0; x < r.x1; ++x, ++i) {
                    const T* p = image->PixelPointer(x, y);
                    const T* q = before->PixelPointer(x, y);
                    EXPECT_EQ(p[a], q[a]);
                    for (int k = 0; k < 3; ++k) {
                        const int c = format.ColorIndex(k);
                        EXPECT_EQ(p[c], q[a] == 0 ? q[c] : expected[c][i]) << x << "," << y;
                    }
                }
            }
        }
}

TEST(GaussianBlur, WritesOnlyInsideAView) {
    DummyAbortTester abort;
    for (double sigma : {0.3, 3.0}) {
        auto whole = test::MakeNoise<unsigned short>(PixelFormat::RGB(), Rect(0, 0, 20, 16), 5);
        auto before = test::MakeNoise<unsigned short>(PixelFormat::RGB(), Rect(0, 0, 20, 16), 5);
        const Rect inner(4, 3, 15, 11);
        // Blurring the view changes the pixels of whole, which is why whole is inspected
        // afterwards.
        Image<unsigned short> view = whole->View(inner);
        GaussianBlurImage(view, sigma, abort, true);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 20; ++x) {
                const bool inside = x >= inner.x0 && x < inner.x1 && y >= inner.y0 && y < inner.y1;
                if (!inside) {
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(whole->PixelPointer(x, y)[c], before->PixelPointer(x, y)[c]);
                }
            }
        }
        // Second half of the check: fresh noise equal to the unblurred original is cropped to the
        // same rect and blurred alone. Equal results mean that the view's edges were extended from
        // its own border pixels and not from the pixels around it.
        auto alone = test::MakeNoise<unsigned short>(PixelFormat::RGB(), Rect(0, 0, 20, 16), 5);
        Image<unsigned short> copy(PixelFormat::RGB(), inner);
        copy.CopyRectFrom(*alone, inner);
        GaussianBlurImage(copy, sigma, abort, true);
        Image<unsigned short> blurred(PixelFormat::RGB(), inner);
        blurred.CopyRectFrom(*whole, inner);
        EXPECT_TRUE(test::SamePixels(copy, blurred));
    }
}

TEST(GaussianBlur, ProgressOfTheRecursivePath) {
    DummyAbortTester abort;
    SingleChannelImage<float> image = Plane<float>(Rect(0, 0, 5, 4), Ramp);
    Log log;
    GaussianBlurSingleChannel(image, 1.0, abort, true, &log, 0.0, 1.0);
    // Each line reports before it is filtered: the 4 rows share the first half in steps of 0.125,
    // the 5 columns the second in steps of 0.1. The last report is therefore 0.9 and not 1.
    const std::vector<double> expected = {0, 0.125, 0.25, 0.375, 0.5, 0.6, 0.7, 0.8, 0.9};
    ASSERT_EQ(log.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(log.values[i], expected[i]);

    // Two channels: each takes half the range, rows in its first quarter.
    auto rgba =
        test::MakeNoise<unsigned char>(PixelFormat(kColorSpaceGray, 1, true), Rect(0, 0, 4, 4), 3);
    Log multi;
    GaussianBlurImage(*rgba, 1.0, abort, true, &multi, 0.2, 1.0);
    // Two channels of 4 rows and 4 columns make 16 reports. Each channel spans 0.4 of the range
    // from 0.2 to 1, in steps of 0.05, so the last one is 0.8 + 3 * 0.05 = 0.95.
    ASSERT_EQ(multi.values.size(), 16u);
    EXPECT_DOUBLE_EQ(multi.values[0], 0.2);
    EXPECT_DOUBLE_EQ(multi.values[4], 0.4);
    EXPECT_DOUBLE_EQ(multi.values[8], 0.6);
    EXPECT_DOUBLE_EQ(multi.values[12], 0.8);
    EXPECT_DOUBLE_EQ(multi.values[15], 0.95);
}

TEST(GaussianBlur, ProgressOfTheDirectPathReachesTheEnd) {
    DummyAbortTester abort;
    SingleChannelImage<unsigned char> image = Plane<unsigned char>(Rect(0, 0, 4, 3), Ramp);
    Log log;
    GaussianBlurSingleChannel(image, 0.3, abort, true, &log, 0.5, 1.0);
    // This path reports after a column is done, so 4 columns over the range 0.5 to 1 give 0.625
    // first and the end value last.
    const std::vector<double> expected = {0.625, 0.75, 0.875, 1.0};
    ASSERT_EQ(log.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(log.values[i], expected[i]);
}

TEST(GaussianBlur, AbortInTheDirectPathReturnsCancelledWithColumnsDone) {
    const Rect r(0, 0, 6, 5);
    SingleChannelImage<unsigned short> image = Plane<unsigned short>(r, Ramp);
    SingleChannelImage<unsigned short> full = Plane<unsigned short>(r, Ramp);
    const auto before = Channel(image, 0);
    DummyAbortTester never;
    GaussianBlurSingleChannel(full, 0.4, never, true);
    AbortAt abort(3);  // columns 0 and 1 run, column 2 sees the abort
    EXPECT_EQ(GaussianBlurSingleChannel(image, 0.4, abort, true), 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Finished columns must equal those of an uninterrupted blur, which holds only if each
            // was computed from unblurred neighbours. The remaining columns must still hold the
            // input.
            const unsigned short want = x < 2 ? *full.ValuePointer(x, y) : before[y * 6 + x];
            EXPECT_EQ(*image.ValuePointer(x, y), want) << x << "," << y;
        }
    }
    auto rgb = test::MakeNoise<unsigned char>(PixelFormat::RGB(), r, 9);
    AbortAt first(1);
    EXPECT_EQ(GaussianBlurImage(*rgb, 0.4, first, true), 1);
    // A large image blurred on all threads is cancelled too.
    SingleChannelImage<float> large = Plane<float>(Rect(0, 0, 300, 300), Ramp);
    // The asks of all threads share one counter, so the fortieth ask may come from any band; only
    // the return value is checked, not which pixels were done.
    AbortAt later(40);
    EXPECT_EQ(GaussianBlurSingleChannel(large, 0.4, later, true), 1);
}

TEST(GaussianBlur, AbortInTheRecursivePathThrows) {
    SingleChannelImage<float> image = Plane<float>(Rect(0, 0, 6, 6), Ramp);
    // With one check per row and per column, a 6 by 6 plane takes 12. Call 9 is thus the third
    // column, and call 14 below is the second row of the second channel.
    AbortAt inColumns(9);
    EXPECT_THROW(GaussianBlurSingleChannel(image, 2.0, inColumns, true), RenderAbortException);
    auto rgb = test::MakeNoise<unsigned short>(PixelFormat::RGB(), Rect(0, 0, 6, 6), 9);
    AbortAt inSecondChannel(14);
    EXPECT_THROW(GaussianBlurImage(*rgb, 2.0, inSecondChannel, true), RenderAbortException);
}

// An abort in the middle of the rows leaves exactly the rows before it blurred.
TEST(GaussianBlur, AbortInTheRecursivePathLeavesTheRowsBeforeItDone) {
    const Rect r(0, 0, 9, 12);
    SingleChannelImage<unsigned short> image = Plane<unsigned short>(r, Ramp);
    const auto before = Channel(image, 0);
    // The sixth check comes before row 5, so rows 0 to 4 are filtered and no column has been
    // touched.
    AbortAt abort(6);
    EXPECT_THROW(GaussianBlurSingleChannel(image, 1.5, abort, true), RenderAbortException);
    for (int y = 0; y < 12; ++y) {
        std::vector<double> line;
        for (int x = 0; x < 9; ++x)
            line.push_back(before[y * 9 + x]);
        // Finished rows have only the horizontal pass applied. For the others Store gives back the
        // input value, since a whole number in range survives the rounding.
        if (y < 5)
            line = ReferenceLine(line, 1.5);
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(*image.ValuePointer(x, y), Store<unsigned short>(line[x])) << x << "," << y;
    }
}

// A sigma so large that its border cannot be had fails as an allocation, not by overflow.
TEST(GaussianBlur, AbsurdSigmaFailsAsAllocation) {
    DummyAbortTester abort;
    SingleChannelImage<unsigned char> image = Plane<unsigned char>(Rect(0, 0, 6, 6), Ramp);
    const auto before = Channel(image, 0);
    // At 1e12 the border would be 6e12 samples, beyond the range of int, and infinity has no
    // integer size at all. The image must be unchanged afterwards, so the failure has to come
    // before the first write.
    for (double sigma : {1e12, std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(GaussianBlurSingleChannel(image, sigma, abort, true), std::bad_alloc);
        EXPECT_EQ(Channel(image, 0), before);
    }
}

TEST(GaussianBlur, WithoutExtendedEdgesTheBorderFadesToZero) {
    DummyAbortTester abort;
    SingleChannelImage<unsigned char> image(Rect(0, 0, 12, 12));
    image.Fill(200);
    GaussianBlurSingleChannel(image, 2.0, abort, false);
    // The corner loses weight to the zeros along both axes, the middle of the left edge mainly
    // along one, and the centre, about three sigmas from the borders, hardly any.
    EXPECT_LT(*image.ValuePointer(0, 0), 120);
    EXPECT_GT(*image.ValuePointer(6, 6), *image.ValuePointer(0, 6));
}

}  // namespace
}  // namespace pigmora
