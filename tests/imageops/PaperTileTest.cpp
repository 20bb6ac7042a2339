/*
 * Checks how a grey texture becomes a paper image and how that paper is laid over tiles of a
 * render. First a scale factor is derived from the image size, texture size, zoom and pixel ratio,
 * and the texture is resampled by it. Then a tile is filled by repeating the paper over the plane
 * and stretching its values by the range of the whole paper. Tiles are addressed in plane
 * coordinates, so neighbouring tiles have to fit together without seams. Progress and abort
 * doubles observe the row loops.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/RenderException.h"
#include "image/Resampler.h"
#include "imageops/PaperTile.h"

namespace pigmora {
namespace {

class RecordingSink : public ProgressUpdateSink {
public:
    std::vector<double> values;
    void Update(double fraction) override { values.push_back(fraction); }
};

// Aborts from the given call of ThrowIfAborted on (1 = the first).
class AbortAt : public AbortTester {
public:
    // Calls are counted from 1, so AbortAt(1) aborts at the first question.
    explicit AbortAt(int call) : call_(call) {}
    // Public so that a test can also prove that no question was asked at all.
    int calls = 0;
    bool IsAborted() override { return ++calls >= call_; }

private:
    int call_;
};

// The factors for x and y differ, so swapped axes are noticed: (1, 0) gives 37 and (0, 1) gives
// 91.
unsigned char PatternValue(int x, int y) {
    return (unsigned char)((x * 37 + y * 91 + x * y * 13) % 256);
}

// A grey texture as the loader delivers it; with alpha, the alpha differs from the grey so
// that reading the wrong element shows.
std::shared_ptr<Image<unsigned char>> MakeTexture(int w, int h, bool alpha, bool alphaLast = true) {
    auto t = std::make_shared<Image<unsigned char>>(
        PixelFormat(kColorSpaceGray, 1, alpha, 1, alphaLast ? 1 : 0), Rect(0, 0, w, h));
    // The grey value sits at element 1 when alpha comes first, else at element 0; 1 - grey is then
    // the alpha element.
    const int grey = (alpha && !alphaLast) ? 1 : 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = t->PixelPointer(x, y);
            p[grey] = PatternValue(x, y);
            if (alpha)
                p[1 - grey] = (unsigned char)(255 - PatternValue(y, x));
        }
    return t;
}

// The pixel ratio goes into inverseScale; a value of 4 stands for a preview at a quarter of the
// size.
template <typename T>
StageRunInfo<T> MakeRun(int width, int height, double pixelRatio) {
    StageRunInfo<T> run;
    run.imageRect = Rect(0, 0, width, height);
    run.inverseScale = pixelRatio;
    return run;
}

SingleChannelImage<unsigned char> MakePaper(const Rect& r, unsigned char (*value)(int, int)) {
    SingleChannelImage<unsigned char> paper(r);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            *paper.ValuePointer(x, y) = value(x, y);
    return paper;
}

template <typename T>
SingleChannelImage<T> Fill(const SingleChannelImage<unsigned char>& paper, const Rect& r) {
    SingleChannelImage<T> tile(r);
    // A value the fill has to overwrite everywhere: a pixel that was skipped would keep 77 and
    // fail the comparison.
    tile.Fill(T(77));
    DummyAbortTester abort;
    RecordingSink sink;
    FillTileWithPaperTexture(paper, tile, 0.0, StageRunInfo<T>(), abort, sink);
    return tile;
}

TEST(PaperScaleFactor, WorkedNumbers) {
    struct Case {
        int w, h, tw, th;
        double zoom, ratio, expected;
    };
    // The rows fit one rule: take the smaller of the image's long side div 4 and the texture's
    // long side, divide by 400, clamp to 0.05..5, then multiply by (2 * zoom + 1) / ratio. The
    // first row gives min(1000, 512) / 400 = 1.28, the second 25 / 400 = 0.0625. The clamp comes
    // before zoom and ratio, so the final factor may lie outside those limits.
    const Case cases[] = {
        {4000, 3000, 512, 512, 0.0, 1.0, 1.28},    {100, 80, 512, 512, 0.0, 1.0, 0.0625},
        {60, 40, 512, 512, 0.0, 1.0, 0.05},         // base 0.0375 clamped up
        {4000, 3000, 512, 512, 1.0, 1.0, 3.84},     // zoom 1 triples
        {4000, 3000, 512, 512, 0.0, 4.0, 0.32},     // quarter-size preview
        {4000, 3000, 200, 100, 0.0, 1.0, 0.5},      // the texture is the smaller
        {3000, 4003, 512, 512, 0.0, 1.0, 1.28},     // a = 4003 div 4 = 1000
        {40000, 40000, 4000, 4000, 0.0, 1.0, 5.0},  // base 10 clamped down
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PaperScaleFactor(c.w, c.h, c.tw, c.th, c.zoom, c.ratio), c.expected)
            << c.w << "x" << c.h << " texture " << c.tw << "x" << c.th << " zoom " << c.zoom
            << " ratio " << c.ratio;
}

TEST(ScalePaperTexture, ScalesTheGreyOfTheTextureWithTheCubicKernel) {
    // 40 x 30 texture, a = 40: base 0.1, m = (2 * 0.5 + 1) * 0.1 / 0.25 = 0.8 -> 32 x 24.
    const struct {
        bool alpha, alphaLast;
    } formats[] = {{false, true}, {true, true}, {true, false}};
    for (const auto& f : formats) {
        SCOPED_TRACE(testing::Message() << "alpha " << f.alpha << " last " << f.alphaLast);
        auto texture = MakeTexture(40, 30, f.alpha, f.alphaLast);
        std::shared_ptr<SingleChannelImage<unsigned char>> out;
        const double m = ScalePaperTexture(
            texture, out, 0.5, MakeRun<unsigned char>(160, 100, 0.25), nullptr, nullptr);
        EXPECT_DOUBLE_EQ(m, 0.8);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetRect(), Rect(0, 0, 32, 24));
        EXPECT_EQ(out->outsideValue, 0);

        // The grey plane is rebuilt from the pattern without the texture's alpha. If the wrong
        // element were read, the result would differ for the formats with alpha.
        SingleChannelImage<unsigned char> grey(Rect(0, 0, 40, 30));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                *grey.ValuePointer(x, y) = PatternValue(x, y);
        SingleChannelImage<unsigned char> expected(Rect(0, 0, 32, 24));
        // The same resampler produces the expectation, so this checks the choice of element, the
        // size and the kernel, not the kernel's arithmetic.
        expected.ResampleFrom(grey, grey.GetRect(), expected.GetRect(), kKernelCubic);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(*out->ValuePointer(x, y), *expected.ValuePointer(x, y)) << x << "," << y;
    }
}

TEST(ScalePaperTexture, WorkedExampleGivesTheSamePaperToBothPipelines) {
    auto texture = MakeTexture(512, 512, false);
    // Both papers are 8-bit. The channel type enters only through the run info and must not
    // influence the result.
    std::shared_ptr<SingleChannelImage<unsigned char>> out8, out16;
    EXPECT_DOUBLE_EQ(ScalePaperTexture(texture, out8, 0.0, MakeRun<unsigned char>(4000, 3000, 1.0),
                                       nullptr, nullptr),
                     1.28);
    EXPECT_DOUBLE_EQ(ScalePaperTexture(texture, out16, 0.0,
                                       MakeRun<unsigned short>(4000, 3000, 1.0), nullptr, nullptr),
                     1.28);
    ASSERT_TRUE(out8 && out16);
    // 512 * 1.28 = 655.36, which gives 655.
    EXPECT_EQ(out8->GetRect(), Rect(0, 0, 655, 655));
    ASSERT_EQ(out16->GetRect(), out8->GetRect());
    for (int y = 0; y < 655; ++y)
        for (int x = 0; x < 655; ++x)
            ASSERT_EQ(*out8->ValuePointer(x, y), *out16->ValuePointer(x, y));
}

TEST(ScalePaperTexture, TinyScaledPaperKeepsAtLeastOnePixel) {
    // m = 0.05 / 4: a 13 x 9 texture would round to 0 x 0.
    auto texture = MakeTexture(13, 9, false);
    std::shared_ptr<SingleChannelImage<unsigned char>> out;
    const double m = ScalePaperTexture(texture, out, 0.0, MakeRun<unsigned char>(4000, 3000, 4.0),
                                       nullptr, nullptr);
    // The base 13 / 400 = 0.0325 is raised to 0.05 and then divided by the ratio 4. The sides
    // would be 0.16 and 0.11 pixels, so each is held at one.
    EXPECT_DOUBLE_EQ(m, 0.0125);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetRect(), Rect(0, 0, 1, 1));
    // A 1 x 1 paper is uniform: its one value stretches to 0 and fills any tile.
    const auto tile = Fill<unsigned short>(*out, Rect(-5, 3, 4, 7));
    for (int y = 3; y < 7; ++y)
        for (int x = -5; x < 4; ++x)
            EXPECT_EQ(*tile.ValuePointer(x, y), 0);
}

TEST(ScalePaperTexture, NoPaperWithoutATextureOrAPositiveScale) {
    struct Case {
        const char* name;
        std::shared_ptr<Image<unsigned char>> texture;
        double zoom, ratio;
    };
    const Case cases[] = {
        {"zoom -0.5 gives scale 0", MakeTexture(16, 16, false), -0.5, 1.0},
        {"zoom -2 gives a negative scale", MakeTexture(16, 16, false), -2.0, 1.0},
        {"pixel ratio 0", MakeTexture(16, 16, false), 0.0, 0.0},
        {"negative pixel ratio", MakeTexture(16, 16, false), 0.0, -1.0},
        {"no texture", nullptr, 0.0, 1.0},
        {"empty texture",
         std::make_shared<Image<unsigned char>>(PixelFormat(kColorSpaceGray, 1, false),
                                                Rect(0, 0, 0, 5)),
         0.0, 1.0},
    };
    for (const Case& c : cases) {
        // Starts with an existing paper, so the test shows that a failed scaling also drops the
        // previous one instead of leaving it in place.
        auto out = std::make_shared<SingleChannelImage<unsigned char>>(Rect(0, 0, 3, 3));
        EXPECT_EQ(ScalePaperTexture(c.texture, out, c.zoom,
                                    MakeRun<unsigned short>(800, 600, c.ratio), nullptr, nullptr),
                  0.0)
            << c.name;
        EXPECT_FALSE(out) << c.name;
    }
}

// The values 30 and 220 are the extremes of the paper; elsewhere they run from 90 to 149. Most
// small tiles contain neither extreme.
unsigned char GrainValue(int x, int y) {
    // Mostly mid greys with a dark and a bright patch, so small tiles see narrow ranges.
    if (x == 3 && y == 2)
        return 30;
    if (x == 17 && y == 11)
        return 220;
    return (unsigned char)(90 + (x * 7 + y * 5) % 60);
}

template <typename T>
class PaperTileTiling : public testing::Test {};
using ChannelTypes = testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(PaperTileTiling, ChannelTypes);

TYPED_TEST(PaperTileTiling, AnyTileEqualsTheSameRegionOfTheWhole) {
    using T = TypeParam;
    constexpr int S = sizeof(T) == 1 ? 255 : 32768;
    const auto paper = MakePaper(Rect(0, 0, 23, 17), GrainValue);
    const Rect wholeRect(-40, -30, 60, 50);
    // The rect spans several repeats of the 23 x 17 paper and begins at negative coordinates, so
    // wrapping is tested on both sides of the origin.
    const auto whole = Fill<T>(paper, wholeRect);

    // Reference: the paper repeated over the plane, stretched by the paper's range 30..220.
    for (int y = wholeRect.y0; y < wholeRect.y1; ++y)
        for (int x = wholeRect.x0; x < wholeRect.x1; ++x) {
            // A plain % would give a negative column left of the origin; here x = -1 reads column
            // 22.
            const int v = *paper.ValuePointer(PositiveModulo(x, 23), PositiveModulo(y, 17));
            // The minimum is subtracted, but the divisor is the maximum and not the difference of
            // the two. The brightest value therefore reaches 190 * 255 / 220 = 220 in 8 bits and
            // not full scale.
            const int q = (v - 30) * S / 220;
            // Results below a quarter of full scale drop to 0. In 8 bits a paper value of 85 gives
            // 63, and 4 * 63 = 252 < 255 makes it 0, while 86 gives 64 and stays.
            ASSERT_EQ(*whole.ValuePointer(x, y), 4 * q < S ? 0 : q) << x << "," << y;
        }

    // Among them a single pixel, a single row, tiles across the origin and the exact paper. They
    // match the whole only if the range is taken from the paper and not from the part a tile
    // happens to show.
    const Rect tiles[] = {Rect(5, 5, 6, 6),        Rect(-3, -2, 2, 1),   Rect(4, 6, 20, 22),
                          Rect(-40, -30, 60, -29), Rect(30, -7, 37, 40), Rect(0, 0, 23, 17)};
    for (const Rect& r : tiles) {
        const auto tile = Fill<T>(paper, r);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                ASSERT_EQ(*tile.ValuePointer(x, y), *whole.ValuePointer(x, y))
                    << "tile " << r.x0 << "," << r.y0 << " at " << x << "," << y;
    }
}

// With a width and height of 0 there is nothing to wrap to, and a modulo by 0 would be undefined.
// The tile must still be written, or the 77 from Fill would remain.
TYPED_TEST(PaperTileTiling, EmptyPaperGivesZero) {
    using T = TypeParam;
    const SingleChannelImage<unsigned char> paper(Rect(0, 0, 0, 0));
    const auto tile = Fill<T>(paper, Rect(-2, -2, 5, 3));
    for (int y = -2; y < 3; ++y)
        for (int x = -2; x < 5; ++x)
            EXPECT_EQ(*tile.ValuePointer(x, y), 0);
}

TEST(FillTileWithPaperTexture, WorkedValues) {
    struct Case {
        const char* name;
        std::vector<unsigned char> paper;  // one row
        bool sixteenBit;
        std::vector<int> expected;
    };
    // First row: 89 gives 49 * 32768 / 200 = 8028, below the quarter 8192, so 0; 90 gives exactly
    // 8192 and stays; 200 gives 26214. In the uniform rows the maximum is 0, which must not be
    // used as a divisor.
    const Case cases[] = {
        {"16-bit, paper 40..200", {40, 89, 90, 200}, true, {0, 0, 8192, 26214}},
        {"8-bit, paper 0..255", {0, 63, 64, 128, 255}, false, {0, 0, 64, 128, 255}},
        {"uniform 0", {0, 0, 0}, false, {0, 0, 0}},
        {"uniform 0, 16-bit", {0, 0}, true, {0, 0}},
    };
    for (const Case& c : cases) {
        const int n = int(c.paper.size());
        SingleChannelImage<unsigned char> paper(Rect(0, 0, n, 1));
        std::copy(c.paper.begin(), c.paper.end(), paper.ValuePointer(0, 0));
        for (int x = 0; x < n; ++x) {
            const int got =
                c.sixteenBit ? int(*Fill<unsigned short>(paper, paper.GetRect()).ValuePointer(x, 0))
                             : int(*Fill<unsigned char>(paper, paper.GetRect()).ValuePointer(x, 0));
            EXPECT_EQ(got, c.expected[x]) << c.name << " value " << int(c.paper[x]);
        }
        // With the range measured once beforehand: the same values.
        SingleChannelImage<unsigned short> ranged(paper.GetRect());
        DummyAbortTester abort;
        RecordingSink sink;
        // This overload takes the measured range as an argument, so one measurement can serve many
        // tiles. The tile is 16-bit in each case here, hence the comparison with the 16-bit Fill.
        FillTileWithPaperTexture(paper, MeasurePaperValues(paper), ranged, abort, sink);
        for (int x = 0; x < n; ++x)
            EXPECT_EQ(*ranged.ValuePointer(x, 0),
                      *Fill<unsigned short>(paper, paper.GetRect()).ValuePointer(x, 0))
                << c.name;
    }
}

TEST(FillTileWithPaperTexture, WrapsNegativeCoordinatesIntoThePaper) {
    // Column c holds 28 c (range 0..252): a tile starting at x = -3 begins at column 7.
    SingleChannelImage<unsigned char> paper(Rect(0, 0, 10, 1));
    for (int x = 0; x < 10; ++x)
        *paper.ValuePointer(x, 0) = (unsigned char)(28 * x);
    const auto tile = Fill<unsigned char>(paper, Rect(-3, -4, 2, -3));
    // Column 7 holds 196 and gives 196 * 255 / 252 = 198. Column 1 holds 28, which stays 28 after
    // stretching and falls below the quarter, so it becomes 0. Row -4 wraps to the paper's only
    // row.
    const int expected[] = {198, 226, 255, 0, 0};  // columns 7, 8, 9, 0, 1
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(*tile.ValuePointer(-3 + i, -4), expected[i]) << "x " << -3 + i;
}

TEST(FillTileWithPaperTexture, ReportsProgressInTwoHalvesAndAbortsAtRowStarts) {
    const auto paper = MakePaper(Rect(0, 0, 23, 17), GrainValue);
    {
        SingleChannelImage<unsigned short> tile(Rect(0, 0, 8, 4));
        DummyAbortTester abort;
        RecordingSink sink;
        FillTileWithPaperTexture(paper, tile, 0.0, StageRunInfo<unsigned short>(), abort, sink);
        // One report for each of the 17 paper rows while the range is measured, then one for each
        // of the 4 tile rows. The first half ends at index 16.
        ASSERT_EQ(sink.values.size(), 17u + 4u);
        EXPECT_DOUBLE_EQ(sink.values[16], 0.5);
        EXPECT_DOUBLE_EQ(sink.values.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(sink.values.begin(), sink.values.end()));
    }
    {
        SingleChannelImage<unsigned char> tile(Rect(0, 0, 8, 4));
        // The 17 paper rows use up the first 17 questions and the first tile row the next one, so
        // question 19 stops the fill with one row of four done: 0.5 + 0.125.
        AbortAt abort(17 + 2);  // the second tile row
        RecordingSink sink;
        EXPECT_THROW(
            FillTileWithPaperTexture(paper, tile, 0.0, StageRunInfo<unsigned char>(), abort, sink),
            RenderAbortException);
        EXPECT_DOUBLE_EQ(sink.values.back(), 0.5 + 0.5 / 4);
    }
    {
        // A tile of zero width returns before the paper is measured. Any question would have been
        // answered with an abort, so the count of 0 shows that neither loop was entered.
        SingleChannelImage<unsigned char> tile(Rect(3, 3, 3, 9));
        AbortAt abort(1);
        RecordingSink sink;
        FillTileWithPaperTexture(paper, tile, 0.0, StageRunInfo<unsigned char>(), abort, sink);
        EXPECT_EQ(abort.calls, 0);
    }
}

}  // namespace
}  // namespace pigmora
