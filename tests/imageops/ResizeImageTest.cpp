/*
 * Checks resizing of 8-bit images: a plain copy for equal sizes, bilinear sampling when no side
 * shrinks, and Gaussian-weighted averaging along an axis that does. When both axes change and at
 * least one shrinks, the work runs as two passes through an intermediate image, and the tests
 * rebuild that route by hand to compare pixels. Expected values come from sampling point by point
 * or from a separate reference for one line. The status is 0 for success, 1 for an abort and -1
 * for images that do not fit, and recording helpers show when progress is reported and how often
 * the abort question is asked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/ImageImpl.h"
#include "imageops/PixelSampling.h"
#include "imageops/ResizeImage.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

using Image8 = Image<unsigned char>;

// Keeps each reported fraction in order, so tests can check the count, the exact values and that
// they never fall.
struct RecordingSink : ProgressUpdateSink {
    std::vector<double> values;
    void Update(double f) override { values.push_back(f); }
};

// Answers true from the (limit + 1)-th question on.
struct AbortAfter : AbortTester {
    explicit AbortAfter(int n) : limit(n) {}
    // The count goes up on every question, including the one answered true, so a limit of 2 leaves
    // asked at 3 if the caller stops at once.
    bool IsAborted() override { return asked++ >= limit; }
    int limit;
    int asked = 0;
};

std::shared_ptr<Image8> Filled(const PixelFormat& f, const Rect& r, int v) {
    return test::MakeImage<unsigned char>(f, r, [v](int, int, int) { return v; });
}

// A noise image with a few transparent pixels, so that unweighted averaging of colour under
// zero alpha would show.
std::shared_ptr<Image8> Source(const PixelFormat& f, const Rect& r, int seed) {
    auto image = test::MakeNoise<unsigned char>(f, r, seed);
    if (f.hasAlpha) {
        // Each third column gets one transparent pixel, with the row moving along by the column
        // offset and wrapping at the height. In a 10 by 10 image these are (0,0), (3,3), (6,6) and
        // (9,9). Indexing by colorChannels relies on alpha following the colours.
        for (int x = r.x0; x < r.x1; x += 3)
            image->PixelPointer(x, r.y0 + (x - r.x0) % r.Height())[f.colorChannels] = 0;
    }
    return image;
}

TEST(ResizeImageTest, EqualSizesCopyWithProgressAfterEveryRow) {
    const PixelFormat f = PixelFormat::RGBA();
    auto source = test::MakeNoise<unsigned char>(f, Rect(0, 0, 100, 100), 1);
    // The destination has the same size but another origin, so the copy must match pixels by their
    // offset within each rectangle rather than by coordinates.
    Image8 dest(f, Rect(-7, 30, 93, 130));
    RecordingSink sink;
    AbortAfter abort(0);  // the copy never asks
    // The status starts at -5, which is none of the values the resize reports, so a call that
    // forgot to set it would be noticed.
    KVResult result = -5;
    ResizeImage(result, *source, dest, &abort, &sink, 0.0, 1.0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(abort.asked, 0);
    Image8 moved(f, Rect(0, 0, 100, 100));
    // The copied pixels are viewed again through the same memory with a rectangle starting at 0,
    // 0, because the comparison needs both images on the same coordinates.
    moved.buffer.CopyRectFrom(
        Rect(0, 0, 100, 100),
        KVImageBuffer(dest.buffer.data, dest.buffer.rowBytes, 1, 4, Rect(0, 0, 100, 100)));
    EXPECT_TRUE(test::SamePixels(moved, *source));
    ASSERT_EQ(sink.values.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(sink.values[i], double(100 * (i + 1)) / 10000.0) << i;
}

TEST(ResizeImageTest, GrowingSamplesTheMappedSourcePoints) {
    // The factors kx and ky are (source size - 1) / (destination size - 1), so first and last
    // pixels land on each other. For 4 columns grown to 11 that is 3 / 10, and offset 10 maps to
    // 3, the last source column. A destination one pixel high has no such ratio; its 0.5 is only
    // ever multiplied by 0.
    struct Case {
        Rect source, dest;
        double kx, ky;
    } cases[] = {
        {Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), 1.0 / 3.0, 0.5},  // x = 0, 1/3, 2/3, 1 on row 0
        {Rect(3, 5, 7, 8), Rect(-2, 1, 9, 9), 3.0 / 10.0, 2.0 / 7.0},
        {Rect(0, 0, 5, 4), Rect(0, 0, 5, 9), 1.0, 3.0 / 8.0},
    };
    for (const PixelFormat& f : {PixelFormat::RGB(), PixelFormat::RGBA()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.dest.Width()) + "x" + std::to_string(c.dest.Height()));
            auto source = Source(f, c.source, 2);
            auto dest = Filled(f, c.dest, 0);
            auto expected = Filled(f, c.dest, 0);
            for (int y = c.dest.y0; y < c.dest.y1; ++y) {
                for (int x = c.dest.x0; x < c.dest.x1; ++x) {
                    Pixel<unsigned char> out(f, expected->PixelPointer(x, y));
                    // The pixel is built over the image's own memory, so the sample is written
                    // straight into the expected image.
                    SampleBilinear(*source, (x - c.dest.x0) * c.kx + c.source.x0,
                                   (y - c.dest.y0) * c.ky + c.source.y0, out);
                }
            }
            KVResult result = -5;
            ResizeImage(result, *source, *dest, nullptr, nullptr, 0.0, 1.0);
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(test::SamePixels(*dest, *expected));
        }
    }
}

TEST(ResizeImageTest, TransparentSourceEnlargedKeepsColourAndClearsAlpha) {
    const PixelFormat f = PixelFormat::RGBA();
    auto source = test::MakeImage<unsigned char>(f, Rect(0, 0, 3, 3),
                                                 [](int, int, int c) { return c == 3 ? 0 : 200; });
    // The 45 shows what enlarging does where the sample is fully transparent: alpha becomes 0,
    // while the destination's colour stays and the source's 200 is not taken over.
    auto dest = Filled(f, Rect(0, 0, 7, 5), 45);
    KVResult result = -5;
    ResizeImage(result, *source, *dest, nullptr, nullptr, 0.0, 1.0);
    EXPECT_EQ(result, 0);
    auto expected = test::MakeImage<unsigned char>(f, Rect(0, 0, 7, 5),
                                                   [](int, int, int c) { return c == 3 ? 0 : 45; });
    EXPECT_TRUE(test::SamePixels(*dest, *expected));
}

// The Gaussian reduction written out for one line of a one-row image.
std::vector<int> ReferenceShrinkRow(const std::vector<int>& row, int d) {
    const int s = int(row.size());
    // A single output pixel leaves no step to compute, so k falls back to 0.5. The window around 0
    // then holds source pixel 0 alone.
    const double k = d >= 2 ? double(s - 1) / (d - 1) : 0.5;
    const double r = 0.5 * k, sigma = 0.25 * k;
    std::vector<int> out;
    for (int p = 0; p < d; ++p) {
        const double c = p * k;
        double sum = 0, total = 0;
        // The right end is left out. Going from 13 to 2, k is 12 and r is 6, so the first output
        // reads pixels 0 to 5 and the second reads 6 to 12.
        for (int q = int(std::floor(c - r)); q < int(std::ceil(c + r)); ++q) {
            // Positions outside the row are dropped from both sums rather than repeated from the
            // edge.
            if (q < 0 || q >= s)
                continue;
            const double w = std::exp(-((q - c) * (q - c)) / (2 * sigma * sigma));
            sum += row[q] * w;
            total += w;
        }
        // The 0.5 makes the conversion to int round to nearest, after which the limits keep the
        // value within a byte.
        out.push_back(int(std::min(255.0, std::max(0.0, sum / total + 0.5))));
    }
    return out;
}

TEST(ResizeImageTest, ShrinkingAveragesWithGaussianWeights) {
    const PixelFormat grey(kColorSpaceGray, 1, false);
    // 4 -> 2: k = 3, sigma = 0.75; pixel 0 reads 0 and 1 (weights 1 and exp(-1/1.125)), pixel 1
    // reads 1, 2 and 3.
    const double e1 = std::exp(-1.0 / 1.125), e4 = std::exp(-4.0 / 1.125);
    const std::vector<int> four = {10, 50, 90, 130};
    const int expected0 = int((10 + 50 * e1) / (1 + e1) + 0.5);
    const int expected1 = int((50 * e4 + 90 * e1 + 130) / (e4 + e1 + 1) + 0.5);
    // Worked out, the weighted means are about 21.65 and 116.99, so the reference must give 22 and
    // 117. This ties it to numbers found by hand before it judges the resize.
    EXPECT_EQ(ReferenceShrinkRow(four, 2), (std::vector<int>{expected0, expected1}));
    const std::vector<int> longRow = {0, 255, 3, 250, 7, 240, 11, 230, 100, 101, 102, 255, 0};
    struct Case {
        std::vector<int> row;
        int d;
    } cases[] = {{four, 2}, {longRow, 5}, {longRow, 2}, {longRow, 12}, {longRow, 1}};
    for (const Case& c : cases) {
        const int s = int(c.row.size());
        SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(c.d));
        const std::vector<int> expected = ReferenceShrinkRow(c.row, c.d);
        // Along x, and transposed along y, with origins away from 0.
        auto across = test::MakeImage<unsigned char>(grey, Rect(4, -2, 4 + s, -1),
                                                     [&](int x, int, int) { return c.row[x - 4]; });
        auto down = test::MakeImage<unsigned char>(grey, Rect(1, 1, 2, 1 + s),
                                                   [&](int, int y, int) { return c.row[y - 1]; });
        Image8 acrossOut(grey, Rect(-3, 0, -3 + c.d, 1));
        Image8 downOut(grey, Rect(0, 9, 1, 9 + c.d));
        KVResult r1 = -5, r2 = -5;
        ResizeImage(r1, *across, acrossOut, nullptr, nullptr, 0.0, 1.0);
        ResizeImage(r2, *down, downOut, nullptr, nullptr, 0.0, 1.0);
        EXPECT_EQ(r1, 0);
        EXPECT_EQ(r2, 0);
        for (int i = 0; i < c.d; ++i) {
            EXPECT_EQ(*acrossOut.PixelPointer(-3 + i, 0), expected[i]) << i;
            EXPECT_EQ(*downOut.PixelPointer(0, 9 + i), expected[i]) << i;
        }
    }
}

TEST(ResizeImageTest, ShrinkingToOneLineGivesTheFirstLineExactly) {
    const PixelFormat f = PixelFormat::RGBA();
    auto source = test::MakeNoise<unsigned char>(f, Rect(2, 3, 7, 6), 9);
    Image8 column(f, Rect(0, 0, 1, 3));
    Image8 row(f, Rect(0, 0, 5, 1));
    KVResult result = -5;
    ResizeImage(result, *source, column, nullptr, nullptr, 0.0, 1.0);
    EXPECT_EQ(result, 0);
    ResizeImage(result, *source, row, nullptr, nullptr, 0.0, 1.0);
    EXPECT_EQ(result, 0);
    for (int c = 0; c < 4; ++c) {
        // With one output line, the only pixel in the window sits at the centre with weight 1, so
        // nothing is averaged or rounded and the bytes must be equal.
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(column.PixelPointer(0, y)[c], source->PixelPointer(2, 3 + y)[c]);
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(row.PixelPointer(x, 0)[c], source->PixelPointer(2 + x, 3)[c]);
    }
}

TEST(ResizeImageTest, TwoPassRoutesRunTheGrowingAxisFirst) {
    const PixelFormat f = PixelFormat::RGBA();
    const Rect s(0, 0, 10, 10);
    struct Case {
        Rect dest;
        bool horizontalFirst;
    } cases[] = {
        {Rect(0, 0, 20, 5), true},   // width grows, height shrinks
        {Rect(0, 0, 5, 20), false},  // width shrinks, height grows
        {Rect(3, 4, 8, 9), false},   // both shrink: vertical first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dest.Width()) + "x" + std::to_string(c.dest.Height()));
        auto source = Source(f, s, 3);
        // The intermediate image takes its extent along the first pass's axis from the destination
        // and along the other axis from the source, since each pass changes one axis only.
        const Rect middle = c.horizontalFirst ? Rect(c.dest.x0, s.y0, c.dest.x1, s.y1)
                                              : Rect(s.x0, c.dest.y0, s.x1, c.dest.y1);
        Image8 intermediate(f, middle);
        // A growing pass leaves colour alone where its sample is transparent, so the intermediate
        // image needs known contents for the result to be repeatable.
        intermediate.Fill(0);
        auto expected = Filled(f, c.dest, 0);
        KVResult r1 = -5, r2 = -5;
        if (c.horizontalFirst) {
            ResizeImageHorizontally(r1, *source, intermediate, nullptr, nullptr, 0, 1);
            ResizeImageVertically(r2, intermediate, *expected, nullptr, nullptr, 0, 1);
        } else {
            ResizeImageVertically(r1, *source, intermediate, nullptr, nullptr, 0, 1);
            ResizeImageHorizontally(r2, intermediate, *expected, nullptr, nullptr, 0, 1);
        }
        EXPECT_EQ(r1, 0);
        EXPECT_EQ(r2, 0);
        // Whatever the destination held must not matter.
        for (int before : {0, 255}) {
            auto dest = Filled(f, c.dest, before);
            RecordingSink sink;
            KVResult result = -5;
            ResizeImage(result, *source, *dest, nullptr, &sink, 0.2, 0.6);
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(test::SamePixels(*dest, *expected));
            ASSERT_FALSE(sink.values.empty());
            for (std::size_t i = 1; i < sink.values.size(); ++i)
                EXPECT_LE(sink.values[i - 1], sink.values[i]);
            EXPECT_GE(sink.values.front(), 0.2);
            // The range 0.2 to 0.6 is split evenly, giving 0.4 as the meeting point, and the value
            // is looked up exactly.
            EXPECT_LE(sink.values.back(), 0.6);
            // The first pass ends at the middle of the range, the second starts there.
            EXPECT_NE(std::find(sink.values.begin(), sink.values.end(), 0.4), sink.values.end());
        }
    }
}

TEST(ResizeImageTest, ShrinkReportsAtLineStartsAndNeverTheEnd) {
    const PixelFormat grey(kColorSpaceGray, 1, false);
    auto source = Filled(grey, Rect(0, 0, 9, 4), 1);
    Image8 dest(grey, Rect(0, 0, 3, 4));
    RecordingSink sink;
    KVResult result = -5;
    // The flag true reduces along x. Four rows over the range 1 to 2 then report 1 + i / 4 as each
    // row starts, and these quarters are exact in binary, so the lists can be compared with ==.
    ShrinkImageAlongAxis(result, *source, dest, true, nullptr, &sink, 1.0, 2.0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sink.values, (std::vector<double>{1.0, 1.25, 1.5, 1.75}));
}

TEST(ResizeImageTest, AbortReturnsOneAndKeepsWhatWasNotWritten) {
    const PixelFormat f = PixelFormat::RGBA();
    auto source = test::MakeNoise<unsigned char>(f, Rect(0, 0, 10, 10), 4);
    struct Case {
        const char* name;
        Rect dest;
        int rowsWritten;  // rows (or, for a vertical reduction, columns) done before the abort
        bool columns;
    } cases[] = {
        {"bilinear", Rect(0, 0, 14, 13), 2, false},
        {"horizontal reduction", Rect(0, 0, 4, 10), 2, false},
        {"vertical reduction", Rect(0, 0, 10, 4), 2, true},
        // The first (vertical) pass of a two-pass resize is aborted: nothing reaches the
        // destination.
        {"two passes", Rect(0, 0, 5, 5), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dest = Filled(f, c.dest, 77);
        // Two questions are answered false and the third true, so two lines are finished when the
        // resize stops.
        AbortAfter abort(2);
        KVResult result = -5;
        ResizeImage(result, *source, *dest, &abort, nullptr, 0, 1);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(abort.asked, 3);
        // The uninterrupted run starts from the same 77, so any byte that resizing leaves alone
        // agrees on both sides.
        auto full = Filled(f, c.dest, 77);
        ResizeImage(result, *source, *full, nullptr, nullptr, 0, 1);
        for (int y = c.dest.y0; y < c.dest.y1; ++y) {
            for (int x = c.dest.x0; x < c.dest.x1; ++x) {
                // A vertical reduction works column by column, so there the finished part is the
                // first two columns instead of the first two rows.
                const bool written = (c.columns ? x : y) < c.rowsWritten;
                const unsigned char* d = dest->PixelPointer(x, y);
                const unsigned char* e = full->PixelPointer(x, y);
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(d[k], written ? e[k] : 77) << x << "," << y;
            }
        }
    }
}

// A single pass changes one axis, so the other one must already match: a 6 by 6 source cannot go
// to 3 by 4 horizontally. Refusal has to come before anything is written, which the filler value
// 66 shows.
TEST(ResizeImageTest, ImagesThatDoNotFitAreRefusedUntouched) {
    const PixelFormat rgba = PixelFormat::RGBA();
    auto source = test::MakeNoise<unsigned char>(rgba, Rect(0, 0, 6, 6), 5);
    struct Case {
        const char* name;
        PixelFormat format;
        Rect dest;
        int pass;  // 0 ResizeImage, 1 horizontal, 2 vertical, 3 horizontal reduction
    } cases[] = {
        {"other layout", PixelFormat::RGB(), Rect(0, 0, 3, 3), 0},
        {"horizontal pass, heights differ", rgba, Rect(0, 0, 3, 4), 1},
        {"vertical pass, widths differ", rgba, Rect(0, 0, 4, 3), 2},
        {"reduction, heights differ", rgba, Rect(0, 0, 3, 4), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dest = Filled(c.format, c.dest, 66);
        KVResult result = -5;
        if (c.pass == 0)
            ResizeImage(result, *source, *dest, nullptr, nullptr, 0, 1);
        else if (c.pass == 1)
            ResizeImageHorizontally(result, *source, *dest, nullptr, nullptr, 0, 1);
        else if (c.pass == 2)
            ResizeImageVertically(result, *source, *dest, nullptr, nullptr, 0, 1);
        else
            ShrinkImageAlongAxis(result, *source, *dest, true, nullptr, nullptr, 0, 1);
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(test::SamePixels(*dest, *Filled(c.format, c.dest, 66)));
    }
    // An empty source cannot fill a destination; an empty destination needs nothing.
    Image8 empty(rgba, Rect(0, 0, 0, 0));
    auto dest = Filled(rgba, Rect(0, 0, 2, 2), 66);
    KVResult result = -5;
    ResizeImage(result, empty, *dest, nullptr, nullptr, 0, 1);
    EXPECT_EQ(result, -1);
    // The empty destination counts as success, since there is no pixel left to fill.
    ResizeImage(result, *source, empty, nullptr, nullptr, 0, 1);
    EXPECT_EQ(result, 0);
}

TEST(ResizeImageTest, ReductionWithoutWeightTakesThePixelUnderTheCentre) {
    // Asked to 'shrink' one row into two, the scale factor is 0 and so is every weight.
    const PixelFormat grey(kColorSpaceGray, 1, false);
    auto source = test::MakeImage<unsigned char>(grey, Rect(0, 0, 3, 1),
                                                 [](int x, int, int) { return 10 + x; });
    auto dest = Filled(grey, Rect(0, 0, 3, 2), 0);
    KVResult result = -5;
    // The flag false works along y, where the step is (1 - 1) / (2 - 1) = 0. Dividing the sums
    // would then be 0 / 0, so both output rows have to take source row 0 directly.
    ShrinkImageAlongAxis(result, *source, *dest, false, nullptr, nullptr, 0, 1);
    EXPECT_EQ(result, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(*dest->PixelPointer(x, y), 10 + x);
    }
}

}  // namespace
}  // namespace pigmora
