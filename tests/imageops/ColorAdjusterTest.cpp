/*
 * Changes small images in place through ColorAdjuster::Apply and AdjustBrightnessContrast and
 * compares them with worked numbers, a per-pixel reference or a second run. Apply takes
 * temperature, saturation, contrast and brightness in that order, then an abort tester and a
 * progress sink that may be null; with the four controls at zero it leaves before visiting a row.
 * Both entry points follow the same brightness and contrast curve, so one table of cases serves
 * both. Full scale is 255 for 8-bit and 32768 for 16-bit elements.
 */
#include "imageops/ColorAdjuster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/Image.h"
#include "image/RenderException.h"

namespace pigmora {
namespace {

struct RecordingSink : ProgressUpdateSink {
    std::vector<double> updates;
    void Update(double fraction) override { updates.push_back(fraction); }
};

// Aborts from the n-th test on.
struct CountdownAbort : AbortTester {
    int left;
    explicit CountdownAbort(int n) : left(n) {}
    // Asking here does not count down; only ThrowIfAborted uses up a test.
    bool IsAborted() override { return left <= 0; }
    void ThrowIfAborted() override {
        // The old value is compared, so n tests pass and the next one throws: with 2 the third
        // throws, with 0 the first.
        if (left-- <= 0)
            throw RenderAbortException();
    }
};

// White and full alpha in either depth. The 16-bit scale ends at 32768, not at 65535, so an
// element can hold values above full.
template <typename T>
constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;

// A colour ramp with an alpha that runs through every 8-bit value.
template <typename T>
Image<T> MakeRamp(const PixelFormat& format, const Rect& rect) {
    Image<T> image(format, rect);
    int n = 0;
    for (int y = rect.y0; y < rect.y1; ++y) {
        for (int x = rect.x0; x < rect.x1; ++x, ++n) {
            T* p = image.PixelPointer(x, y);
            // The factors 37, 91 and 13 are odd, so each channel runs through the 256 values once
            // in 256 pixels, in a different order. The ramp depends on nothing but format and
            // rectangle, which lets tests build it twice instead of keeping a copy.
            const int vals[3] = {(n * 37) % 256, (n * 91 + 40) % 256, (n * 13 + 200) % 256};
            for (int c = 0; c < 3; ++c)
                p[format.ColorIndex(c)] = T(vals[c] * kMax<T> / 255);
            if (format.hasAlpha)
                p[format.AlphaIndex()] = T((n % 256) * kMax<T> / 255);
        }
    }
    return image;
}

// v is a fraction of full scale and is truncated: 0.3 in 16 bits is 9830.4, stored as 9830.
template <typename T>
Image<T> MakeGrey(double v, int w = 2, int h = 2) {
    Image<T> image(PixelFormat::RGB(), Rect(0, 0, w, h));
    image.Fill(T(v * kMax<T>));
    return image;
}

template <typename T>
std::vector<T> Bytes(const Image<T>& image) {
    std::vector<T> out;
    const Rect& r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        const T* p = image.PixelPointer(r.x0, y);
        // Copied a row at a time, with pixelStep elements per pixel, so rows need not follow each
        // other directly in memory. The result holds elements of T and includes alpha.
        out.insert(out.end(), p, p + r.Width() * image.pixelStep);
    }
    return out;
}

template <typename T>
class ColorAdjusterTest : public ::testing::Test {};
using Depths = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(ColorAdjusterTest, Depths);

TEST(ColorAdjusterTints, ConstructorSetsWarmAndCoolTints) {
    Image<unsigned char> image(PixelFormat::RGB(), Rect(0, 0, 1, 1));
    ColorAdjuster<unsigned char> adjuster(image);
    // The adjuster keeps the address of the caller's image, so that image has to outlive it.
    EXPECT_EQ(adjuster.target, &image);
    const double warm[3] = {1.0, 0.8955, 0.75}, cool[3] = {0.75, 0.9535, 1.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(adjuster.warmTint[i], warm[i], 1e-12);
        EXPECT_NEAR(adjuster.coolTint[i], cool[i], 1e-12);
    }
    EXPECT_FALSE(adjuster.warmTint.IsView());
    EXPECT_EQ(adjuster.warmTint.format, PixelFormat::RGB());
}

TYPED_TEST(ColorAdjusterTest, AllControlsZeroTouchNothingAndReportNothing) {
    using T = TypeParam;
    Image<T> image = MakeRamp<T>(PixelFormat::RGBA(), Rect(0, 0, 7, 5));
    const auto before = Bytes(image);
    // Zero controls give no progress at all, not even a final 1.0, so a caller cannot wait for
    // that value.
    RecordingSink sink;
    CountdownAbort abort(0);  // would throw if the rows were visited
    ColorAdjuster<T>(image).Apply(0, 0, 0, 0, abort, &sink);
    EXPECT_EQ(Bytes(image), before);
    EXPECT_TRUE(sink.updates.empty());
}

// Temperature multipliers on a mid grey: the luminance step leaves them as they are.
TEST(ColorAdjusterTemperature, MidGreyTakesTheTintMultipliers) {
    struct Case {
        double t;
        // Red and blue swap their values when t changes sign, but green does not mirror: it goes
        // from 15726 to 17114, about 1.0446 times the grey.
        int expected[3];  // 16384 * (1.2666667, 0.9598963, 0.84) and reversed, truncated
    } cases[] = {{1.0, {20753, 15726, 13762}}, {-1.0, {13762, 17114, 20753}}};
    for (const Case& c : cases) {
        Image<unsigned short> image = MakeGrey<unsigned short>(0.5);
        DummyAbortTester abort;
        ColorAdjuster<unsigned short>(image).Apply(c.t, 0, 0, 0, abort, nullptr);
        // Compared exactly, so rounding instead of truncating would fail: 16384 * 0.84 = 13762.56
        // has to become 13762.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(image.PixelPointer(1, 1)[i], c.expected[i]) << "t " << c.t << " ch " << i;
    }
}

TEST(ColorAdjusterSaturation, MinusOneGivesLuminanceGreyAndPlusOneStretchesChroma) {
    const int rgb[3] = {200, 100, 50};
    const double e[3] = {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0};
    // The luminance in 8-bit terms is 42.5 + 71.54 + 3.605 = 117.645.
    const double z = (0.2125 * e[0] + 0.7154 * e[1]) + 0.0721 * e[2];
    for (double s : {-1.0, 1.0}) {
        Image<unsigned char> image(PixelFormat::RGB(), Rect(0, 0, 1, 1));
        for (int i = 0; i < 3; ++i)
            image.Data()[i] = (unsigned char)rgb[i];
        DummyAbortTester abort;
        ColorAdjuster<unsigned char>(image).Apply(0, s, 0, 0, abort, nullptr);
        for (int i = 0; i < 3; ++i) {
            // Saturation 1 stretches the distance from luminance by 1.75. Red becomes 117.6 + 1.75
            // * 82.4 = 261.8 and is clamped to 255, green becomes 86.8, and blue falls to -0.7 and
            // is clamped to 0.
            const double f = s < 0 ? 0.0 : 1.75;
            const double want = std::clamp(z + f * (e[i] - z), 0.0, 1.0) * 255.0;
            EXPECT_NEAR(image.Data()[i], want, 1.0) << "s " << s << " ch " << i;
        }
    }
    // Saturation -1 gives exactly one grey for all three channels.
    Image<unsigned char> image(PixelFormat::RGB(), Rect(0, 0, 1, 1));
    for (int i = 0; i < 3; ++i)
        image.Data()[i] = (unsigned char)rgb[i];
    DummyAbortTester abort;
    ColorAdjuster<unsigned char>(image).Apply(0, -1, 0, 0, abort, nullptr);
    // 117.645 is truncated to 117. The tolerance of 1 in the loop above would also let 118
    // through.
    EXPECT_EQ(image.Data()[0], (unsigned char)(z * 255.0));
    EXPECT_EQ(image.Data()[1], image.Data()[0]);
    EXPECT_EQ(image.Data()[2], image.Data()[0]);
}

// The worked brightness and contrast values on greys, through both entry points.
struct CurveCase {
    // Inputs and results are fractions of full scale, with results given to four decimals.
    double contrast, brightness, in, out;
};
const CurveCase kCurveCases[] = {
    {0, 1, 0.3, 0.7},      {0, 1, 0.5, 0.8448},   {0, -1, 0.7, 0.3},
    {1, 0, 0.25, 0.1464},  {-1, 0, 0.25, 0.3439}, {0.5, 0, 0.5, 0.5},
    {-0.5, 0.5, 0.0, 0.0}, {0.7, -0.3, 1.0, 1.0}, {-1, -1, 1.0, 1.0},
};

TEST(ColorAdjusterCurves, WorkedValuesOnGrey) {
    for (const CurveCase& c : kCurveCases) {
        Image<unsigned short> image = MakeGrey<unsigned short>(c.in);
        DummyAbortTester abort;
        ColorAdjuster<unsigned short>(image).Apply(0, 0, c.contrast, c.brightness, abort, nullptr);
        for (int i = 0; i < 3; ++i) {
            // Four decimals leave up to 0.00005 * 32768 = 1.6 steps of error, and truncation adds
            // to that, hence a tolerance of 2.
            EXPECT_NEAR(image.Data()[i], c.out * 32768, 2.0)
                << "c " << c.contrast << " b " << c.brightness << " in " << c.in;
        }
    }
}

TEST(ToneCurve, WorkedValuesOnGreyImage) {
    for (const CurveCase& c : kCurveCases) {
        SingleChannelImage<unsigned short> image(Rect(0, 0, 3, 2));
        image.Fill((unsigned short)(c.in * 32768));
        AdjustBrightnessContrast<unsigned short>(image, c.contrast, c.brightness);
        // The last pixel of the 3x2 image, so a loop that stops a row or a column early is
        // noticed.
        EXPECT_NEAR(*image.ValuePointer(2, 1), c.out * 32768, 2.0)
            << "c " << c.contrast << " b " << c.brightness << " in " << c.in;
    }
}

// The tone curve worked out per pixel in double, as the curve is defined: the reference for
// every 8-bit value, however the operation gets there.
unsigned char PlainToneCurve(int in, double contrast, double brightness) {
    // The tests compare bytes exactly after truncation, so even the digits of these constants can
    // matter.
    const double pi = 3.141592654, halfPi = 1.570796327;
    // Written so that a NaN fails the first comparison and becomes 0.
    const auto clamp01 = [](double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; };
    double v = clamp01(in / 255.0);
    // Brightness moves the tone e to d: at 1, 0.3 goes to 0.7; at -1, 0.7 goes to 0.3.
    const double w = brightness * 0.20000000298023224, d = 0.5 + w, e = 0.5 - w;
    // At brightness 0, d equals e and the division for g would be by zero, so the step is left
    // out.
    if (std::fabs(d - e) >= 1e-5) {
        const double g = (1.0 - e) * d / (d - e);
        // For brightness 1 and v = 0.3: g = 0.7 * 0.7 / 0.4 = 1.225, h = 0.225 * 1.225 = 0.275625,
        // and the result is 0.275625 / -0.525 + 1.225 = 0.7. With this h, v = 0 gives g - g = 0
        // and v = 1 gives (1 - g) + g = 1, so both ends stay put.
        const double h = (0.0 - (1.0 - g)) * g;
        v = clamp01(h / ((1.0 - g) - v) + g);
    }
    // The factor 0.7 keeps the tangent's argument within 0.35 pi, clear of pi / 2 where it has no
    // finite value.
    const double k = std::fabs(contrast) * -0.7;
    // Contrast is applied to the tone that brightness has already moved. Zero must take neither
    // branch, since both would divide 0 by 0. For contrast 1 and v = 0.25: (sin(-pi / 4) / 1 + 1)
    // / 2 = 0.1464.
    if (contrast > 0.0)
        v = (std::sin((v - 0.5) * (pi * contrast)) / std::sin(contrast * halfPi) + 1.0) * 0.5;
    else if (contrast < 0.0)
        v = (std::tan((v - 0.5) * (k * pi)) / std::tan(halfPi * k) + 1.0) * 0.5;
    return static_cast<unsigned char>(clamp01(v) * 255.0);
}

TEST(ToneCurve, EveryEightBitValueTakesThePlainCurve) {
    const PixelFormat greyAlpha(kColorSpaceGray, 1, true);
    for (const double contrast : {-1.0, -0.35, 0.0, 0.2, 0.8, 1.0})
        for (const double brightness : {-1.0, -0.5, 0.0, 0.3, 1.0}) {
            // Every value twice, on rows of two lengths, beside an alpha that must stay.
            Image<unsigned char> image(greyAlpha, Rect(-3, 2, 125, 6));
            // The rectangle has 128 columns and 4 rows, 512 pixels, so n % 256 passes through the
            // 8-bit range two times.
            int n = 0;
            for (int y = 2; y < 6; ++y)
                for (int x = -3; x < 125; ++x, ++n) {
                    image.PixelPointer(x, y)[0] = (unsigned char)(n % 256);
                    image.PixelPointer(x, y)[1] = (unsigned char)(255 - n % 256);
                }
            AdjustBrightnessContrast<unsigned char>(image, contrast, brightness);
            // Restarting the count in the same order gives back each pixel's input without a saved
            // copy.
            n = 0;
            for (int y = 2; y < 6; ++y)
                for (int x = -3; x < 125; ++x, ++n) {
                    const unsigned char* p = image.PixelPointer(x, y);
                    // With both controls at zero the expected byte is the input itself, not the
                    // outcome of dividing, multiplying and truncating, which need not return the
                    // same byte.
                    const unsigned char want = contrast == 0.0 && brightness == 0.0
                                                   ? (unsigned char)(n % 256)
                                                   : PlainToneCurve(n % 256, contrast, brightness);
                    ASSERT_EQ(p[0], want) << contrast << " " << brightness << " " << n % 256;
                    ASSERT_EQ(p[1], 255 - n % 256);
                }
        }
}

// Black and white are fixed points of the brightness step and of both contrast branches, so only
// truncation may move them, by one step at most.
TYPED_TEST(ColorAdjusterTest, BlackAndWhiteStayUnderEveryCurve) {
    using T = TypeParam;
    for (double c : {-1.0, -0.4, 0.0, 0.3, 1.0}) {
        for (double b : {-1.0, -0.2, 0.0, 0.6, 1.0}) {
            for (int v : {0, kMax<T>}) {
                Image<T> image(PixelFormat::RGB(), Rect(0, 0, 1, 1));
                image.Fill(T(v));
                DummyAbortTester abort;
                ColorAdjuster<T>(image).Apply(0, 0, c, b, abort, nullptr);
                SingleChannelImage<T> grey(Rect(0, 0, 1, 1));
                grey.Fill(T(v));
                AdjustBrightnessContrast<T>(grey, c, b);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(image.Data()[i], v, 1) << "c " << c << " b " << b;
                EXPECT_NEAR(*grey.Data(), v, 1) << "c " << c << " b " << b;
            }
        }
    }
}

TYPED_TEST(ColorAdjusterTest, AlphaPassesUnchangedInEitherPosition) {
    using T = TypeParam;
    // The last constructor argument places alpha after or before the colours, so the test goes
    // through AlphaIndex and ColorIndex instead of fixed offsets.
    for (int alphaLast : {1, 0}) {
        const PixelFormat format(kColorSpaceRGB, 3, true, 1, alphaLast);
        // 16 x 16 pixels are just enough for the ramp to reach each of its 256 alpha values.
        Image<T> image = MakeRamp<T>(format, Rect(0, 0, 16, 16));
        Image<T> original = MakeRamp<T>(format, Rect(0, 0, 16, 16));
        DummyAbortTester abort;
        ColorAdjuster<T>(image).Apply(0.6, -0.3, 0.4, 0.2, abort, nullptr);
        // Guards against passing because Apply did nothing; one changed first channel is enough.
        bool colourChanged = false;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const T* p = image.PixelPointer(x, y);
                const T* o = original.PixelPointer(x, y);
                ASSERT_EQ(p[format.AlphaIndex()], o[format.AlphaIndex()]);
                colourChanged |= p[format.ColorIndex(0)] != o[format.ColorIndex(0)];
            }
        }
        EXPECT_TRUE(colourChanged);
    }
}

TEST(ColorAdjusterAlpha, SixteenBitAlphaAboveFullIsClamped) {
    Image<unsigned short> image(PixelFormat::RGBA(), Rect(0, 0, 2, 1));
    // Alpha 40000 lies above full scale and comes out as 32768. Alpha therefore passes unchanged
    // only up to full scale.
    const unsigned short values[8] = {100, 200, 300, 40000, 100, 200, 300, 32768};
    std::copy(values, values + 8, image.Data());
    DummyAbortTester abort;
    // The saturation has to be nonzero, or Apply would leave the image alone and 40000 would
    // remain.
    ColorAdjuster<unsigned short>(image).Apply(0, 0.5, 0, 0, abort, nullptr);
    EXPECT_EQ(image.Data()[3], 32768);
    EXPECT_EQ(image.Data()[7], 32768);
}

// 8-bit and 16-bit pipelines must give the same picture within the 8-bit step.
TEST(ColorAdjusterDepths, EightAndSixteenBitAgree) {
    const Rect rect(0, 0, 9, 9);
    Image<unsigned char> eight = MakeRamp<unsigned char>(PixelFormat::RGB(), rect);
    Image<unsigned short> sixteen(PixelFormat::RGB(), rect);
    // Scaled with truncation: 128 becomes 4194304 / 255 = 16448, while 255 becomes exactly 32768,
    // so white is white in both images.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            for (int c = 0; c < 3; ++c)
                sixteen.PixelPointer(x, y)[c] =
                    (unsigned short)(eight.PixelPointer(x, y)[c] * 32768 / 255);
    DummyAbortTester abort;
    ColorAdjuster<unsigned char>(eight).Apply(-0.5, 0.5, -0.6, 0.3, abort, nullptr);
    ColorAdjuster<unsigned short>(sixteen).Apply(-0.5, 0.5, -0.6, 0.3, abort, nullptr);
    // Both sides are brought to 0..1 first. The allowance of two and a half 8-bit steps covers
    // truncation of the input and of both results.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(eight.PixelPointer(x, y)[c] / 255.0,
                            sixteen.PixelPointer(x, y)[c] / 32768.0, 2.5 / 255);
}

TYPED_TEST(ColorAdjusterTest, CellsGiveTheWholeImageAndNothingOutsideIsWritten) {
    using T = TypeParam;
    const Rect rect(3, -2, 20, 11);
    Image<T> whole = MakeRamp<T>(PixelFormat::RGBA(), rect);
    Image<T> tiled = MakeRamp<T>(PixelFormat::RGBA(), rect);
    DummyAbortTester abort;
    ColorAdjuster<T>(whole).Apply(0.3, 0.2, -0.4, -0.5, abort, nullptr);
    for (const Rect& cell : rect.SplitIntoCells(5)) {
        // A split may give empty cells, which have no pixels to adjust.
        if (cell.IsEmpty())
            continue;
        // The view shares its pixels with tiled, so adjusting it writes straight into the larger
        // image.
        Image<T> view = tiled.View(cell);
        ColorAdjuster<T>(view).Apply(0.3, 0.2, -0.4, -0.5, abort, nullptr);
    }
    // Exact equality holds because a pixel's result depends on that pixel alone, not on its
    // neighbours or on the cell it falls in.
    EXPECT_EQ(Bytes(tiled), Bytes(whole));

    Image<T> framed = MakeRamp<T>(PixelFormat::RGBA(), rect);
    const auto before = Bytes(framed);
    Image<T> inner = framed.View(Rect(5, 0, 9, 4));
    ColorAdjuster<T>(inner).Apply(1, 1, 1, 1, abort, nullptr);
    const auto after = Bytes(framed);
    for (int y = rect.y0; y < rect.y1; ++y) {
        for (int x = rect.x0; x < rect.x1; ++x) {
            if (x >= 5 && x < 9 && y >= 0 && y < 4)
                continue;
            // Rows are 17 pixels wide with 4 elements each and the rectangle starts at (3, -2), so
            // the pixel (4, 0) begins at (2 * 17 + 1) * 4 = 140.
            const size_t at = size_t((y - rect.y0) * rect.Width() + (x - rect.x0)) * 4;
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(after[at + c], before[at + c]) << x << "," << y;
        }
    }
}

TYPED_TEST(ColorAdjusterTest, ProgressAfterEveryRowAndAbortKeepsFinishedRows) {
    using T = TypeParam;
    const Rect rect(0, 0, 4, 6);
    Image<T> image = MakeRamp<T>(PixelFormat::RGB(), rect);
    RecordingSink sink;
    DummyAbortTester never;
    ColorAdjuster<T>(image).Apply(0, 0.5, 0, 0, never, &sink);
    // The size is asserted because the loop below indexes six entries. Each of the six rows
    // reports once, from 1/6 up to 1.
    ASSERT_EQ(sink.updates.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(sink.updates[i], (i + 1) / 6.0);

    Image<T> aborted = MakeRamp<T>(PixelFormat::RGB(), rect);
    Image<T> original = MakeRamp<T>(PixelFormat::RGB(), rect);
    // One abort test comes before each row, so two tests pass, rows 0 and 1 are adjusted and the
    // third test throws.
    CountdownAbort abort(2);
    EXPECT_THROW(ColorAdjuster<T>(aborted).Apply(0, 0.5, 0, 0, abort, nullptr),
                 RenderAbortException);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 4; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Finished rows must match the complete run and the others the untouched ramp. An
                // abort does not roll back, so the caller is left with a partly adjusted image.
                const T want = (y < 2 ? image : original).PixelPointer(x, y)[c];
                EXPECT_EQ(aborted.PixelPointer(x, y)[c], want) << x << "," << y;
            }
        }
    }
}

TYPED_TEST(ColorAdjusterTest, ToneCurveChangesOnlyTheFirstElement) {
    using T = TypeParam;
    const PixelFormat greyAlpha(kColorSpaceGray, 1, true);
    Image<T> image(greyAlpha, Rect(0, 0, 5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            image.PixelPointer(x, y)[0] = T((x * 5 + y) * kMax<T> / 15);
            image.PixelPointer(x, y)[1] = T(kMax<T> / (x + 1));
        }
    const auto before = Bytes(image);
    AdjustBrightnessContrast<T>(image, 0, 0);
    EXPECT_EQ(Bytes(image), before);
    AdjustBrightnessContrast<T>(image, 0.5, 0.5);
    const auto after = Bytes(image);
    bool changed = false;
    // A pixel is two elements, the tone at even positions and alpha at odd ones.
    for (size_t i = 0; i < after.size(); i += 2) {
        EXPECT_EQ(after[i + 1], before[i + 1]);
        changed |= after[i] != before[i];
    }
    // Unchanged alpha would prove little if the curve had left the tones alone too.
    EXPECT_TRUE(changed);
}

}  // namespace
}  // namespace pigmora
