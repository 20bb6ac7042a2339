/*
 * Runs AdaptiveThreshold and AdaptiveThresholdInContext on small synthetic 16-bit sources and
 * checks the result against worked values or against another run. A pixel's d is its source minus
 * its blurred surroundings plus 1, with both tones scaled to 0..1; below the threshold the pixel
 * takes the ink value, above it full scale minus ink. Each call gets an abort tester and a
 * progress sink, and the helpers here decide when to abort or record what arrives. Source and
 * destination share one coordinate system, so the source's rectangle has to cover the
 * destination's.
 */
#include "imageops/AdaptiveThreshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/ImageImpl.h"
#include "image/RenderException.h"

namespace pigmora {
namespace {

// ThrowIfAborted throws from its throwAt-th call on, IsAborted answers true from its askAt-th
// call on; 0 means never.
class Abort : public AbortTester {
public:
    explicit Abort(int throwAt = 0, int askAt = 0) : throwAt_(throwAt), askAt_(askAt) {}
    bool IsAborted() override { return askAt_ > 0 && ++asks_ >= askAt_; }
    void ThrowIfAborted() override {
        // The counter moves only when throwAt_ is set. Once the count is reached, later calls
        // throw as well.
        if (throwAt_ > 0 && ++calls_ >= throwAt_)
            throw RenderAbortException();
    }

private:
    int throwAt_;
    int askAt_;
    int asks_ = 0;
    int calls_ = 0;
};

class Log : public ProgressUpdateSink {
public:
    void Update(double f) override { values.push_back(f); }
    std::vector<double> values;
};

// The default lineX of -1000 lies left of the rectangles used here, so without it the image is one
// constant tone; otherwise column lineX gets lineValue.
SingleChannelImage<unsigned short> Source(const Rect& r, int value, int lineX = -1000,
                                          int lineValue = 0) {
    SingleChannelImage<unsigned short> s(r);
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            *s.ValuePointer(x, y) = x == lineX ? lineValue : value;
    }
    return s;
}

// Row by row as int, so 8-bit values compare and print as numbers rather than characters.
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
class AdaptiveThresholdTyped : public ::testing::Test {};
using Types = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(AdaptiveThresholdTyped, Types);

TYPED_TEST(AdaptiveThresholdTyped, ConstantImageIsAllPaperOrAllInk) {
    using T = TypeParam;
    const int top = sizeof(T) == 1 ? 255 : 32768;
    struct Case {
        double threshold;
        int ink;
        int expected;
    };
    // A constant stays constant under the blur, so d is 1 (up to the 8-bit rounding).
    const Case cases[] = {{0.9, 0, top},   {1.1, 0, top - top},   {0.9, top, 0},
                          {1.1, top, top}, {0.9, 100, top - 100}, {1.1, 100, 100}};
    // With d = 1, a threshold of 0.9 makes paper and 1.1 makes ink. Ink 100 in 8 bits thus gives
    // 255 - 100 = 155 for 0.9 and 100 for 1.1.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threshold << " ink " << c.ink);
        // The origin is off zero and partly negative, so code that took coordinates for array
        // offsets would show up.
        const Rect r(-3, 2, 9, 10);
        const auto source = Source(r, 20000);
        SingleChannelImage<T> dest(r);
        Abort abort;
        Log log;
        AdaptiveThreshold(dest, source, 2.0, c.threshold, T(c.ink), abort, log);
        for (int v : Values(dest))
            ASSERT_EQ(v, c.expected);
        // An assertion, because back() on an empty vector is undefined. After it, progress must
        // never step back and must end at exactly 1.
        ASSERT_FALSE(log.values.empty());
        EXPECT_DOUBLE_EQ(log.values.back(), 1.0);
        for (size_t i = 1; i < log.values.size(); ++i)
            EXPECT_LE(log.values[i - 1], log.values[i]);
    }
}

TYPED_TEST(AdaptiveThresholdTyped, DarkLineBecomesInkOnPaper) {
    using T = TypeParam;
    const int top = sizeof(T) == 1 ? 255 : 32768;
    const Rect r(0, 0, 16, 12);
    // At x = 7 the source is far darker than its blurred surroundings, so d drops below 0.95.
    // Beside the line the blur is darker than the source, which puts d above 1 and keeps those
    // pixels paper.
    const auto source = Source(r, 30000, 7, 5000);
    SingleChannelImage<T> dest(r);
    Abort abort;
    Log log;
    AdaptiveThreshold(dest, source, 2.0, 0.95, T(0), abort, log);
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            EXPECT_EQ(*dest.ValuePointer(x, y), x == 7 ? 0 : top) << x << "," << y;
    }
}

// Without a blur the 8-bit destination holds the source rounded to 8 bits: 16384 becomes 128,
// so d = 0.5 + 1 - 128/255 = 0.99804.
TEST(AdaptiveThreshold, EightBitFormRoundsTheSource) {
    const Rect r(0, 0, 5, 5);
    const auto source = Source(r, 16384);
    // The two thresholds enclose 0.99804: 0.999 gives ink, 0.998 gives paper. If the source were
    // not rounded, d would be exactly 1 and both would give paper.
    for (double threshold : {0.999, 0.998}) {
        SingleChannelImage<unsigned char> dest(r);
        Abort abort;
        Log log;
        AdaptiveThreshold(dest, source, 0.0, threshold, 0, abort, log);
        for (int v : Values(dest))
            EXPECT_EQ(v, threshold == 0.999 ? 0 : 255);
    }
}

TEST(AdaptiveThreshold, InkAboveTheMaximumIsClamped) {
    const Rect r(0, 0, 5, 5);
    const auto source = Source(r, 1000);
    // Paper is derived from the clamped ink: 32768 - 32768 = 0. With 40000 left as it is, the
    // difference would be -7232, which wraps to 58304 in an unsigned short.
    for (double threshold : {0.9, 1.1}) {
        SingleChannelImage<unsigned short> dest(r);
        Abort abort;
        Log log;
        AdaptiveThreshold(dest, source, 1.0, threshold, 40000, abort, log);
        for (int v : Values(dest))
            EXPECT_EQ(v, threshold > 1 ? 32768 : 0);
    }
}

TEST(AdaptiveThreshold, SourceNotCoveringTheDestinationIsAnError) {
    const auto source = Source(Rect(0, 0, 8, 8), 1000);
    SingleChannelImage<unsigned short> dest(Rect(4, 4, 10, 10));
    // The source ends at 8 but the destination reaches 10. The fill of 7 has to survive, which
    // shows that the coverage check comes before the first write.
    dest.Fill(7);
    Abort abort;
    Log log;
    EXPECT_THROW(AdaptiveThreshold(dest, source, 1.0, 0.9, 0, abort, log), RenderException);
    for (int v : Values(dest))
        EXPECT_EQ(v, 7);
}

// On a 6x6 image the copy, the blur's rows and columns, the threshold and the smoothing
// test for an abort six times each; the direct blur asks once per column and returns 1.
TEST(AdaptiveThreshold, AbortsArriveAsTheAbortException) {
    const Rect r(0, 0, 6, 6);
    const auto source = Source(r, 1000, 2, 0);
    struct Case {
        double sigma;
        int throwAt;
        int askAt;
    };
    // Taking the stages in the order above, six calls each, call 1 falls in the copy, 9 in the
    // blur's rows (7 to 12), 20 in the threshold (19 to 24) and 26 in the smoothing (25 to 30).
    // The 0.3 case reaches the direct blur, whose return value of 1 must still become an
    // exception.
    for (const Case& c :
         {Case{1.0, 1, 0}, Case{0.3, 0, 2}, Case{1.0, 9, 0}, Case{1.0, 20, 0}, Case{1.0, 26, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.sigma << " at " << c.throwAt << "/" << c.askAt);
        SingleChannelImage<unsigned char> dest(r);
        Abort abort(c.throwAt, c.askAt);
        Log log;
        EXPECT_THROW(AdaptiveThreshold(dest, source, c.sigma, 0.9, 0, abort, log),
                     RenderAbortException);
    }
    // The same input without an abort has to finish; an exception here would fail the test.
    SingleChannelImage<unsigned char> dest(r);
    Abort never;
    Log log;
    AdaptiveThreshold(dest, source, 1.0, 0.9, 0, never, log);
}

// A tone with structure at every scale: waves and thin dark lines.
SingleChannelImage<unsigned short> Waves(const Rect& r) {
    SingleChannelImage<unsigned short> s(r);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            // The wave stays within 4000 to 28000, so the cast loses only the fraction and the
            // lines at 2000 are darker than any wave tone. Along a row the lines are 13 pixels
            // apart, and they shift two pixels left with each row.
            const double v = 16000 + 12000 * std::sin(x / 7.0) * std::cos(y / 5.0);
            *s.ValuePointer(x, y) = (x + 2 * y) % 13 == 0 ? 2000 : (unsigned short)(v);
        }
    return s;
}

// Pieces of an image thresholded each with the tone of its surroundings (4 sigma around it)
// ink the pixels the whole does; without their surroundings the pieces' borders see an
// extended edge, and lines near the joints move.
TEST(AdaptiveThreshold, InContextPiecesAgreeWithTheWholeAlongTheirJoints) {
    const Rect whole(0, 0, 96, 64);
    const double sigma = 4.0;
    const auto tone = Waves(whole);
    Abort abort;
    Log log;
    // Each entry point has its own whole-image reference, so a difference between the two
    // functions is not counted as a joint error.
    SingleChannelImage<unsigned char> reference(whole), referenceInContext(whole);
    AdaptiveThreshold(reference, tone, sigma, 0.9, 0, abort, log);
    AdaptiveThresholdInContext(referenceInContext, tone, sigma, 0.9, 0, abort, log);
    int flipsInContext = 0, flipsAlone = 0;
    for (const Rect& cell : whole.SplitIntoCells(4)) {
        // 16 is 4 sigma. The intersection keeps the piece inside the tone, which is all that
        // CopyFrom can draw on here.
        SingleChannelImage<unsigned short> around(cell.Inflated(16).Intersected(whole));
        around.CopyFrom(tone);
        SingleChannelImage<unsigned short> own(cell);
        own.CopyFrom(tone);
        SingleChannelImage<unsigned char> inContext(cell), alone(cell);
        AdaptiveThresholdInContext(inContext, around, sigma, 0.9, 0, abort, log);
        AdaptiveThreshold(alone, own, sigma, 0.9, 0, abort, log);
        for (int y = cell.y0; y < cell.y1; ++y)
            for (int x = cell.x0; x < cell.x1; ++x) {
                const int r = *reference.ValuePointer(x, y);
                const int c = *referenceInContext.ValuePointer(x, y);
                // Operands are promoted to int, so the difference can be negative. More than 127
                // means a change of over half the scale, a flip between ink and paper rather than
                // a slightly different smoothed edge.
                flipsInContext += std::abs(*inContext.ValuePointer(x, y) - c) > 127;
                flipsAlone += std::abs(*alone.ValuePointer(x, y) - r) > 127;
            }
    }
    EXPECT_EQ(flipsInContext, 0);
    // Shows that the tone is sensitive to missing surroundings; without this, zero flips above
    // could just mean an image too plain to reveal any.
    EXPECT_GT(flipsAlone, 20);
    SingleChannelImage<unsigned short> small(Rect(10, 10, 20, 20));
    EXPECT_THROW(AdaptiveThresholdInContext(reference, small, sigma, 0.9, 0, abort, log),
                 RenderException)
        << "a tone that does not cover the destination";
}

}  // namespace
}  // namespace pigmora
