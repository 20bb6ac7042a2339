/*
 * Checks SmoothAlongEdges on 8-bit and 16-bit single-channel images, both against Reference, a
 * plain pixel-by-pixel version, and on small images whose results can be worked out by hand. Make
 * turns a row-by-row list of ints into an image and Values turns an image back into such a list,
 * so results are compared as plain vectors. The pass has two forms: one rewrites an image in
 * place, so later pixels see earlier results, and one reads a source image and writes to another.
 * Further tests pin the rect the pass may write, its progress reports and where an abort stops it.
 */
#include "imageops/SmoothAlongEdges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/ImageImpl.h"
#include "image/RandomGenerator.h"
#include "image/RenderException.h"

namespace pigmora {
namespace {

// Lets the pass run to its end while counting its calls to ThrowIfAborted, which shows how often
// it checks for an abort.
class NeverAbort : public AbortTester {
public:
    bool IsAborted() override { return false; }
    void ThrowIfAborted() override { ++calls; }
    int calls = 0;
};

// Throws from the second ThrowIfAborted call. With one check before each row, that leaves the
// first row finished and the second not begun. IsAborted stays false, so the stop can come only
// through ThrowIfAborted.
class AbortOnSecondRow : public AbortTester {
public:
    bool IsAborted() override { return false; }
    void ThrowIfAborted() override {
        if (++calls == 2)
            throw RenderAbortException();
    }
    int calls = 0;
};

class Log : public ProgressUpdateSink {
public:
    void Update(double f) override { values.push_back(f); }
    std::vector<double> values;
};

// Reads the values row by row, so there must be at least as many as the rect has pixels; the
// length is not checked here. Coordinates are absolute: for a rect starting at (2, -3), values[0]
// lands at that point.
template <typename T>
SingleChannelImage<T> Make(const Rect& r, const std::vector<int>& values) {
    SingleChannelImage<T> image(r);
    size_t i = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            *image.ValuePointer(x, y) = T(values[i++]);
    }
    return image;
}

// Widens each pixel to int, so the results of both pixel types compare directly with the vectors
// given to Make.
template <typename T>
std::vector<int> Values(const SingleChannelImage<T>& image) {
    std::vector<int> out;
    const Rect& r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            out.push_back(*image.ValuePointer(x, y));
    }
    return out;
}

template <typename T>
std::vector<int> Noise(const Rect& r, int seed, int top) {
    RandomGenerator random(seed);
    std::vector<int> v(size_t(r.Area()));
    for (int& x : v)
        x = random.NextInt(top + 1);
    return v;
}

// The operation written out through ValueAt alone, in the order the pixels are visited. With
// `from` it reads that image alone, each pixel off the inner rect taking the direction (1, 0);
// without, it reads `im` as it goes and carries the direction from the pixel before.
template <typename T>
void Reference(SingleChannelImage<T>& im, double threshold,
               const SingleChannelImage<T>* from = nullptr) {
    const SingleChannelImage<T>& in = from ? *from : im;
    const Rect& r = in.GetRect();
    // Equals the full range times the square root of two (255 * 1.41421 and 32768 * 1.41421), the
    // length of a gradient whose two differences are both full range. Dividing by it brings m into
    // 0 to 1.
    const float divisor = sizeof(T) == 1 ? 360.62445f : 46340.95f;
    auto sample = [&](double sx, double sy) {
        const int i = int(std::floor(sx)), j = int(std::floor(sy));
        const double fx = sx - i, fy = sy - j;
        // Corners beyond the rect come back from ValueAt as the outside value, so samples taken at
        // the border blend with it.
        const double a = in.ValueAt(i, j), b = in.ValueAt(i, j + 1), c = in.ValueAt(i + 1, j),
                     d = in.ValueAt(i + 1, j + 1);
        // Four equal corners skip the arithmetic: the weighted sum could round to just below the
        // common value, and trunc would then lose a whole level.
        if (a == b && b == c && c == d)
            return a;
        return std::trunc((a * (1 - fy) + b * fy) * (1 - fx) + (c * (1 - fy) + d * fy) * fx);
    };
    // In place, a border pixel computes no gradient and uses what the pixel before left here. That
    // may be a raw difference, when that pixel stayed below the threshold, or a unit vector; the
    // division by g further down copes with both.
    double gx = 0, gy = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            float m = 0;
            if (from)
                gx = gy = 0;
            if (x > r.x0 && x < r.x1 - 1 && y > r.y0 && y < r.y1 - 1) {
                gx = double(in.ValueAt(x + 1, y)) - in.ValueAt(x - 1, y);
                gy = double(in.ValueAt(x, y + 1)) - in.ValueAt(x, y - 1);
                m = std::min(1.0f,
                             std::sqrt(float(gx) * float(gx) + float(gy) * float(gy)) / divisor);
            }
            // The comparison is strict, so a threshold of 0 smooths every pixel, flat ones and
            // border ones included.
            if (m < threshold) {
                *im.ValuePointer(x, y) = in.ValueAt(x, y);
                continue;
            }
            const double g = std::hypot(gx, gy);
            // Without a gradient there is nothing to divide by. The direction (1, 0) makes the two
            // samples fall on the pixels straight above and below.
            if (g < 1e-10) {
                gx = 1;
                gy = 0;
            } else {
                gx /= g;
                gy /= g;
            }
            const double v = in.ValueAt(x, y);
            *im.ValuePointer(x, y) =
                T(std::trunc((sample(x + gy, y - gx) + v + sample(x - gy, y + gx)) / 3));
        }
    }
}

// Three levels in blocks four pixels wide: every other pair of blocks alternates from row to
// row, so many pixels have equal neighbours left and right and above and below (no gradient)
// while differing from them, and in the other blocks from them too.
std::vector<int> Blocks(const Rect& r, int top) {
    const int levels[3] = {0, top / 3, top};
    std::vector<int> v;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            // y % 2 is -1 on odd negative rows, but it counts only where bx is at least 2, so the
            // index never goes below zero. For bx = 2, an even row gives level 2, row 1 gives 3 %
            // 3 = 0 and row -3 gives 1.
            const int bx = (x - r.x0) / 4;
            v.push_back(levels[(bx + (y % 2) * ((bx / 2) % 2)) % 3]);
        }
    }
    return v;
}

template <typename T>
class SmoothAlongEdgesTyped : public ::testing::Test {};
using Types = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(SmoothAlongEdgesTyped, Types);

TYPED_TEST(SmoothAlongEdgesTyped, MatchesPlainReference) {
    using T = TypeParam;
    const int top = sizeof(T) == 1 ? 255 : 32768;
    // Besides two ordinary sizes, these rects include a single pixel, a single row and a
    // two-pixel-wide column, none of which has an inner pixel with a gradient of its own.
    for (Rect r : {Rect(2, -3, 13, 7), Rect(0, 0, 1, 1), Rect(0, 0, 6, 1), Rect(0, 0, 2, 5),
                   Rect(-1, 3, 30, 12)}) {
        for (bool blocks : {false, true}) {
            for (double threshold : {0.0, 0.001, 0.01, 0.3}) {
                for (int outside : {0, top}) {
                    SCOPED_TRACE(::testing::Message()
                                 << r.Width() << "x" << r.Height() << " blocks " << blocks << " t "
                                 << threshold << " outside " << outside);
                    const std::vector<int> values = blocks ? Blocks(r, top) : Noise<T>(r, 11, top);
                    SingleChannelImage<T> image = Make<T>(r, values);
                    SingleChannelImage<T> expected = Make<T>(r, values);
                    image.outsideValue = expected.outsideValue = T(outside);
                    Reference(expected, threshold);
                    NeverAbort abort;
                    SmoothAlongEdges(image, threshold, abort, nullptr);
                    EXPECT_EQ(Values(image), Values(expected));

                    // The copy form, over the whole rect and over a rect reaching past it.
                    const SingleChannelImage<T> source = Make<T>(r, values);
                    for (const Rect w : {r, r.Inflated(3)}) {
                        SingleChannelImage<T> to(r), copyExpected(r);
                        // A known filler makes a pixel that the pass fails to write show up as 7
                        // in the comparison.
                        to.Fill(T(7));
                        SmoothAlongEdges(source, to, w, threshold, abort, nullptr);
                        Reference(copyExpected, threshold, &source);
                        EXPECT_EQ(Values(to), Values(copyExpected));
                    }
                }
            }
        }
    }
}

TYPED_TEST(SmoothAlongEdgesTyped, ThresholdAboveOneChangesNothing) {
    using T = TypeParam;
    const Rect r(0, 0, 9, 8);
    const std::vector<int> values = Noise<T>(r, 4, sizeof(T) == 1 ? 255 : 32768);
    SingleChannelImage<T> image = Make<T>(r, values);
    NeverAbort abort;
    // m is capped at 1, so any threshold above 1 rejects every pixel and each keeps its value.
    SmoothAlongEdges(image, 1.0001, abort, nullptr);
    EXPECT_EQ(Values(image), values);
}

// A straight step is an edge along the smoothing direction: it stays sharp.
TYPED_TEST(SmoothAlongEdgesTyped, StraightStepStaysSharp) {
    using T = TypeParam;
    const int top = sizeof(T) == 1 ? 255 : 32768;
    std::vector<int> values;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x)
            values.push_back(x >= 3 ? top : 0);
    }
    SingleChannelImage<T> image = Make<T>(Rect(0, 0, 6, 6), values);
    NeverAbort abort;
    // Beside the step the gradient is (top, 0), so both samples stay in the pixel's own column,
    // where the values are equal. Border pixels have m = 0, fall below 0.001 and are kept.
    SmoothAlongEdges(image, 0.001, abort, nullptr);
    EXPECT_EQ(Values(image), values);
}

TEST(SmoothAlongEdges, UniformFirstRowMeetsTheOutsideValue) {
    SingleChannelImage<unsigned short> image(Rect(0, 0, 5, 4));
    image.Fill(300);
    NeverAbort abort;
    // The first row has no gradient and samples above and below: (0 + 300 + 300) / 3 = 200, the 0
    // being the outside value.
    SmoothAlongEdges(image, 0.0, abort, nullptr);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(*image.ValuePointer(x, 0), 200);

    // With the outside value equal to the image, nothing differs anywhere.
    image.Fill(300);
    image.outsideValue = 300;
    SmoothAlongEdges(image, 0.0, abort, nullptr);
    for (int v : Values(image))
        EXPECT_EQ(v, 300);
}

// A pixel on an edge running along x is pulled towards its neighbours along that edge.
TEST(SmoothAlongEdges, DentAlongAnEdgeIsFilled) {
    const std::vector<int> values = {
        0,   0,   0,   0,   0,    //
        0,   0,   0,   0,   0,    //
        255, 255, 90,  255, 255,  //
        255, 255, 255, 255, 255,  //
        255, 255, 255, 255, 255,
    };
    SingleChannelImage<unsigned char> image = Make<unsigned char>(Rect(0, 0, 5, 5), values);
    NeverAbort abort;
    // With untouched neighbours the dent would become (255 + 90 + 255) / 3 = 200. The pixel to its
    // left is rewritten first, though, which tilts the gradient and lowers the result, hence the
    // looser bound of 150.
    SmoothAlongEdges(image, 0.5, abort, nullptr);
    // Its gradient is near vertical, so the samples lie left and right of it on the bright
    // row; nothing is carried across the edge into the dark rows.
    EXPECT_GT(*image.ValuePointer(2, 2), 150);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(*image.ValuePointer(x, 1), 0);
        EXPECT_EQ(*image.ValuePointer(x, 3), 255);
    }
}

TEST(SmoothAlongEdges, SinglePixelUsesDirectionAlongX) {
    SingleChannelImage<unsigned char> image = Make<unsigned char>(Rect(4, 4, 5, 5), {90});
    NeverAbort abort;
    // Both samples lie outside the one-pixel rect and read 0, so the result is (0 + 90 + 0) / 3 =
    // 30.
    SmoothAlongEdges(image, 0.0, abort, nullptr);
    EXPECT_EQ(*image.ValuePointer(4, 4), 30);
}

TEST(SmoothAlongEdges, WritesOnlyItsRectAndReportsPerRow) {
    SingleChannelImage<unsigned short> whole(Rect(0, 0, 10, 9));
    const std::vector<int> values = Noise<unsigned short>(whole.GetRect(), 8, 32768);
    size_t i = 0;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 10; ++x)
            *whole.ValuePointer(x, y) = values[i++];
    }
    const Rect inner(2, 3, 8, 7);
    // The view is built on the pixel buffer of the larger image, so a write beyond the inner rect
    // would land in pixels the loop below compares.
    SingleChannelImage<unsigned short> view(whole.View(inner).buffer);
    NeverAbort abort;
    Log log;
    SmoothAlongEdges(view, 0.0, abort, &log);
    i = 0;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 10; ++x, ++i) {
            if (x < inner.x0 || x >= inner.x1 || y < inner.y0 || y >= inner.y1) {
                EXPECT_EQ(*whole.ValuePointer(x, y), values[i]);
            }
        }
    }
    // The inner rect spans y = 3 to 6: four rows, with one abort check and one progress step of a
    // quarter for each.
    EXPECT_EQ(abort.calls, 4);
    EXPECT_EQ(log.values, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
}

TEST(SmoothAlongEdges, AbortLeavesAtTheStartOfARow) {
    SingleChannelImage<unsigned short> image(Rect(0, 0, 4, 4));
    image.Fill(300);
    AbortOnSecondRow abort;
    EXPECT_THROW(SmoothAlongEdges(image, 0.0, abort, nullptr), RenderAbortException);
    EXPECT_EQ(*image.ValuePointer(3, 0), 200);
    EXPECT_EQ(*image.ValuePointer(0, 1), 300);
}

}  // namespace
}  // namespace pigmora

namespace pigmora {
namespace {

// Uses only the two extreme levels, so neighbouring pixels often differ by the full range and
// smoothing has plenty to change.
SingleChannelImage<unsigned char> Noise(const Rect& r, int seed) {
    SingleChannelImage<unsigned char> image(r);
    RandomGenerator random(seed);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            *image.ValuePointer(x, y) = (unsigned char)(random.NextInt(4) == 0 ? 0 : 255);
    return image;
}

SingleChannelImage<unsigned char> Copy(const SingleChannelImage<unsigned char>& from,
                                       const Rect& r) {
    SingleChannelImage<unsigned char> to(r);
    to.CopyFrom(from);
    return to;
}

// The copy form reads only what was there before the pass, so a piece smoothed from a copy
// two pixels wider gives the bytes of the whole; the in-place form carries its own results
// forward from wherever its rect starts.
TEST(SmoothAlongEdgesFromACopy, PiecesGiveTheBytesOfTheWhole) {
    const Rect whole(0, 0, 40, 30);
    const SingleChannelImage<unsigned char> source = Noise(whole, 3);
    SingleChannelImage<unsigned char> all(whole);
    NeverAbort abort;
    SmoothAlongEdges(source, all, whole, 0.0, abort, nullptr);
    int changed = 0;
    for (int y = 2; y < 28; ++y)
        for (int x = 2; x < 38; ++x)
            changed += *all.ValuePointer(x, y) != *source.ValuePointer(x, y);
    // Shows that the pass really altered the image; otherwise comparing the piece with the whole
    // would prove little.
    EXPECT_GT(changed, 100);

    const Rect piece(13, 9, 27, 21);
    SingleChannelImage<unsigned char> part(piece);
    Log log;
    // A sample lies at most one pixel away and its bilinear corners reach one further, from x - 1
    // to x + 2. The margin of two covers that and also makes every pixel of the piece an inner one
    // with its own gradient.
    SmoothAlongEdges(Copy(source, piece.Inflated(2)), part, piece, 0.0, abort, &log);
    ASSERT_EQ(log.values.size(), std::size_t(piece.Height()));
    EXPECT_DOUBLE_EQ(log.values.back(), 1.0);
    int inPlaceDiffers = 0;
    SingleChannelImage<unsigned char> inPlace = Copy(source, piece.Inflated(2));
    // The same piece smoothed in place starts from other earlier results than the whole does, so
    // at least one pixel has to differ.
    SmoothAlongEdges(inPlace, 0.0, abort, nullptr);
    SingleChannelImage<unsigned char> wholeInPlace = Copy(source, whole);
    SmoothAlongEdges(wholeInPlace, 0.0, abort, nullptr);
    for (int y = piece.y0; y < piece.y1; ++y)
        for (int x = piece.x0; x < piece.x1; ++x) {
            ASSERT_EQ(*part.ValuePointer(x, y), *all.ValuePointer(x, y)) << x << "," << y;
            inPlaceDiffers += *inPlace.ValuePointer(x, y) != *wholeInPlace.ValuePointer(x, y);
        }
    EXPECT_GT(inPlaceDiffers, 0);
    // Above 1 nothing passes the threshold: a plain copy.
    SmoothAlongEdges(source, all, whole, 1.5, abort, nullptr);
    EXPECT_EQ(std::memcmp(all.Data(), source.Data(), std::size_t(all.buffer.rowBytes) * 30), 0);
}

}  // namespace
}  // namespace pigmora
