/*
 * Checks the passes that blend, composite, scale and clear image pixels through a mask or a tone
 * plane, for 8-bit and 16-bit channels. A typical test builds an image and a second copy from the
 * same seed, runs the pass in place on the first and works out from the second what each element
 * should now hold. The expected values use float or integer steps in a fixed order because the
 * comparisons are exact. Small progress and abort doubles watch the row loops from outside. The
 * later tests set whole runs against cell-by-cell runs and against the rules written out pixel by
 * pixel.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "image/ImageImpl.h"
#include "image/RenderException.h"
#include "imageops/MaskBlending.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

// Keeps the reported fractions in call order, so that a test can compare the whole sequence and
// thereby also the number of rows a pass counted.
struct RecordingSink : ProgressUpdateSink {
    std::vector<double> values;
    void Update(double f) override { values.push_back(f); }
};

// Answers true from the (limit + 1)-th question on.
struct AbortAfter : AbortTester {
    // The passes tested here ask once before a row, so the limit equals the number of rows that
    // get finished before the abort.
    explicit AbortAfter(int n) : limit(n) {}
    // The old count is compared and then raised: with a limit of 2 the questions numbered 0 and 1
    // get false and number 2 gets true. A limit of 0 would abort at once.
    bool IsAborted() override { return asked++ >= limit; }
    int limit;
    int asked = 0;
};

// Full scale of a channel. For 16 bits it is 32768 and not 65535, so storage can hold values above
// it. Half of it, max / 2, is 127 or 16384: slightly under one half as a weight for 8 bits,
// exactly one half for 16.
template <typename T>
constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;

// Gives every channel the same value, alpha included. Tests that composite onto such an image must
// therefore count v as the destination's alpha too.
template <typename T>
std::shared_ptr<Image<T>> Filled(const PixelFormat& f, const Rect& r, int v) {
    return test::MakeImage<T>(f, r, [v](int, int, int) { return v; });
}

template <typename T>
SingleChannelImage<T> Mask(const Rect& r, int v) {
    SingleChannelImage<T> mask(r);
    mask.Fill(T(v));
    return mask;
}

template <typename T>
class MaskBlendingTest : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
// Each TYPED_TEST below runs once per channel type; expected values have to be written in terms of
// kMax or sizeof(T) to hold for both.
TYPED_TEST_SUITE(MaskBlendingTest, ChannelTypes);

TEST(BlendThroughMaskTest, EightBitWorkedValue) {
    auto dest = Filled<unsigned char>(PixelFormat::RGB(), Rect(0, 0, 1, 1), 100);
    auto source = Filled<unsigned char>(PixelFormat::RGB(), Rect(0, 0, 1, 1), 200);
    BlendThroughMask(Rect(0, 0, 1, 1), *dest, *source, Mask<unsigned char>(Rect(0, 0, 1, 1), 128));
    EXPECT_EQ(dest->Data()[0], 150);  // trunc(100 + 100 * 128 / 255)
}

TYPED_TEST(MaskBlendingTest, BlendThroughMaskFollowsTheMaskInsideTheRect) {
    using T = TypeParam;
    const int max = kMax<T>;
    // Source RGB, destination RGBA: the destination's alpha lies beyond the source's channels.
    auto source = test::MakeNoise<T>(PixelFormat::RGB(), Rect(0, 0, 6, 4), 3);
    auto dest = test::MakeNoise<T>(PixelFormat::RGBA(), Rect(0, 0, 6, 4), 4);
    // Same seed, format and rect as dest, so this holds the destination's pixels as they were
    // before the pass.
    auto before = test::MakeNoise<T>(PixelFormat::RGBA(), Rect(0, 0, 6, 4), 4);
    // Mask covers columns 1..4 only: 0 at column 1, max at 2, half at 3 and 4.
    SingleChannelImage<T> mask(Rect(1, 0, 5, 4));
    for (int y = 0; y < 4; ++y) {
        for (int x = 1; x < 5; ++x)
            *mask.ValuePointer(x, y) = T(x == 1 ? 0 : x == 2 ? max : max / 2);
    }
    mask.outsideValue = T(max);  // not used: outside the mask means 0
    // The rect ends at row 3 although images and mask go on to row 4, so the last row must come
    // out unchanged.
    BlendThroughMask(Rect(0, 0, 6, 3), *dest, *source, mask);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const T* d = dest->PixelPointer(x, y);
            const T* b = before->PixelPointer(x, y);
            const T* s = source->PixelPointer(x, y);
            // The source has three channels and no alpha to offer, so the destination's fourth
            // element has to survive even where the mask is full.
            EXPECT_EQ(d[3], b[3]);
            for (int c = 0; c < 3; ++c) {
                // Unchanged is the starting expectation. It stands for columns 0 and 5 outside the
                // mask, for column 1 where the mask is 0, and for row 3 outside the rect.
                int expected = b[c];
                if (y < 3 && x == 2)
                    expected = s[c];
                if (y < 3 && (x == 3 || x == 4)) {
                    // EXPECT_EQ allows no tolerance, so the weight is formed by a division for 8
                    // bits and by a multiplication with the reciprocal for 16. Another order of
                    // float steps could round differently and shift a truncated result by one.
                    const float m = sizeof(T) == 1 ? float(max / 2) / 255.0f
                                                   : float(max / 2) * (1.0f / 32768.0f);
                    // The conversion to int cuts the fraction off. In 8 bits, b = 200 and s = 100
                    // at weight 127 / 255 give 200 - 49.80 = 150.196, hence 150.
                    expected = int(float(b[c]) + (float(s[c]) - float(b[c])) * m);
                }
                EXPECT_EQ(d[c], expected) << x << "," << y << "," << c;
            }
        }
    }
}

// The rule is s + d - d * a / max with an integer division. For d = 200, s = 50, a = 100 the
// division gives 20000 / 255 = 78, and 50 + 200 - 78 = 172. The third 8-bit case has alpha 0 and
// colour 9: the colour is still added, giving 209, so a transparent source is not simply skipped.
TEST(CompositePremultipliedOverTest, WorkedValues) {
    struct Case {
        int d, s, a, expected;
    } cases8[] = {{200, 50, 100, 172}, {200, 0, 0, 200}, {200, 9, 0, 209}, {200, 60, 255, 60}},
      cases16[] = {{32768, 100, 16384, 16484}, {1000, 0, 0, 1000}, {1000, 77, 32768, 77}};
    for (const Case& c : cases8) {
        auto dest = Filled<unsigned char>(PixelFormat::RGBA(), Rect(0, 0, 1, 1), c.d);
        auto source =
            test::MakeImage<unsigned char>(PixelFormat::RGBA(), Rect(0, 0, 1, 1),
                                           [&](int, int, int k) { return k == 3 ? c.a : c.s; });
        CompositePremultipliedOver(Rect(0, 0, 1, 1), *source, *dest);
        EXPECT_EQ(dest->Data()[0], c.expected) << c.d << " " << c.s << " " << c.a;
        // Alpha follows the same rule as colour, with c.a as the source value and c.d as the
        // destination's alpha. The first case gives 100 + 200 - 78 = 222.
        EXPECT_EQ(dest->Data()[3], c.a + c.d - c.d * c.a / 255);
    }
    for (const Case& c : cases16) {
        auto dest = Filled<unsigned short>(PixelFormat::RGBA(), Rect(0, 0, 1, 1), c.d);
        auto source =
            test::MakeImage<unsigned short>(PixelFormat::RGBA(), Rect(0, 0, 1, 1),
                                            [&](int, int, int k) { return k == 3 ? c.a : c.s; });
        CompositePremultipliedOver(Rect(0, 0, 1, 1), *source, *dest);
        // Any colour element would do here, since the source carries c.s in all three and the
        // destination c.d in all four.
        EXPECT_EQ(dest->Data()[1], c.expected) << c.d << " " << c.s << " " << c.a;
    }
}

// The two images store alpha at opposite ends. The source's alpha has to be found through its own
// format, while the elements are combined by position without any reordering.
TYPED_TEST(MaskBlendingTest, CompositePremultipliedOverUsesTheSourceAlphaPositionAndTheRect) {
    using T = TypeParam;
    const int max = kMax<T>;
    // Source with alpha first (half), destination with alpha last.
    auto source = test::MakeImage<T>(PixelFormat(kColorSpaceRGB, 3, true, 0, 0), Rect(0, 0, 4, 3),
                                     [&](int, int, int k) { return k == 0 ? max / 2 : 10; });
    auto dest = Filled<T>(PixelFormat(kColorSpaceRGB, 3, true, 0, 1), Rect(0, 0, 4, 3), max);
    // The rect reaches past the 4 x 3 images on the right and at the bottom and has to be clipped
    // to them.
    CompositePremultipliedOver(Rect(1, 1, 9, 9), *source, *dest);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const T* d = dest->PixelPointer(x, y);
            // Only the lower bounds need a test, because the image ends before the rect does.
            const bool inside = x >= 1 && y >= 1;
            // Position by position: the source's element k over the destination's element k.
            EXPECT_EQ(d[0], inside ? max / 2 + max - max * (max / 2) / max : max);
            // The weight comes from the source's element 0. In 8 bits this is 10 + 255 - 255 * 127
            // / 255 = 138, in 16 bits 10 + 32768 - 16384 = 16394.
            EXPECT_EQ(d[1], inside ? 10 + max - max * (max / 2) / max : max);
        }
    }
}

// Rendering in cells must not change the result. Four passes run one after another on each cell,
// so a pass that read or wrote beyond its cell would meet pixels in another state than in the
// single run and the bytes would differ.
TYPED_TEST(MaskBlendingTest, CellsGiveTheSameBytesAsTheWholeRect) {
    using T = TypeParam;
    // A negative left edge and a size that is no multiple of 7 make for cells off the origin. The
    // mask covers the rect only in part, so some pixels take the outside value.
    const Rect r(-2, 1, 17, 12);
    const PixelFormat f = PixelFormat::RGBA();
    auto source = test::MakeNoise<T>(f, r, 11);
    // The composite rule expects colour already multiplied by alpha. With colour at most alpha, s
    // + d - d * a / max cannot exceed full scale for a destination that lies within it.
    source->Premultiply();
    SingleChannelImage<T> mask(Rect(0, 0, 12, 9));
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x)
            *mask.ValuePointer(x, y) = T((x * 7 + y * 13) % (kMax<T> + 1));
    }
    // The destination and the height map are rebuilt from fixed seeds on each call, so both runs
    // start from equal pixels. The source and the mask are shared between the runs and must stay
    // unmodified.
    auto run = [&](const std::vector<Rect>& cells) {
        auto dest = test::MakeNoise<T>(f, r, 12);
        dest->Premultiply();
        auto heights = test::MakeNoise<unsigned short>(PixelFormat::RGB(), r, 13);
        // The order inside the loop matters: the composite works on what the blend left behind,
        // and the multiplication on what the composite left.
        for (const Rect& cell : cells) {
            BlendThroughMask(cell, *dest, *source, mask);
            CompositePremultipliedOver(cell, *source, *dest);
            MultiplyByMask(*dest, mask, cell, nullptr, nullptr);
            MultiplyByScaledMask(*heights, mask, cell, 0.8f, nullptr, nullptr);
        }
        return std::make_pair(dest, heights);
    };
    const auto whole = run({r});
    const auto cells = run(r.SplitIntoCells(7));
    EXPECT_TRUE(test::SamePixels(*whole.first, *cells.first));
    EXPECT_TRUE(test::SamePixels(*whole.second, *cells.second));
}

TYPED_TEST(MaskBlendingTest, NonZeroBoundingRect) {
    using T = TypeParam;
    auto mask = Mask<T>(Rect(2, 3, 12, 14), 0);
    // A mask of zeros gives the empty rect at the origin, not an empty rect somewhere inside the
    // mask.
    EXPECT_EQ(NonZeroBoundingRect(mask), Rect(0, 0, 0, 0));
    *mask.ValuePointer(5, 7) = 1;
    // The result is in the mask's own coordinates, not counted from its corner (2, 3), and the
    // right and bottom edges are exclusive: one element at (5, 7) yields 5, 7, 6, 8.
    EXPECT_EQ(NonZeroBoundingRect(mask), Rect(5, 7, 6, 8));
    *mask.ValuePointer(11, 3) = T(kMax<T>);
    *mask.ValuePointer(2, 13) = 9;
    // The edges come from different elements: (11, 3) sets the top and the right, (2, 13) the left
    // and the bottom. A search that stopped at the first hit in one row would get this wrong.
    EXPECT_EQ(NonZeroBoundingRect(mask), Rect(2, 3, 12, 14));
    // A mask of zero width has no elements to look at and counts as all zero.
    EXPECT_EQ(NonZeroBoundingRect(SingleChannelImage<T>(Rect(4, 4, 4, 9))), Rect(0, 0, 0, 0));
    // Within a rect: only the elements inside it count.
    EXPECT_EQ(NonZeroBoundingRect(mask, Rect(4, 4, 20, 20)), Rect(5, 7, 6, 8));
    // Rows 3 and 4 remain after clipping, and (11, 3) is the one nonzero element in them.
    EXPECT_EQ(NonZeroBoundingRect(mask, Rect(0, 0, 12, 5)), Rect(11, 3, 12, 4));
    // The exclusive edges leave out (11, 3) and (2, 13), and the rect begins past (5, 7), so
    // nothing is found.
    EXPECT_EQ(NonZeroBoundingRect(mask, Rect(6, 8, 11, 13)), Rect(0, 0, 0, 0));
    EXPECT_EQ(NonZeroBoundingRect(mask, Rect(-5, -5, 50, 50)), Rect(2, 3, 12, 14));
}

TYPED_TEST(MaskBlendingTest, MultiplyByScaledMaskScalesTheHeightMap) {
    using T = TypeParam;
    const int max = kMax<T>;
    // Two channels without alpha in an unspecified colour space: the scaling must go by the
    // format's channel count rather than assume three or four. The height map stays 16-bit
    // whatever the mask's type is.
    const PixelFormat height(kColorSpaceUnspecified, 2, false);
    auto image = test::MakeNoise<unsigned short>(height, Rect(0, 0, 5, 4), 6);
    auto before = test::MakeNoise<unsigned short>(height, Rect(0, 0, 5, 4), 6);
    // Full mask on columns 0..1 and half on column 2; columns 3.. lie outside the mask.
    SingleChannelImage<T> mask(Rect(0, 0, 3, 4));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 3; ++x)
            *mask.ValuePointer(x, y) = T(x < 2 ? max : max / 2);
    }
    RecordingSink sink;
    MultiplyByScaledMask(*image, mask, Rect(1, 0, 5, 4), 1.0f, nullptr, &sink);
    // One report per row of the rect, each with the share of rows finished; four rows give
    // quarters.
    EXPECT_EQ(sink.values, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            for (int c = 0; c < 2; ++c) {
                const int b = before->PixelPointer(x, y)[c];
                // The two depths multiply in a different order: 8 bits divide the mask value
                // first, 16 bits join the factor with the reciprocal first. The order is kept even
                // at factor 1, as the comparison is exact.
                const float g = sizeof(T) == 1 ? float(max / 2) / 255.0f * 1.0f
                                               : 1.0f * (1.0f / 32768.0f) * float(max / 2);
                // Column 0 keeps its value because the rect starts at 1, column 1 because its mask
                // is full. Columns 3 and 4 lie outside the mask, which counts as 0.
                const int expected = x <= 1 ? b : x == 2 ? int(float(b) * g) : 0;
                EXPECT_EQ(image->PixelPointer(x, y)[c], expected) << x << "," << y;
            }
        }
    }
    // A factor above 1 saturates instead of wrapping.
    auto bright = Filled<unsigned short>(height, Rect(0, 0, 1, 1), 40000);
    // 40000 * 3 = 120000 does not fit 16 bits and would wrap to 54464. The limit is the type's
    // 65535, not the full scale of 32768.
    MultiplyByScaledMask(*bright, mask, Rect(0, 0, 1, 1), 3.0f, nullptr, nullptr);
    EXPECT_EQ(bright->Data()[0], 65535);
}

TYPED_TEST(MaskBlendingTest, MultiplyByMaskClipsTheRectToTheImage) {
    using T = TypeParam;
    const int max = kMax<T>;
    auto image = Filled<T>(PixelFormat::RGBA(), Rect(0, 0, 4, 4), 200);
    auto mask = Mask<T>(Rect(-10, -10, 10, 10), max / 4);
    RecordingSink sink;
    // Clipped to the image the rect becomes columns 2 to 3 and rows 0 to 2. Progress is measured
    // on those three rows, hence thirds and not eighths of the given height.
    MultiplyByMask(*image, mask, Rect(2, -5, 30, 3), nullptr, &sink);
    EXPECT_EQ(sink.values, (std::vector<double>{1.0 / 3.0, 2.0 / 3.0, 1.0}));
    const float m = sizeof(T) == 1 ? float(max / 4) / 255.0f : float(max / 4) * (1.0f / 32768.0f);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool inside = x >= 2 && y < 3;
            // Alpha is multiplied like the colours. The weight max / 4 is 63 or 8192, so 200
            // becomes int(49.41) = 49 in 8 bits and 50 in 16.
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(image->PixelPointer(x, y)[c], inside ? int(200.0f * m) : 200);
        }
    }
}

// An abort is noticed between rows and leaves the image partly processed: finished rows keep their
// new values and nothing is rolled back. The all-zero mask turns a finished row black, which makes
// the boundary visible.
TYPED_TEST(MaskBlendingTest, MaskPassesThrowOnAbortBeforeARow) {
    using T = TypeParam;
    auto image = Filled<T>(PixelFormat::RGBA(), Rect(0, 0, 3, 5), 100);
    auto heights = Filled<unsigned short>(PixelFormat::RGB(), Rect(0, 0, 3, 5), 100);
    auto mask = Mask<T>(Rect(0, 0, 3, 5), 0);
    // The tone plane is 16-bit for both channel types. Filled with 0 it lies below the band 0.5 to
    // 1, so each row that is reached loses its alpha.
    SingleChannelImage<unsigned short> tone(Rect(0, 0, 3, 5));
    tone.Fill(0);
    {
        AbortAfter abort(2);
        EXPECT_THROW(MultiplyByMask(*image, mask, Rect(0, 0, 3, 5), &abort, nullptr),
                     RenderAbortException);
        // Two rows done, the rest untouched.
        EXPECT_EQ(image->PixelPointer(0, 1)[0], 0);
        EXPECT_EQ(image->PixelPointer(0, 2)[0], 100);
    }
    {
        AbortAfter abort(3);
        EXPECT_THROW(MultiplyByScaledMask(*heights, mask, Rect(0, 0, 3, 5), 1.0f, &abort, nullptr),
                     RenderAbortException);
        // The last pixel of the third row: the row in progress is completed before the next
        // question.
        EXPECT_EQ(heights->PixelPointer(2, 2)[0], 0);
        EXPECT_EQ(heights->PixelPointer(0, 3)[0], 100);
    }
    {
        // The image is carried over from the first block, where rows 2 to 4 kept their 100. One
        // false answer lets the pass do row 0 and stop before row 1.
        AbortAfter abort(1);
        EXPECT_THROW(ClearAlphaOutsideToneRange(*image, tone, 0.5f, 1.0f, &abort, nullptr),
                     RenderAbortException);
        EXPECT_EQ(image->PixelPointer(0, 0)[3], 0);
        EXPECT_EQ(image->PixelPointer(0, 4)[3], 100);
    }
}

TYPED_TEST(MaskBlendingTest, ClearAlphaOutsideToneRange) {
    using T = TypeParam;
    const Rect r(0, 0, 4, 3);
    // A 2 x 2 tone under a 4 x 3 image: the image reads it mirrored at its borders.
    SingleChannelImage<unsigned short> tone(Rect(0, 0, 2, 2));
    *tone.ValuePointer(0, 0) = 0;
    *tone.ValuePointer(1, 0) = 16384;
    *tone.ValuePointer(0, 1) = 32768;
    *tone.ValuePointer(1, 1) = 8192;
    // Looks the tone up by the same reflection that the pass is expected to use where the image
    // goes beyond the 2 x 2 plane.
    auto toneAt = [&](int x, int y) {
        const IntPoint q = tone.GetRect().ReflectPoint(IntPoint{x, y});
        return int(*tone.ValuePointer(q.x, q.y));
    };
    // The limits are clamped to 0..1, scaled by 32768 and cut to whole numbers: 0.3 gives 9830.4
    // and so 9830, while -0.5 and 1.7 become 0 and 32768. Limits in reverse order, as in 0.6 to
    // 0.4, are not swapped: each tone is then below 19660 or above 13107, and every alpha is
    // cleared.
    struct Case {
        float lo, hi;
        int low, high;  // the band on the 0..32768 scale
    } cases[] = {
        {0.0f, 1.0f, 0, 32768},     {-0.5f, 1.7f, 0, 32768},   {0.6f, 0.4f, 19660, 13107},
        {0.25f, 0.5f, 8192, 16384}, {0.3f, 0.9f, 9830, 29491},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi));
        auto image = test::MakeImage<T>(PixelFormat::RGBA(), r,
                                        [](int x, int y, int k) { return 10 * x + y + k + 1; });
        RecordingSink sink;
        ClearAlphaOutsideToneRange(*image, tone, c.lo, c.hi, nullptr, &sink);
        EXPECT_EQ(sink.values, (std::vector<double>{1.0 / 3.0, 2.0 / 3.0, 1.0}));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                const T* p = image->PixelPointer(x, y);
                const int t = toneAt(x, y);
                // Both ends belong to the band. For 0.25 to 0.5 the tones 8192 and 16384 keep
                // their alpha, while 0 and 32768 lose it.
                const bool cleared = t < c.low || t > c.high;
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(p[k], 10 * x + y + k + 1);
                // The pattern's alpha is at least 4, so a cleared pixel cannot be mistaken for an
                // untouched one.
                EXPECT_EQ(p[3], cleared ? 0 : 10 * x + y + 4) << x << "," << y;
            }
        }
    }
    // No alpha to clear: nothing changes.
    auto rgb = Filled<T>(PixelFormat::RGB(), r, 5);
    // This reversed band would clear every pixel if there were an alpha channel.
    ClearAlphaOutsideToneRange(*rgb, tone, 0.9f, 0.1f, nullptr, nullptr);
    EXPECT_TRUE(test::SamePixels(*rgb, *Filled<T>(PixelFormat::RGB(), r, 5)));
}

// Values of each kind the passes treat apart: 0, full, and any between (noise), by position.
template <typename T>
T Mixed(int x, int y, int k, int seed) {
    // The % operator keeps the sign of its left side, and coordinates here go below zero: -3 % 5
    // is -3, which the second step turns into 2. Without it a negative noise value would reach the
    // cast to T.
    const auto wrap = [](int v, int n) { return (v % n + n) % n; };
    // Of five kinds, 0 gives zero, 1 gives full scale and the other three give noise. The channel
    // index takes part, so one pixel can mix the kinds.
    const int kind = wrap(x * 7 + y * 3 + k * 2 + seed, 5);
    const int noise = wrap(x * 7919 + y * 104729 + k * 31 + seed * 13, kMax<T> + 1);
    return T(kind == 0 ? 0 : kind == 1 ? kMax<T> : noise);
}

// The passes over images whose rects meet only in part give the bytes of the rules written out
// pixel by pixel, each read through the rects.
TYPED_TEST(MaskBlendingTest, MaskPassesGiveTheBytesOfThePlainRules) {
    using T = TypeParam;
    const int max = kMax<T>;
    const Rect r(-3, -2, 13, 9);
    // Two calls with the same seed give equal images: one goes through the pass, the other is
    // changed by the plain loops.
    const auto made = [&](const PixelFormat& f, const Rect& rect, int seed) {
        return test::MakeImage<T>(f, rect,
                                  [seed](int x, int y, int k) { return Mixed<T>(x, y, k, seed); });
    };
    {
        SingleChannelImage<T> mask(Rect(2, -5, 9, 4));
        for (int y = -5; y < 4; ++y)
            for (int x = 2; x < 9; ++x)
                *mask.ValuePointer(x, y) = Mixed<T>(x, y, 0, 1);
        auto image = made(PixelFormat::RGBA(), r, 2);
        auto plain = made(PixelFormat::RGBA(), r, 2);
        const Rect over(-1, -1, 12, 8);
        MultiplyByMask(*image, mask, over, nullptr, nullptr);
        for (int y = over.y0; y < over.y1; ++y)
            for (int x = over.x0; x < over.x1; ++x) {
                // No lower test on y is needed, since the loop starts at -1 and the mask at -5.
                const bool in = x >= 2 && x < 9 && y < 4;
                // Outside the mask the weight is 0, so such pixels become 0 rather than keep their
                // value.
                const T v = in ? *mask.ValuePointer(x, y) : T(0);
                const float m = sizeof(T) == 1 ? float(v) / 255.0f : float(v) * (1.0f / 32768.0f);
                // The mask holds at most max: no product leaves the channel's range.
                for (int k = 0; k < 4; ++k) {
                    T& p = plain->PixelPointer(x, y)[k];
                    p = T(float(p) * m);
                }
            }
        EXPECT_TRUE(test::SamePixels(*image, *plain)) << "MultiplyByMask";
    }
    {
        const PixelFormat alphaFirst(kColorSpaceRGB, 3, true, 0, 0);
        auto source = made(alphaFirst, Rect(0, 1, 15, 7), 3);
        auto image = made(PixelFormat::RGBA(), r, 4);
        auto plain = made(PixelFormat::RGBA(), r, 4);
        CompositePremultipliedOver(Rect(-2, 0, 11, 20), *source, *image);
        // The loop covers the overlap of the three rects: columns 0 to 10 and rows 1 to 6.
        for (int y = 1; y < 7; ++y)
            for (int x = 0; x < 11; ++x) {
                const T* sp = source->PixelPointer(x, y);
                T* d = plain->PixelPointer(x, y);
                // These images are not premultiplied, so the sum can leave the channel: 255 + 255
                // with source alpha 0 is 510, which the cast brings to 254 in 8 bits. The pass
                // must wrap in the same way and not saturate.
                for (int k = 0; k < 4; ++k)
                    d[k] = T(std::int64_t(sp[k]) + d[k] - std::int64_t(d[k]) * sp[0] / max);
            }
        EXPECT_TRUE(test::SamePixels(*image, *plain)) << "CompositePremultipliedOver";
    }
    {
        // A 3 x 3 plane in the middle of a 16 x 11 image: the mirroring has to work on all four
        // sides and over distances greater than the plane itself.
        SingleChannelImage<unsigned short> tone(Rect(4, 3, 7, 6));
        for (int y = 3; y < 6; ++y)
            for (int x = 4; x < 7; ++x)
                *tone.ValuePointer(x, y) = (unsigned short)(Mixed<T>(x, y, 0, 5) * 32768 / max);
        auto image = made(PixelFormat::RGBA(), r, 6);
        auto plain = made(PixelFormat::RGBA(), r, 6);
        ClearAlphaOutsideToneRange(*image, tone, 0.2f, 0.7f, nullptr, nullptr);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                const IntPoint q = tone.GetRect().ReflectPoint(IntPoint{x, y});
                const unsigned short t = *tone.ValuePointer(q.x, q.y);
                // The limits are cut to 6553 and 22937. Strict comparisons keep a tone equal to
                // either one inside the band.
                if (t < (unsigned short)(32768.0f * 0.2f) || t > (unsigned short)(32768.0f * 0.7f))
                    plain->PixelPointer(x, y)[3] = T(0);
            }
        EXPECT_TRUE(test::SamePixels(*image, *plain)) << "ClearAlphaOutsideToneRange";
    }
}

}  // namespace
}  // namespace pigmora
