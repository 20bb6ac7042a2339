/*
 * Checks two routes from colour to grey: ConvertToGray, which mixes float weights into a newly
 * allocated grey image, and ExtractLuminance, which fills a caller's 16-bit plane with integer
 * luminance where 32768 is full scale. Expected values come from tables or from the formula
 * written out again, and rounding is part of what they check. ExtractLuminance works on a
 * premultiplied source in place, converting it to straight alpha and back, so several tests also
 * look at the source afterwards. The last test compares one thread with many on a large rect.
 */
#include "imageops/GrayConversion.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include "AnalysisTestSupport.h"
#include "image/ParallelFor.h"
#include "image/Pixel.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

using test::AbortOnCall;
using test::MakeImage;
using test::ProgressLog;

// Makes a single pixel away from the origin, at (3, 4). Values are written straight through the
// pixel pointer, so the list must not be longer than the format's channel count.
template <typename T>
std::shared_ptr<Image<T>> OnePixel(const PixelFormat& f, std::initializer_list<int> values) {
    auto image = std::make_shared<Image<T>>(f, Rect(3, 4, 4, 5));
    int i = 0;
    for (int v : values)
        image->PixelPointer(3, 4)[i++] = T(v);
    return image;
}

// The grey is truncated, not rounded: automatic red gives 0.119 * 255 = 30.3 and 30, but blue
// gives 0.631 * 255 = 160.9 and 160. The rows with a red weight of 5 show that automatic mode
// ignores the given weights, which would otherwise turn pure red into 255.
TEST(ConvertToGray, NormalisesWeightsAndTruncates8Bit) {
    struct Case {
        float r, g, b;
        bool automatic;
        int c0, c1, c2, expected;
    } cases[] = {
        // Weights summing to 0 become 1/3 each.
        {0, 0, 0, false, 0, 0, 255, 85},
        {0, 0, 0, false, 255, 255, 255, 255},
        // (1, 0.2, 0.2) normalised by 1.4: 0.7142857 and 0.1428571.
        {1.0f, 0.2f, 0.2f, false, 255, 0, 0, 182},
        {1.0f, 0.2f, 0.2f, false, 0, 255, 0, 36},
        {1.0f, 0.2f, 0.2f, false, 0, 0, 255, 36},
        // Automatic weights 0.119, 0.25, 0.631 replace the given ones.
        {5.0f, 0.0f, 0.0f, true, 255, 0, 0, 30},
        {5.0f, 0.0f, 0.0f, true, 0, 255, 0, 63},
        {5.0f, 0.0f, 0.0f, true, 0, 0, 255, 160},
        {5.0f, 0.0f, 0.0f, true, 128, 128, 128, 128},
        {0.0f, 0.0f, 1.0f, true, 255, 255, 255, 255},
        // Negative weights clamp the grey to 0.
        {-1.0f, 0.0f, 2.0f, false, 255, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto source = OnePixel<unsigned char>(PixelFormat::RGB(), {c.c0, c.c1, c.c2});
        std::shared_ptr<Image<unsigned char>> gray;
        AbortOnCall abort;
        ProgressLog progress;
        ConvertToGray(*source, gray, c.r, c.g, c.b, c.automatic, abort, progress);
        ASSERT_TRUE(gray);
        EXPECT_EQ(*gray->PixelPointer(3, 4), c.expected)
            << c.r << " " << c.g << " " << c.b << " " << c.c0 << " " << c.c1 << " " << c.c2;
    }
}

// Each 8-bit channel value becomes float(v / 255.0) and the weights mix them blue last, the
// sum clamped and truncated: worked out here for every value in each channel.
TEST(ConvertToGray, EveryEightBitValueMixesAsThePlainFormula) {
    struct Case {
        float r, g, b;
    } cases[] = {{0.3f, 0.59f, 0.11f}, {1.0f, 0.2f, 0.2f}, {0, 0, 0}, {-1.0f, 0.5f, 2.0f}};
    // The 256 columns cover the whole 8-bit range, and the three rows take the colour channels in
    // turn. The last case reaches both clamps: at x = 0, row 0 sums to about 1.10 and row 2 to
    // about -0.48.
    const Rect rect(0, 0, 256, 3);
    for (const bool alpha : {false, true})
        for (const Case& c : cases) {
            // Row y holds every value in channel y, the others fixed at 37 and 201.
            auto source = MakeImage<unsigned char>(
                alpha ? PixelFormat::RGBA() : PixelFormat::RGB(), rect, [](int x, int y, int ch) {
                    return ch == 3 ? 255 - x : (ch == y ? x : (ch + y) % 2 ? 37 : 201);
                });
            std::shared_ptr<Image<unsigned char>> gray;
            AbortOnCall abort;
            ProgressLog progress;
            ConvertToGray(*source, gray, c.r, c.g, c.b, false, abort, progress);
            // Float addition isn't associative, so green plus red comes first and blue last.
            // Another order could change the last bit of a weight and, after truncation, the grey
            // level.
            const float sum = (c.g + c.r) + c.b;
            const float r = sum == 0.0f ? 0.33333334f : c.r / sum;
            const float g = sum == 0.0f ? 0.33333334f : c.g / sum;
            const float b = sum == 0.0f ? 0.33333334f : c.b / sum;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 256; ++x) {
                    const unsigned char* s = source->PixelPointer(x, y);
                    // The division is done in double and only its result is rounded to float;
                    // dividing in float could give a different last bit.
                    const auto unit = [](int v) { return float(double(v) / 255.0); };
                    float v = b * unit(s[2]) + (r * unit(s[0]) + g * unit(s[1]));
                    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
                    ASSERT_EQ(gray->PixelPointer(x, y)[0], (unsigned char)(v * 255.0f))
                        << c.r << " " << c.g << " " << c.b << " at " << x << "," << y;
                    if (alpha) {
                        ASSERT_EQ(gray->PixelPointer(x, y)[1], 255 - x);
                    }
                }
        }
}

// Truncation makes white the critical value. If the normalised weights summed to one float step
// below 1, 0.99999994 * 32768 = 32767.998 would be stored as 32767, so full scale must be reached
// exactly. The second call also passes a pointer that already holds an image.
TEST(ConvertToGray, SixteenBitWhiteReachesFullScale) {
    auto source = OnePixel<unsigned short>(PixelFormat::RGB(), {32768, 32768, 32768});
    std::shared_ptr<Image<unsigned short>> gray;
    AbortOnCall abort;
    ProgressLog progress;
    ConvertToGray(*source, gray, 0.3f, 0.3f, 0.4f, false, abort, progress);
    EXPECT_EQ(*gray->PixelPointer(3, 4), 32768);
    ConvertToGray(*source, gray, 0, 0, 0, true, abort, progress);
    EXPECT_EQ(*gray->PixelPointer(3, 4), 32768);
}

// Both images have the same colours, so equal grey values show that alpha is carried along as
// channel 1 and doesn't weight the mix.
TEST(ConvertToGray, FormatCarriesAlphaUnchanged) {
    const Rect r(-2, 1, 3, 4);
    auto rgb = MakeImage<unsigned char>(PixelFormat::RGB(), r,
                                        [](int x, int y, int) { return (x + 2) * 40 + y; });
    auto rgba = MakeImage<unsigned char>(PixelFormat::RGBA(), r, [](int x, int y, int c) {
        return c == 3 ? (x + 2) * 50 + y : (x + 2) * 40 + y;
    });
    std::shared_ptr<Image<unsigned char>> plain, withAlpha;
    AbortOnCall abort;
    ProgressLog progress;
    ConvertToGray(*rgb, plain, 0, 0, 0, true, abort, progress);
    ConvertToGray(*rgba, withAlpha, 0, 0, 0, true, abort, progress);
    EXPECT_EQ(plain->GetRect(), r);
    EXPECT_EQ(plain->format, PixelFormat(kColorSpaceGray, 1, false, 1, 1));
    EXPECT_EQ(plain->format.totalChannels, 1);
    EXPECT_EQ(withAlpha->format, PixelFormat(kColorSpaceGray, 1, true, 1, 1));
    EXPECT_EQ(withAlpha->format.totalChannels, 2);
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            EXPECT_EQ(withAlpha->PixelPointer(x, y)[0], *plain->PixelPointer(x, y));
            EXPECT_EQ(withAlpha->PixelPointer(x, y)[1], (x + 2) * 50 + y);
        }
    }
}

// Four rows move progress from 0.2 to 0.4 in steps of 0.05, with one abort check per row.
TEST(ConvertToGray, ReportsRowsFromPointTwoToPointFourAndAbortsBeforeARow) {
    auto source = MakeImage<unsigned short>(PixelFormat::RGB(), Rect(0, 0, 3, 4),
                                            [](int, int, int) { return 1000; });
    std::shared_ptr<Image<unsigned short>> gray;
    AbortOnCall abort;
    ProgressLog progress;
    ConvertToGray(*source, gray, 1, 1, 1, false, abort, progress);
    EXPECT_EQ(abort.Calls(), 4);
    ASSERT_EQ(progress.values.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(progress.values[i], 0.2 + 0.2 * (i + 1) / 4.0);

    // The pointer is replaced before the abort, and the old image released.
    std::weak_ptr<Image<unsigned short>> previous = gray;
    AbortOnCall abortThird(3);
    ProgressLog partial;
    EXPECT_THROW(ConvertToGray(*source, gray, 1, 1, 1, false, abortThird, partial),
                 RenderAbortException);
    EXPECT_TRUE(previous.expired());
    ASSERT_TRUE(gray);
    // The third check throws after two rows have been reported, so the caller is left holding a
    // new image that isn't completely filled.
    EXPECT_EQ(partial.values.size(), 2u);
}

// 8-bit luminance L is widened as (L * 32768 + 128) / 255, where adding 128 rounds to nearest: L =
// 1 gives 129 and L = 255 exactly 32768. The RGB weights 9798, 19234 and 3736 add up to 32768, so
// white keeps 255. HSB takes its third channel, Lab, grey and duotone their first, and the
// unspecified space and the unknown number 7 give 0.
TEST(ExtractLuminance, ByColorSpace8Bit) {
    struct Case {
        int space, channels;
        int c0, c1, c2, c3;
        int expected;
    } cases[] = {
        {kColorSpaceRGB, 3, 255, 255, 255, 0, 32768},
        // (9798 * 100 + 19234 * 50 + 3736 * 10 + 16384) >> 15 = 60.
        {kColorSpaceRGB, 3, 100, 50, 10, 0, (60 * 32768 + 128) / 255},
        {kColorSpaceHSB, 3, 10, 20, 200, 0, (200 * 32768 + 128) / 255},
        // CMYK scaled by K = 128: 255 * 128 / 255 = 128 on every channel, L = 128.
        {kColorSpaceCMYK, 4, 255, 255, 255, 128, (128 * 32768 + 128) / 255},
        {kColorSpaceCMYK, 4, 255, 255, 255, 0, 0},
        {kColorSpaceLab, 3, 77, 200, 3, 0, (77 * 32768 + 128) / 255},
        {kColorSpaceGray, 1, 1, 0, 0, 0, 129},
        {kColorSpaceDuotone, 1, 255, 0, 0, 0, 32768},
        {7, 3, 255, 255, 255, 0, 0},
        {kColorSpaceUnspecified, 1, 255, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PixelFormat f(c.space, c.channels, false);
        auto source = MakeImage<unsigned char>(f, Rect(0, 0, 2, 2), [&](int, int, int k) {
            const int v[4] = {c.c0, c.c1, c.c2, c.c3};
            return v[k];
        });
        SingleChannelImage<unsigned short> luminance(source->GetRect());
        AbortOnCall abort;
        ExtractLuminance(*source, luminance, abort);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(*luminance.ValuePointer(x, y), c.expected) << "space " << c.space;
        }
    }
}

// 16-bit samples already use the 0..32768 scale, so the rescaling of the 8-bit path is left out.
// In the CMYK row K halves the others: 32768 * 16384 / 32768 = 16384, and 16384 becomes 8192.
TEST(ExtractLuminance, SixteenBitStoresLuminanceUnchanged) {
    struct Case {
        int space, c0, c1, c2, c3, expected;
    } cases[] = {
        {kColorSpaceRGB, 32768, 32768, 32768, 0, 32768},
        {kColorSpaceRGB, 1000, 2000, 3000, 0,
         (9798 * 1000 + 19234 * 2000 + 3736 * 3000 + 16384) >> 15},
        {kColorSpaceCMYK, 32768, 16384, 0, 16384, (9798 * 16384 + 19234 * 8192 + 16384) >> 15},
        {kColorSpaceHSB, 1, 2, 3, 0, 3},
    };
    for (const Case& c : cases) {
        const PixelFormat f(c.space, c.space == kColorSpaceCMYK ? 4 : 3, false);
        auto source = MakeImage<unsigned short>(f, Rect(5, 5, 6, 6), [&](int, int, int k) {
            const int v[4] = {c.c0, c.c1, c.c2, c.c3};
            return v[k];
        });
        SingleChannelImage<unsigned short> luminance(source->GetRect());
        AbortOnCall abort;
        ExtractLuminance(*source, luminance, abort);
        EXPECT_EQ(*luminance.ValuePointer(5, 5), c.expected) << c.space;
    }
}

TEST(ExtractLuminance, PremultipliedSourceIsReadStraightAndHandedBackPremultiplied) {
    const PixelFormat premultiplied(kColorSpaceRGB, 3, true, 0, 1);
    // (65, 65, 65) at alpha 128 is straight (129, 129, 129); alpha 0 keeps its values.
    auto source = MakeImage<unsigned char>(premultiplied, Rect(0, 0, 2, 1), [](int x, int, int c) {
        if (x == 1)
            return c == 3 ? 0 : 9;
        return c == 3 ? 128 : 65;
    });
    SingleChannelImage<unsigned short> luminance(source->GetRect());
    AbortOnCall abort;
    ExtractLuminance(*source, luminance, abort);
    // 65 -> (65 * 255 + 64) / 128 = 129 -> L 129; then (129 * 128 + 127) / 255 = 65.
    EXPECT_EQ(*luminance.ValuePointer(0, 0), (129 * 32768 + 128) / 255);
    // The luminance is taken while the source is straight, so the 9 is still seen here; converting
    // back then multiplies it by alpha 0.
    EXPECT_EQ(*luminance.ValuePointer(1, 0), (9 * 32768 + 128) / 255);
    EXPECT_EQ(source->format.straightAlpha, 0);
    EXPECT_EQ(source->PixelPointer(0, 0)[0], 65);
    EXPECT_EQ(source->PixelPointer(1, 0)[0], 0);  // premultiplied by alpha 0

    // A destination inside the source covers only its own rect.
    SingleChannelImage<unsigned short> part(Rect(1, 0, 2, 1));
    ExtractLuminance(*source, part, abort);
    // The 0 comes from the first call, which wiped this pixel's colour when it premultiplied the
    // source again. With the original 9 the value would be the same as in the full plane.
    EXPECT_EQ(*part.ValuePointer(1, 0), 0);
}

// With no rows there is no abort check, so a tester set to stop at the first one never fires. The
// source is still converted both ways, which loses data: 100 is clamped to 255, and (255 * 3 +
// 127) / 255 = 3.
TEST(ExtractLuminance, EmptyDestinationOnlyRoundTripsTheAlpha) {
    const PixelFormat premultiplied(kColorSpaceRGB, 3, true, 0, 1);
    // 100 at alpha 3 un-premultiplies to 255 (clamped) and comes back as 3.
    auto source = MakeImage<unsigned char>(premultiplied, Rect(0, 0, 1, 1),
                                           [](int, int, int c) { return c == 3 ? 3 : 100; });
    SingleChannelImage<unsigned short> empty(Rect(0, 0, 0, 0));
    AbortOnCall abort(1);
    ExtractLuminance(*source, empty, abort);
    EXPECT_EQ(abort.Calls(), 0);
    EXPECT_EQ(source->PixelPointer(0, 0)[0], 3);
    EXPECT_EQ(source->PixelPointer(0, 0)[3], 3);
    EXPECT_EQ(source->format.straightAlpha, 0);
}

// An abort skips the step back to premultiplied alpha. The source keeps its straight values, 8192
// * 32768 / 16384 = 16384, and its format says so; a caller that catches the exception must not
// expect the original pixels.
TEST(ExtractLuminance, AbortLeavesTheSourceStraight) {
    const PixelFormat premultiplied(kColorSpaceRGB, 3, true, 0, 1);
    auto source = MakeImage<unsigned short>(premultiplied, Rect(0, 0, 2, 3),
                                            [](int, int, int c) { return c == 3 ? 16384 : 8192; });
    SingleChannelImage<unsigned short> luminance(source->GetRect());
    AbortOnCall abort(2);
    EXPECT_THROW(ExtractLuminance(*source, luminance, abort), RenderAbortException);
    EXPECT_EQ(source->format.straightAlpha, 1);
    EXPECT_EQ(source->PixelPointer(0, 0)[0], 16384);
}

// A destination large enough for bands of rows, inside a larger source, on one thread and on
// many: every value must be the pixel's own luminance, scaled as the row loop scales it.
TEST(ExtractLuminance, BandsGiveEveryPixelItsOwnLuminance) {
    const Rect sourceRect(-4, 2, 330, 270), inner(1, 5, 327, 266);
    // Below this area the work might not be split into bands, and the test would pass without
    // exercising them.
    ASSERT_GE(inner.Area(), kParallelArea);
    for (const PixelFormat& f :
         {PixelFormat(kColorSpaceRGB, 3, false), PixelFormat(kColorSpaceCMYK, 4, true),
          PixelFormat(kColorSpaceHSB, 3, true, 1, 0)}) {
        const auto source = test::MakeNoise<unsigned char>(f, sourceRect, 21);
        // Asking for at least four threads keeps the second round parallel on a machine with fewer
        // cores.
        for (int threads : {1, std::max(QThread::idealThreadCount(), 4)}) {
            QThreadPool::globalInstance()->setMaxThreadCount(threads);
            SingleChannelImage<unsigned short> luminance(inner);
            DummyAbortTester abort;
            ExtractLuminance(*source, luminance, abort);
            // The pool is shared by the whole process, so its limit is put back before anything is
            // checked; otherwise later tests would run with this one's thread count.
            QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
            // Mismatches are counted, so a failure gives one message per run instead of up to 326
            // * 261 of them.
            int wrong = 0;
            for (int y = inner.y0; y < inner.y1; ++y) {
                for (int x = inner.x0; x < inner.x1; ++x) {
                    const unsigned l = PixelLuminance(source->PixelPointer(x, y), f);
                    wrong += *luminance.ValuePointer(x, y) != (l * 32768u + 128u) / 255u;
                }
            }
            EXPECT_EQ(wrong, 0) << "space " << f.colorSpace << ", " << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace pigmora
