/*
 * Checks gradient magnitude on a 16-bit luminance plane, and colour gradients and the structure
 * tensor on interleaved images. Small synthetic images have results worked out by hand, while
 * noise images are compared with slow references that reflect neighbour look-ups one at a time.
 * ReferenceTensor supplies a (the x term), b (the mixed term) and c (the y term), and ExpectEigen
 * judges strength and direction from them. Samples are scaled to 0..1, and differences span two
 * pixels without being halved. Progress and abort tests count rows, so their numbers depend on the
 * height of their rects.
 */
#include "imageops/Gradients.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AnalysisTestSupport.h"
#include "imageops/GaussianBlur.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

using test::AbortOnCall;
using test::MakeImage;
using test::MakeNoise;
using test::ProgressLog;

// The planes start at -5, a value no strength can take, so a strength left unwritten fails the
// comparisons instead of passing by luck.
struct Outputs {
    explicit Outputs(const Rect& r) : strength(r), dx(r), dy(r) {
        strength.Fill(-5.0f);
        dx.Fill(-5.0f);
        dy.Fill(-5.0f);
    }
    SingleChannelImage<float> strength, dx, dy;
};

// f is a plain function pointer, so the lambdas passed in cannot capture. Its result is narrowed
// to 16 bits, where 32768 is full scale.
SingleChannelImage<unsigned short> Luminance(const Rect& r, int (*f)(int, int)) {
    SingleChannelImage<unsigned short> image(r);
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            *image.ValuePointer(x, y) = static_cast<unsigned short>(f(x, y));
    }
    return image;
}

// The difference runs from x - 1 to x + 1, so a step between columns 2 and 3 shows at full height
// on both: each sees 32768 - 0, which scales to 1. Columns 1 and 4 see equal neighbours and give
// 0.
TEST(GradientMagnitude, StepBetweenTwoColumnsAndMirroredBorders) {
    const Rect r(0, 0, 6, 3);
    const auto step = Luminance(r, [](int x, int) { return x < 3 ? 0 : 32768; });
    SingleChannelImage<float> m(r);
    Image<unsigned char> noAlpha(PixelFormat::RGB(), r);
    AbortOnCall abort;
    ProgressLog progress;
    EXPECT_FLOAT_EQ(ComputeGradientMagnitude(step, m, noAlpha, abort, progress, 0.0f, false), 1.0f);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x)
            EXPECT_FLOAT_EQ(*m.ValuePointer(x, y), (x == 2 || x == 3) ? 1.0f : 0.0f) << x;
    }
    // A ramp along x: the first and last columns take mirrored neighbours on both sides.
    const auto ramp = Luminance(r, [](int x, int) { return 1000 * x; });
    ComputeGradientMagnitude(ramp, m, noAlpha, abort, progress, 0.0f, false);
    // Mirroring turns about the edge column without repeating it: x = -1 reads column 1, and 1000
    // - 1000 = 0. Repeating column 0 would give 1000 / 32768.
    EXPECT_EQ(*m.ValuePointer(0, 1), 0.0f);
    EXPECT_EQ(*m.ValuePointer(5, 1), 0.0f);
    EXPECT_FLOAT_EQ(*m.ValuePointer(3, 1), 2000.0f / 32768.0f);
}

// A plain reference with Rect::ReflectPoint per look-up, over a rect off the origin.
TEST(GradientMagnitude, MatchesPlainReferenceWithAlphaWeighting) {
    const Rect r(-3, 2, 14, 13);
    SingleChannelImage<unsigned short> lum(r);
    RandomGenerator random(17);
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            *lum.ValuePointer(x, y) = static_cast<unsigned short>(random.NextInt(32769));
    }
    // The weighting image is smaller: its alpha is read mirrored into its own rect.
    const Rect wr(-3, 2, 10, 9);
    auto weight8 = MakeNoise<unsigned char>(PixelFormat::RGBA(), wr, 5);
    auto weight16 = MakeNoise<unsigned short>(PixelFormat::RGBA(), wr, 6);
    // The argument which selects the weighting: 0 none, 1 the 8-bit alpha, 2 the 16-bit alpha.
    // Results are compared exactly, so the float type and the order of multiplying and dividing
    // here are part of the expectation.
    auto reference = [&](int x, int y, int which) {
        auto s = [&](IntPoint p) {
            const IntPoint q = r.ReflectPoint(p);
            return float(*lum.ValuePointer(q.x, q.y)) * 0.000030517578125f;
        };
        const IntPoint p = r.ReflectPoint({x, y});
        const float dx = s({p.x + 1, p.y}) - s({p.x - 1, p.y});
        const float dy = s({p.x, p.y + 1}) - s({p.x, p.y - 1});
        float m = std::sqrt(dx * dx + dy * dy);
        const IntPoint w = wr.ReflectPoint(p);
        if (which == 1)
            m = m * float(weight8->PixelPointer(w.x, w.y)[3]) / 255.0f;
        if (which == 2)
            m = (m * 0.000030517578125f) * float(weight16->PixelPointer(w.x, w.y)[3]);
        return m;
    };
    Image<unsigned short> noAlpha(PixelFormat::RGB(), wr);
    for (int which = 0; which < 3; ++which) {
        SingleChannelImage<float> m(r);
        AbortOnCall abort;
        ProgressLog progress;
        const float max =
            which == 0 ? ComputeGradientMagnitude(lum, m, noAlpha, abort, progress, 0.0f, false)
            : which == 1
                ? ComputeGradientMagnitude(lum, m, *weight8, abort, progress, 0.0f, false)
                : ComputeGradientMagnitude(lum, m, *weight16, abort, progress, 0.0f, false);
        // The maximum is collected before clamping, because the returned value isn't limited to 1
        // as the stored ones are. Full steps in both directions return sqrt(2) but store 1.
        float expectedMax = 0.0f;
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x) {
                const float e = reference(x, y, which);
                expectedMax = std::max(expectedMax, e);
                ASSERT_EQ(*m.ValuePointer(x, y), std::min(e, 1.0f))
                    << which << " " << x << "," << y;
            }
        }
        EXPECT_EQ(max, expectedMax);
    }
}

// With one row, both vertical neighbours reflect onto row 0 and only x differences count. Before
// weighting, the magnitudes in units of 1/32768 are 0, 4000, 4000, 0, 8000, 8000, 16000, 16000, 0.
// The returned maximum is the one before normalising.
TEST(GradientMagnitude, NormalisesAboveTheThreshold) {
    const Rect r(0, 0, 9, 1);
    // Steps of 4000, 8000 and 16000: magnitudes 4000/32768 and so on, on two columns each.
    const auto lum = Luminance(r, [](int x, int) {
        const int v[9] = {0, 0, 4000, 4000, 4000, 12000, 12000, 28000, 28000};
        return v[x];
    });
    SingleChannelImage<float> m(r);
    auto weighting = MakeImage<unsigned char>(
        PixelFormat::RGBA(), r, [](int x, int, int c) { return c == 3 && x == 7 ? 0 : 255; });
    AbortOnCall abort;
    ProgressLog progress;
    const float max =
        ComputeGradientMagnitude(lum, m, *weighting, abort, progress, 8000.0f / 32768.0f, true);
    EXPECT_FLOAT_EQ(max, 16000.0f / 32768.0f);
    // Alpha 0 at x = 7; 4000 is below the threshold, 8000 equal to it: both become 0.
    const float expected[9] = {0, 0, 0, 0, 0, 0, 1, 0, 0};
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(*m.ValuePointer(x, 0), expected[x]) << x;
    ASSERT_FALSE(progress.values.empty());
    EXPECT_DOUBLE_EQ(progress.values.back(), 1.0);
}

// A maximum of 0 leaves nothing to divide by, so the normalising pass is skipped although it was
// asked for. Four rows give four reports ending at 0.5; a fifth would mean the second pass had
// run.
TEST(Gradients, ConstantImageReturnsZeroAndStopsAtHalfProgress) {
    const Rect r(0, 0, 5, 4);
    const auto lum = Luminance(r, [](int, int) { return 7000; });
    auto rgb =
        MakeImage<unsigned char>(PixelFormat::RGB(), r, [](int, int, int c) { return 40 * c; });
    AbortOnCall abort;
    ProgressLog p1, p2;
    SingleChannelImage<float> m(r);
    EXPECT_EQ(ComputeGradientMagnitude(lum, m, *rgb, abort, p1, 0.0f, true), 0.0f);
    Outputs out(r);
    EXPECT_EQ(ComputeColorGradient(*rgb, out.strength, out.dx, out.dy, true, abort, p2), 0.0f);
    for (const ProgressLog* p : {&p1, &p2}) {
        ASSERT_EQ(p->values.size(), 4u);
        EXPECT_DOUBLE_EQ(p->values.back(), 0.5);
    }
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(*m.ValuePointer(x, y), 0.0f);
            EXPECT_EQ(*out.strength.ValuePointer(x, y), 0.0f);
        }
    }
}

TEST(ColorGradient, EdgeDirections) {
    const Rect r(0, 0, 6, 6);
    AbortOnCall abort;
    ProgressLog progress;
    const float g = 50.0f / 255.0f - 0.0f;
    const float a = g * g + g * g + g * g;

    // Vertical edge: b = 0, a > c = 0, lambda = a, direction the zero vector (-0, 0).
    auto vertical = MakeImage<unsigned char>(PixelFormat::RGB(), r,
                                             [](int x, int, int) { return x < 3 ? 0 : 50; });
    Outputs v(r);
    EXPECT_FLOAT_EQ(ComputeColorGradient(*vertical, v.strength, v.dx, v.dy, false, abort, progress),
                    std::sqrt(a));
    EXPECT_FLOAT_EQ(*v.strength.ValuePointer(2, 4), std::sqrt(a));
    EXPECT_EQ(*v.strength.ValuePointer(0, 4), 0.0f);
    EXPECT_EQ(*v.dx.ValuePointer(2, 4), 0.0f);
    // EXPECT_EQ treats -0 and 0 as equal, so the sign needs its own check. The x component is -b,
    // and negating +0 gives -0.
    EXPECT_TRUE(std::signbit(*v.dx.ValuePointer(2, 4)));
    EXPECT_EQ(*v.dy.ValuePointer(2, 4), 0.0f);

    // Horizontal edge: (0, a - c) with a - c < 0, pointing up.
    auto horizontal = MakeImage<unsigned char>(PixelFormat::RGB(), r,
                                               [](int, int y, int) { return y < 3 ? 0 : 50; });
    Outputs h(r);
    ComputeColorGradient(*horizontal, h.strength, h.dx, h.dy, false, abort, progress);
    // The stored vector is (-b, a - lambda) and isn't scaled to unit length. Here a = b = 0 and
    // lambda = c, which leaves (-0, -c).
    EXPECT_EQ(*h.dx.ValuePointer(1, 3), 0.0f);
    EXPECT_FLOAT_EQ(*h.dy.ValuePointer(1, 3), -a);
    EXPECT_FLOAT_EQ(*h.strength.ValuePointer(1, 3), std::sqrt(a));

    // A diagonal ramp of equal steps: a = b = c, lambda = 2a, direction (-a, -a).
    auto diagonal = MakeImage<unsigned char>(PixelFormat::RGB(), r,
                                             [](int x, int y, int) { return 10 * (x + y); });
    Outputs d(r);
    ComputeColorGradient(*diagonal, d.strength, d.dx, d.dy, false, abort, progress);
    const float s = 20.0f / 255.0f;
    const float ad = 3 * s * s;
    EXPECT_FLOAT_EQ(*d.dx.ValuePointer(2, 3), -ad);
    EXPECT_FLOAT_EQ(*d.dy.ValuePointer(2, 3), -ad);
    EXPECT_FLOAT_EQ(*d.strength.ValuePointer(2, 3), std::sqrt(2 * ad));
}

// The cut applies to the raw strength, not to its share of the maximum. A step of 2 gives 2 / 255
// = 0.0078, below 0.01, and becomes 0 although it is 2% of the largest. A step of 3 gives 0.0118,
// passes, and is divided by 100 / 255 to reach 0.03.
TEST(ColorGradient, NormalisesAboveOnePercentAndWeightsByAlpha) {
    const Rect r(0, 0, 12, 2);
    auto image = MakeImage<unsigned char>(PixelFormat::RGBA(), r, [](int x, int, int c) {
        const int v[12] = {0, 0, 2, 2, 2, 2, 5, 5, 5, 105, 105, 105};
        if (c == 3)
            return 255;
        return c == 0 ? v[x] : 0;
    });
    Outputs out(r);
    AbortOnCall abort;
    ProgressLog progress;
    const float max =
        ComputeColorGradient(*image, out.strength, out.dx, out.dy, true, abort, progress);
    EXPECT_NEAR(max, 100.0f / 255.0f, 1e-6);
    const float expected[12] = {0, 0, 0, 0, 0, 0.03f, 0.03f, 0, 1, 1, 0, 0};
    for (int x = 0; x < 12; ++x)
        EXPECT_NEAR(*out.strength.ValuePointer(x, 1), expected[x], 1e-6) << x;
    EXPECT_EQ(*out.strength.ValuePointer(8, 0), 1.0f);  // the largest exactly 1

    // Half alpha halves the strength; alpha 0 removes it.
    image->PixelPointer(8, 0)[3] = 0;
    // 51 / 255 = 0.2 scales the strength of this pixel alone. Differences ignore alpha: the left
    // neighbour is now transparent but still supplies red 5, so the step stays 105 - 5 = 100.
    image->PixelPointer(9, 0)[3] = 51;
    ComputeColorGradient(*image, out.strength, out.dx, out.dy, false, abort, progress);
    EXPECT_EQ(*out.strength.ValuePointer(8, 0), 0.0f);
    EXPECT_NEAR(*out.strength.ValuePointer(9, 0), 0.2f * 100.0f / 255.0f, 1e-6);
}

// At the centre of this 3 x 3, rounding makes the square root's argument negative
// (-5.96e-8): the NaN it gives must not reach the outputs.
TEST(ColorGradient, NegativeRootArgumentStoresNoNaN) {
    // The centre's result depends only on its four direct neighbours. Their differences are (107,
    // -47, -118) along x and (14, -149, 72) along y, so in squared 8-bit units a = 27582, b = 5
    // and c = 27581. With a almost equal to c and b almost 0, the term under the root nearly
    // vanishes and rounding can decide its sign.
    const int left[3] = {75, 166, 239}, right[3] = {182, 119, 121};
    const int above[3] = {66, 190, 51}, below[3] = {80, 41, 123};
    auto image =
        MakeImage<unsigned char>(PixelFormat::RGB(), Rect(0, 0, 3, 3), [&](int x, int y, int c) {
            if (x == 0 && y == 1)
                return left[c];
            if (x == 2 && y == 1)
                return right[c];
            if (x == 1 && y == 0)
                return above[c];
            if (x == 1 && y == 2)
                return below[c];
            return 9;
        });
    AbortOnCall abort;
    ProgressLog progress;
    Outputs gradient(image->GetRect()), tensor(image->GetRect());
    ComputeColorGradient(*image, gradient.strength, gradient.dx, gradient.dy, false, abort,
                         progress);
    ComputeStructureTensor(*image, tensor.strength, tensor.dx, tensor.dy, 0.0f, abort, progress);
    for (const Outputs* o : {&gradient, &tensor}) {
        EXPECT_EQ(*o->strength.ValuePointer(1, 1), 0.0f);
        EXPECT_EQ(*o->dy.ValuePointer(1, 1), 0.0f);
        EXPECT_LT(*o->dx.ValuePointer(1, 1), 0.0f);  // -b stays
        // -b is -5 / 65025, about -7.7e-5, just inside this bound.
        EXPECT_GT(*o->dx.ValuePointer(1, 1), -1e-4f);
    }
}

// The tensor components summed with Rect::ReflectPoint per look-up.
template <typename T>
void ReferenceTensor(const Image<T>& source, SingleChannelImage<float>& a,
                     SingleChannelImage<float>& b, SingleChannelImage<float>& c, float unit) {
    // unit is the full scale of T, 255 or 32768. Alpha is left out of the sums because it scales
    // the finished strength, which ExpectEigen does. b can be negative, since the two differences
    // may have opposite signs.
    const Rect& r = source.GetRect();
    auto at = [&](int x, int y, int k) {
        const IntPoint q = r.ReflectPoint({x, y});
        return float(source.PixelPointer(q.x, q.y)[k]) / unit;
    };
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            float sa = 0, sb = 0, sc = 0;
            for (int k = 0; k < 3; ++k) {
                const float gx = at(x + 1, y, k) - at(x - 1, y, k);
                const float gy = at(x, y + 1, k) - at(x, y - 1, k);
                sa += gx * gx;
                sb += gx * gy;
                sc += gy * gy;
            }
            *a.ValuePointer(x, y) = sa;
            *b.ValuePointer(x, y) = sb;
            *c.ValuePointer(x, y) = sc;
        }
    }
}

// Checks strength and direction against an eigen-analysis in double precision.
void ExpectEigen(float a, float b, float c, float alphaFactor, float strength, float ex, float ey,
                 const char* what) {
    // This is the larger eigenvalue of the symmetric matrix with rows (a, b) and (b, c). For a = b
    // = c it gives 2a, as on a diagonal ramp.
    const double mean = 0.5 * (double(a) + c);
    const double lambda =
        mean + std::sqrt(0.25 * (double(a) - c) * (double(a) - c) + double(b) * b);
    // Three channels add up, so sqrt(lambda) can pass 1: full steps along x in all of them give
    // sqrt(3). Clamping follows the alpha factor, so at half alpha that stores 0.87, not 0.5.
    EXPECT_NEAR(strength, std::min(1.0, std::sqrt(lambda) * alphaFactor), 2e-5) << what;
    const double norm = std::hypot(double(ex), double(ey));
    // A vanishing vector has no direction to check; a vertical edge yields one, with b = 0 and a =
    // lambda. Dividing by the norm makes the test independent of the vector's length.
    if (norm > 1e-6) {
        // (ex, ey) is an eigenvector for lambda, up to the cancellation in a - lambda.
        const double tolerance = 1e-4 * (1.0 + a + c);
        EXPECT_NEAR((a * ex + b * ey) / norm, lambda * ex / norm, tolerance) << what;
        EXPECT_NEAR((b * ex + c * ey) / norm, lambda * ey / norm, tolerance) << what;
    }
}

TEST(ColorGradient, MatchesEigenAnalysisOfPlainReference) {
    // The rect starts off the origin, so code that confused image coordinates with offsets into
    // the buffer would fail here.
    const Rect r(4, -2, 15, 9);
    auto image = MakeNoise<unsigned short>(PixelFormat::RGBA(), r, 23);
    SingleChannelImage<float> a(r), b(r), c(r);
    ReferenceTensor(*image, a, b, c, 32768.0f);
    Outputs out(r);
    AbortOnCall abort;
    ProgressLog progress;
    ComputeColorGradient(*image, out.strength, out.dx, out.dy, false, abort, progress);
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            ExpectEigen(*a.ValuePointer(x, y), *b.ValuePointer(x, y), *c.ValuePointer(x, y),
                        image->PixelPointer(x, y)[3] / 32768.0f, *out.strength.ValuePointer(x, y),
                        *out.dx.ValuePointer(x, y), *out.dy.ValuePointer(x, y), "gradient");
        }
    }
}

// Equality is exact, so sigma 0 must leave the components untouched; even rounding noise from a
// blur would fail.
TEST(StructureTensor, SigmaZeroGivesTheUnsmoothedColorGradient) {
    const Rect r(0, 0, 13, 11);
    auto image = MakeNoise<unsigned char>(PixelFormat::RGB(), r, 3);
    Outputs gradient(r), tensor(r);
    AbortOnCall abort;
    ProgressLog progress;
    ComputeColorGradient(*image, gradient.strength, gradient.dx, gradient.dy, false, abort,
                         progress);
    ComputeStructureTensor(*image, tensor.strength, tensor.dx, tensor.dy, 0.0f, abort, progress);
    for (int y = 0; y < r.y1; ++y) {
        for (int x = 0; x < r.x1; ++x) {
            ASSERT_EQ(*tensor.strength.ValuePointer(x, y), *gradient.strength.ValuePointer(x, y));
            ASSERT_EQ(*tensor.dx.ValuePointer(x, y), *gradient.dx.ValuePointer(x, y));
            ASSERT_EQ(*tensor.dy.ValuePointer(x, y), *gradient.dy.ValuePointer(x, y));
        }
    }
}

// Smoothing with sigma blurs Jxx, Jxy and Jyy separately before the eigen-analysis.
TEST(StructureTensor, SmoothsEachComponentBeforeTheEigenAnalysis) {
    // The eigenvalue isn't linear in a, b and c, so blurring a finished strength plane would give
    // other numbers. The reference blurs its three planes with the same function and sigma, then
    // applies ExpectEigen.
    const Rect r(0, 0, 16, 12);
    auto image = MakeNoise<unsigned char>(PixelFormat::RGBA(), r, 11);
    AbortOnCall abort;
    for (float sigma : {0.3f, 1.5f, 3.0f}) {
        SingleChannelImage<float> a(r), b(r), c(r);
        ReferenceTensor(*image, a, b, c, 255.0f);
        for (SingleChannelImage<float>* component : {&a, &b, &c})
            ASSERT_EQ(GaussianBlurSingleChannel(*component, double(sigma), abort, true), 0);
        Outputs out(r);
        ProgressLog progress;
        ComputeStructureTensor(*image, out.strength, out.dx, out.dy, sigma, abort, progress);
        for (int y = 0; y < r.y1; ++y) {
            for (int x = 0; x < r.x1; ++x) {
                ExpectEigen(*a.ValuePointer(x, y), *b.ValuePointer(x, y), *c.ValuePointer(x, y),
                            image->PixelPointer(x, y)[3] / 255.0f, *out.strength.ValuePointer(x, y),
                            *out.dx.ValuePointer(x, y), *out.dy.ValuePointer(x, y), "tensor");
            }
        }
        // First pass to 0.5, three blurs over the whole range, second pass from 0.5 to 1.
        ASSERT_GE(progress.values.size(), 24u);
        // Twelve rows give twelve reports per pass, so index 11 is the last row of the first pass
        // and size - 12 the first row of the second. Counting from the end avoids depending on how
        // many reports the blurs add.
        EXPECT_DOUBLE_EQ(progress.values[11], 0.5);
        EXPECT_DOUBLE_EQ(progress.values.back(), 1.0);
        EXPECT_DOUBLE_EQ(progress.values[progress.values.size() - 12], 0.5 + 0.5 / 12);
    }
}

// Checks 1 and 6 are the first and last row of the first pass, and check 7 comes after it, in the
// blur. The blur's abort result must become an exception, or the tensor would carry on with
// unfinished components.
TEST(StructureTensor, AbortsInEitherPassAndInTheBlur) {
    const Rect r(0, 0, 8, 6);
    auto image = MakeNoise<unsigned char>(PixelFormat::RGB(), r, 2);
    // Six rows per pass. The direct blur path (sigma 0.3) reports an abort as result 1.
    for (int n : {1, 6, 7, 12}) {
        Outputs out(r);
        AbortOnCall abort(n);
        ProgressLog progress;
        EXPECT_THROW(
            ComputeStructureTensor(*image, out.strength, out.dx, out.dy, 0.3f, abort, progress),
            RenderAbortException)
            << n;
    }
    // Normalising is on so that a second pass of six rows follows, with checks 7 and 12 on its
    // first and last row.
    for (int n : {1, 6, 7, 12}) {
        Outputs out(r);
        AbortOnCall abort(n);
        ProgressLog progress;
        EXPECT_THROW(
            ComputeColorGradient(*image, out.strength, out.dx, out.dy, true, abort, progress),
            RenderAbortException)
            << n;
    }
}

}  // namespace
}  // namespace pigmora
