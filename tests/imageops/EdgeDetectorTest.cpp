#include "imageops/EdgeDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "AnalysisTestSupport.h"

namespace pigmora {
namespace {

using test::AbortOnCall;
using test::ProgressLog;

template <typename T>
SingleChannelImage<T> Filled(const Rect& r, std::function<T(int, int)> f) {
    SingleChannelImage<T> image(r);
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            *image.ValuePointer(x, y) = f(x, y);
    }
    return image;
}

SingleChannelImage<float> Constant(const Rect& r, float v) {
    return Filled<float>(r, [v](int, int) { return v; });
}

// Runs Detect with the gradient given per image, or DetectFromIntensity on a flat intensity
// (every direction 0, so the vertical neighbours decide the suppression).
struct Detection {
    SingleChannelImage<unsigned char> edges;
    unsigned char low = 0, high = 0;
};

Detection RunDetect(const SingleChannelImage<float>& m, float gx, float gy, float fraction,
                    bool percentile) {
    const Rect r = m.GetRect();
    Detection d{SingleChannelImage<unsigned char>(r)};
    d.edges.Fill(99);
    EdgeDetector detector;
    AbortOnCall abort;
    ProgressLog progress;
    detector.Detect(d.edges, m, Constant(r, gx), Constant(r, gy), fraction, percentile, abort,
                    progress);
    d.low = detector.LowThreshold();
    d.high = detector.HighThreshold();
    return d;
}

Detection RunFlatIntensity(const SingleChannelImage<float>& m, float fraction, bool percentile) {
    const Rect r = m.GetRect();
    Detection d{SingleChannelImage<unsigned char>(r)};
    d.edges.Fill(99);
    const auto intensity = Filled<unsigned short>(r, [](int, int) { return 500; });
    EdgeDetector detector;
    AbortOnCall abort;
    ProgressLog progress;
    detector.DetectFromIntensity(d.edges, m, intensity, fraction, percentile, abort, progress);
    d.low = detector.LowThreshold();
    d.high = detector.HighThreshold();
    return d;
}

int CountNonZero(const SingleChannelImage<unsigned char>& e) {
    int n = 0;
    const Rect& r = e.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            n += *e.ValuePointer(x, y) != 0;
    }
    return n;
}

TEST(EdgeDetector, Thresholds) {
    const Rect r(0, 0, 10, 10);  // inner rect of 64 pixels
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float magnitude, fraction;
        bool percentile;
        int high, low;
    } cases[] = {
        // Bin 0 alone exceeds the target: i = 1, trunc(255 / 1024) = 0.
        {0.0f, 0.9f, true, 0, 0},
        // The target is never exceeded: i = 1024.
        {0.5f, 1.0f, true, 255, 178},
        // All magnitudes in bin 511: i = 512, trunc(0.5 * 255) = 127, trunc(127 * 0.7) = 88.
        {0.5f, 0.5f, true, 127, 88},
        // Out of range magnitudes take the nearest bin instead of overrunning the histogram.
        {7.0f, 0.5f, true, 255, 178},
        {-3.0f, 0.5f, true, 0, 0},
        {nan, 0.5f, true, 0, 0},
        {0.0f, 0.5f, false, 127, 88},
        {0.0f, 1.5f, false, 255, 178},
        {0.0f, -0.5f, false, 0, 0},
    };
    for (const Case& c : cases) {
        const Detection d = RunDetect(Constant(r, c.magnitude), 0, 1, c.fraction, c.percentile);
        EXPECT_EQ(d.high, c.high) << c.magnitude << " " << c.fraction;
        EXPECT_EQ(d.low, c.low) << c.magnitude << " " << c.fraction;
        // A plateau never passes strict suppression.
        EXPECT_EQ(CountNonZero(d.edges), 0);
    }
}

TEST(EdgeDetector, ZeroMagnitudesGiveNoEdgesOnEitherEntry) {
    const auto m = Constant(Rect(2, 3, 9, 8), 0.0f);
    EXPECT_EQ(CountNonZero(RunDetect(m, 1, 0, 0.9f, true).edges), 0);
    const Detection d = RunFlatIntensity(m, 0.9f, true);
    EXPECT_EQ(d.high, 0);
    EXPECT_EQ(CountNonZero(d.edges), 0);
}

TEST(EdgeDetector, SparseStrongPixelsAtNinetyPercent) {
    // 95 % of the inner 20 x 20 pixels are 0 and 20 isolated pixels are 1.
    const Rect r(0, 0, 22, 22);
    auto m =
        Filled<float>(r, [](int x, int y) { return (x % 4 == 1 && y % 5 == 1) ? 1.0f : 0.0f; });
    const Detection d = RunDetect(m, 1, 0, 0.9f, true);
    EXPECT_EQ(d.high, 0);
    EXPECT_EQ(d.low, 0);
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 22; ++x) {
            const bool peak = x % 4 == 1 && y % 5 == 1 && x < 21 && y < 21;
            EXPECT_EQ(*d.edges.ValuePointer(x, y), peak ? 255 : 0) << x << "," << y;
        }
    }
}

TEST(EdgeDetector, RidgeSurvivesOnItsRowAndPlateauOnlyFromIntensity) {
    const Rect r(0, 0, 8, 7);
    auto ridge = Filled<float>(r, [](int, int y) { return y == 3 ? 1.0f : 0.2f; });
    const Detection d = RunDetect(ridge, 0, 1, 0.5f, false);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool onRidge = y == 3 && x >= 1 && x <= 6;
            EXPECT_EQ(*d.edges.ValuePointer(x, y), onRidge ? 255 : 0) << x << "," << y;
        }
    }
    const Detection plateau = RunFlatIntensity(Constant(r, 0.6f), 0.5f, false);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inner = x >= 1 && x <= 6 && y >= 1 && y <= 5;
            EXPECT_EQ(*plateau.edges.ValuePointer(x, y), inner ? 153 : 0) << x << "," << y;
        }
    }
}

// Magnitude 0.5 at the centre of a 3 x 3 and 1.0 at one neighbour: the centre survives (127)
// unless the direction table interpolates that neighbour into F or B.
TEST(EdgeDetector, DirectionTableChoosesTheInterpolatedNeighbours) {
    struct Case {
        float gx, gy;
        int nx, ny;
        bool survives;
    } cases[] = {
        // Opposite signs or a zero, |gy| > |gx|: (0, -1) and (0, +1) at t = 0.
        {0, 1, 0, -1, false},
        {0, -1, 0, 1, false},
        {0, 1, 1, 0, true},
        {0, 1, 1, -1, true},
        // |gy| <= |gx|: (+1, 0) and (-1, 0); a zero gradient falls here.
        {1, 0, 1, 0, false},
        {-1, 0, -1, 0, false},
        {0, 0, 1, 0, false},
        {0, 0, 0, 1, true},
        // A tie with opposite signs, t = 1: the anti-diagonal.
        {-1, 1, 1, -1, false},
        {1, -1, -1, 1, false},
        {-1, 1, 1, 1, true},
        // Same signs, t = 1: the diagonal.
        {1, 1, 1, 1, false},
        {-1, -1, -1, -1, false},
        {1, 1, 1, -1, true},
        // Same signs, t = 0.5: 1.0 on either interpolated neighbour gives 0.5, not below M.
        {1, 2, 0, 1, false},
        {1, 2, 1, 1, false},
        {1, 2, -1, -1, false},
        {1, 2, 1, 0, true},
        {2, 1, 1, 0, false},
        {2, 1, 1, 1, false},
        {2, 1, -1, 0, false},
        {2, 1, 0, 1, true},
        // Opposite signs, t = 0.5.
        {-1, 2, 1, -1, false},
        {-1, 2, -1, 1, false},
        {-1, 2, 1, 1, true},
        {2, -1, 1, -1, false},
        {2, -1, -1, 1, false},
        {2, -1, 0, -1, true},
    };
    const Rect r(0, 0, 3, 3);
    for (const Case& c : cases) {
        auto m = Filled<float>(r, [&](int x, int y) {
            if (x == 1 && y == 1)
                return 0.5f;
            return (x == 1 + c.nx && y == 1 + c.ny) ? 1.0f : 0.0f;
        });
        const Detection d = RunDetect(m, c.gx, c.gy, 0.0f, false);
        EXPECT_EQ(*d.edges.ValuePointer(1, 1), c.survives ? 127 : 0)
            << c.gx << "," << c.gy << " neighbour " << c.nx << "," << c.ny;
        EXPECT_EQ(CountNonZero(d.edges), c.survives ? 1 : 0);
    }
}

TEST(EdgeDetector, IntensityGradientAndTiesGoToTheFirstRow) {
    struct Case {
        int gx, gy;  // central differences at the centre
        int nx, ny;
        bool survives;
    } cases[] = {
        // A flat intensity compares the vertical neighbours (Detect would take the horizontal).
        {0, 0, 0, -1, false}, {0, 0, 1, 0, true},  {4, 0, 1, 0, false}, {4, 0, 0, 1, true},
        {0, -4, 0, 1, false}, {4, 4, 1, 1, false}, {4, 4, 1, -1, true}, {-4, 4, 1, -1, false},
    };
    const Rect r(0, 0, 3, 3);
    for (const Case& c : cases) {
        // 1.0 beside the centre's 1.0 is a tie, which the inclusive test keeps; 1.5 is not.
        auto m = Filled<float>(r, [&](int x, int y) {
            if (x == 1 && y == 1)
                return 0.5f;
            return (x == 1 + c.nx && y == 1 + c.ny) ? 1.0f : 0.5f;
        });
        const auto intensity = Filled<unsigned short>(r, [&](int x, int y) {
            return static_cast<unsigned short>(1000 + c.gx / 2 * x + c.gy / 2 * y);
        });
        SingleChannelImage<unsigned char> edges(r);
        EdgeDetector detector;
        AbortOnCall abort;
        ProgressLog progress;
        detector.DetectFromIntensity(edges, m, intensity, 0.0f, false, abort, progress);
        EXPECT_EQ(*edges.ValuePointer(1, 1), c.survives ? 127 : 0)
            << c.gx << "," << c.gy << " neighbour " << c.nx << "," << c.ny;
    }
}

TEST(EdgeDetector, HysteresisKeepsWeakPixelsJoinedToStrongOnes) {
    // Fixed fraction 0.5: high 127, low 88. On a flat intensity, row 3 is a ridge whose values
    // survive suppression; the strong pixel at x = 4 reaches the weak pixels on either side,
    // including those left of it that the first pass cleared. Weak pixels cut off by a gap
    // or joined only through a pixel at or below the low threshold are dropped.
    const Rect r(0, 0, 12, 7);
    auto m = Filled<float>(r, [](int x, int y) {
        if (y == 3) {
            const float row[12] = {0, 0.4f, 0.4f, 0.4f, 0.8f, 0.4f, 0, 0.4f, 0.4f, 0.3f, 0, 0};
            return row[x];
        }
        if (y == 5 && x == 6)
            return 0.4f;  // weak, its only link is (5, 4)
        if (y == 4 && x == 5)
            return 0.2f;  // at or below the low threshold
        return 0.0f;
    });
    const Detection d = RunFlatIntensity(m, 0.5f, false);
    EXPECT_EQ(d.high, 127);
    EXPECT_EQ(d.low, 88);
    const int expectedRow[12] = {0, 102, 102, 102, 204, 102, 0, 0, 0, 0, 0, 0};
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(*d.edges.ValuePointer(x, 3), expectedRow[x]) << x;
    EXPECT_EQ(*d.edges.ValuePointer(6, 5), 0);
    EXPECT_EQ(CountNonZero(d.edges), 5);
}

TEST(EdgeDetector, OnlyTheCentreOfAThreeByThreeAndNothingOfSmallerImages) {
    const Detection d = RunFlatIntensity(Constant(Rect(0, 0, 3, 3), 1.0f), 0.5f, false);
    EXPECT_EQ(*d.edges.ValuePointer(1, 1), 255);
    EXPECT_EQ(CountNonZero(d.edges), 1);
    // No inner rect: the thresholds stay as they were and the edge image is cleared.
    for (const Rect& r : {Rect(0, 0, 2, 9), Rect(0, 0, 9, 1), Rect(4, 4, 4, 4)}) {
        const Detection small = RunFlatIntensity(Constant(r, 1.0f), 0.5f, false);
        EXPECT_EQ(CountNonZero(small.edges), 0);
        EXPECT_EQ(small.high, 0);
    }
}

// A weak region covering the whole inner rect, reached from one strong pixel, is far deeper
// than any call stack could follow.
TEST(EdgeDetector, FollowsAConnectedRegionAsLargeAsTheImage) {
    const Rect r(0, 0, 1200, 1000);
    auto m = Filled<float>(r, [](int x, int y) { return (x == 1198 && y == 998) ? 0.8f : 0.4f; });
    const Detection d = RunFlatIntensity(m, 0.5f, false);
    // Only the pixel above the strong one loses the suppression test; the strong pixel's
    // other neighbours lie outside the inner rect.
    EXPECT_EQ(*d.edges.ValuePointer(1198, 998), 204);
    EXPECT_EQ(*d.edges.ValuePointer(1198, 997), 0);
    EXPECT_EQ(*d.edges.ValuePointer(1, 1), 102);
    EXPECT_EQ(*d.edges.ValuePointer(600, 500), 102);
    EXPECT_EQ(CountNonZero(d.edges), 1198 * 998 - 1);

    // A one-pixel serpentine path whose strong end is its last pixel.
    const Rect s(0, 0, 401, 401);
    auto snake = Filled<float>(s, [](int x, int y) {
        if (x == 0 || y == 0 || x == 400 || y == 400)
            return 0.0f;
        if (y % 2 == 1)
            return (x == 1 && y == 399) ? 0.8f : 0.4f;
        const bool link = (y % 4 == 2) ? x == 399 : x == 1;
        return link ? 0.4f : 0.0f;
    });
    const Detection path = RunFlatIntensity(snake, 0.5f, false);
    int kept = 0;
    for (int y = 1; y < 400; ++y) {
        for (int x = 1; x < 400; ++x)
            kept += *path.edges.ValuePointer(x, y) != 0;
    }
    EXPECT_EQ(kept, 200 * 399 + 199);  // the odd rows and their links
    EXPECT_EQ(*path.edges.ValuePointer(399, 1), 102);
}

TEST(EdgeDetector, SecondDetectionOnALargerImageReplacesTheMasks) {
    EdgeDetector detector;
    AbortOnCall abort;
    ProgressLog progress;
    const Rect small(0, 0, 4, 4), large(-5, -5, 30, 20);
    SingleChannelImage<unsigned char> e1(small), e2(large);
    const auto flat1 = Filled<unsigned short>(small, [](int, int) { return 1; });
    const auto flat2 = Filled<unsigned short>(large, [](int, int) { return 1; });
    detector.DetectFromIntensity(e1, Constant(small, 1.0f), flat1, 0.5f, false, abort, progress);
    EXPECT_EQ(CountNonZero(e1), 4);
    detector.DetectFromIntensity(e2, Constant(large, 1.0f), flat2, 0.5f, false, abort, progress);
    EXPECT_EQ(CountNonZero(e2), 33 * 23);
    EXPECT_EQ(*e2.ValuePointer(24, 14), 255);
}

TEST(EdgeDetector, ProgressAndAbortPoints) {
    const Rect r(0, 0, 6, 5);  // inner rect 4 x 3
    const auto m = Constant(r, 0.5f);
    SingleChannelImage<unsigned char> edges(r);
    EdgeDetector detector;
    AbortOnCall counting;
    ProgressLog progress;
    detector.Detect(edges, m, Constant(r, 0), Constant(r, 1), 0.5f, true, counting, progress);
    const std::vector<double> expected = {0.5 / 3, 1.0 / 3, 0.5, 0.5 + 0.5 / 3, 0.5 + 1.0 / 3, 1.0};
    ASSERT_EQ(progress.values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(progress.values[i], expected[i]) << i;
    // One set-up check, one per suppression row, one before and two passes of hysteresis.
    EXPECT_EQ(counting.Calls(), 1 + 3 + 1 + 3 + 3);

    for (int n = 1; n <= counting.Calls(); ++n) {
        AbortOnCall abort(n);
        ProgressLog ignored;
        EXPECT_THROW(
            detector.Detect(edges, m, Constant(r, 0), Constant(r, 1), 0.5f, true, abort, ignored),
            RenderAbortException)
            << n;
    }
}

}  // namespace
}  // namespace pigmora
