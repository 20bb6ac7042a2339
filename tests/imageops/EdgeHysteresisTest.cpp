#include "imageops/EdgeHysteresis.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>
#include <functional>
#include <random>
#include <vector>

#include "AnalysisTestSupport.h"
#include "image/ParallelFor.h"

namespace pigmora {
namespace {

using test::AbortOnCall;
using test::ProgressLog;

using Edges = SingleChannelImage<unsigned char>;

Edges Filled(const Rect& r, const std::function<unsigned char(int, int)>& f) {
    Edges e(r);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            *e.ValuePointer(x, y) = f(x, y);
    return e;
}

// The plain flood fill: from every pixel at or above high, through 8-connected pixels above
// low inside the inner rect, one at a time.
Edges Reference(const Edges& in, const Rect& inner, unsigned char low, unsigned char high) {
    const Rect r = in.GetRect();
    Edges out = Filled(r, [&](int x, int y) { return *in.ValuePointer(x, y); });
    std::vector<char> kept(std::size_t(r.Area()), 0);
    const auto index = [&](int x, int y) { return std::size_t(y - r.y0) * r.Width() + (x - r.x0); };
    std::vector<IntPoint> stack;
    for (int y = inner.y0; y < inner.y1; ++y) {
        for (int x = inner.x0; x < inner.x1; ++x) {
            const unsigned char v = *in.ValuePointer(x, y);
            if (v <= low || v < high || kept[index(x, y)])
                continue;
            kept[index(x, y)] = 1;
            stack.push_back({x, y});
            while (!stack.empty()) {
                const IntPoint p = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = p.x + dx, ny = p.y + dy;
                        if (nx < inner.x0 || nx >= inner.x1 || ny < inner.y0 || ny >= inner.y1 ||
                            kept[index(nx, ny)] || *in.ValuePointer(nx, ny) <= low)
                            continue;
                        kept[index(nx, ny)] = 1;
                        stack.push_back({nx, ny});
                    }
                }
            }
        }
    }
    for (int y = inner.y0; y < inner.y1; ++y)
        for (int x = inner.x0; x < inner.x1; ++x)
            if (!kept[index(x, y)])
                *out.ValuePointer(x, y) = 0;
    return out;
}

Edges Apply(const Edges& in, const Rect& inner, unsigned char low, unsigned char high,
            int threads) {
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    Edges out = Filled(in.GetRect(), [&](int x, int y) { return *in.ValuePointer(x, y); });
    DummyAbortTester abort;
    ProgressRange progress;
    ApplyEdgeHysteresis(out, inner, low, high, abort, progress);
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
    return out;
}

// Weak pixels with probability `weak`, strong ones with `strong`, the rest at or below low.
Edges Random(const Rect& r, unsigned seed, double weak, double strong, unsigned char low,
             unsigned char high) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    return Filled(r, [&](int, int) {
        const double p = u(random);
        if (p < strong)
            return static_cast<unsigned char>(high + int(u(random) * (256 - high)));
        if (p < strong + weak)
            return static_cast<unsigned char>(low + 1 + int(u(random) * (high - low - 1)));
        return static_cast<unsigned char>(u(random) * (low + 1));
    });
}

// A one-pixel path down and up the odd columns, joined at alternate ends, crossing every band
// border many times, strong only at its start (1, 1); a diagonal staircase joined only by
// corners, strong at its bottom end; a comb whose teeth meet only at its bottom row, strong at
// that row's first pixel.
Edges Snake(const Rect& r) {
    return Filled(r, [&](int x, int y) -> unsigned char {
        const int i = x - r.x0, j = y - r.y0, w = r.Width(), h = r.Height();
        if (i == 1 && j == 1)
            return 200;
        if (i % 2 == 1)
            return i <= w - 2 && j >= 1 && j <= h - 2 ? 100 : 0;
        const bool link = (i / 2) % 2 == 1 ? j == h - 2 : j == 1;
        return link && i >= 2 && i <= w - 3 ? 100 : 0;
    });
}

Edges Staircase(const Rect& r) {
    return Filled(r, [&](int x, int y) -> unsigned char {
        const int i = x - r.x0, j = y - r.y0;
        if (i != j % r.Width())
            return 0;
        return j == r.Height() - 1 ? 220 : 90;
    });
}

Edges Comb(const Rect& r) {
    return Filled(r, [&](int x, int y) -> unsigned char {
        const int i = x - r.x0, j = y - r.y0;
        if (j == r.Height() - 1)
            return i == 0 ? 255 : 100;
        return i % 3 == 0 ? 100 : 0;
    });
}

int Differences(const Edges& a, const Edges& b) {
    int n = 0;
    const Rect r = a.GetRect();
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            n += *a.ValuePointer(x, y) != *b.ValuePointer(x, y);
    return n;
}

int Kept(const Edges& e) {
    int n = 0;
    const Rect r = e.GetRect();
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            n += *e.ValuePointer(x, y) != 0;
    return n;
}

// Large rects go in bands, small ones in one; on one thread and on many, every case must give
// the flood fill's bytes, and the pixels outside the inner rect must stay as they were.
TEST(EdgeHysteresis, GivesTheFloodFillsBytesInBandsAndInOne) {
    const int many = std::max(QThread::idealThreadCount(), 4);
    const Rect large(-7, 5, 311, 268), small(0, 0, 61, 47);
    struct Case {
        const char* name;
        Edges edges;
        unsigned char low, high;
        bool keepsSome;
    };
    std::vector<Case> cases;
    for (const Rect& r : {large, small}) {
        cases.push_back({"sparse", Random(r, 1, 0.2, 0.002, 88, 127), 88, 127, true});
        cases.push_back({"dense", Random(r, 2, 0.55, 0.001, 88, 127), 88, 127, true});
        cases.push_back({"near percolation", Random(r, 3, 0.45, 0.0005, 60, 90), 60, 90, true});
        cases.push_back({"no strong", Random(r, 4, 0.6, 0.0, 88, 127), 88, 127, false});
        // A zero high threshold makes every value above the low one strong.
        cases.push_back({"high 0", Random(r, 5, 0.3, 0.0, 0, 0), 0, 0, true});
        cases.push_back({"snake", Snake(r), 88, 127, true});
        cases.push_back({"staircase", Staircase(r), 88, 127, true});
        cases.push_back({"comb", Comb(r), 88, 127, true});
    }
    for (const Case& c : cases) {
        const Rect r = c.edges.GetRect();
        // The whole rect, as a detector's inner rect, and one away from every border.
        for (const Rect& inner :
             {r, r.Inflated(-1), Rect(r.x0 + 3, r.y0 + 5, r.x1 - 9, r.y1 - 2)}) {
            const Edges expected = Reference(c.edges, inner, c.low, c.high);
            if (c.keepsSome && inner == r) {
                ASSERT_GT(Kept(expected), 0) << c.name;
            }
            for (int threads : {1, many}) {
                EXPECT_EQ(Differences(Apply(c.edges, inner, c.low, c.high, threads), expected), 0)
                    << c.name << ", " << r.Width() << " x " << r.Height() << ", inner " << inner.x0
                    << "," << inner.y0 << " " << inner.Width() << " x " << inner.Height() << ", "
                    << threads << " threads";
            }
        }
    }
}

// The snake is kept whole only when the joins across band borders carry its strong start's
// reach back and forth through every band; cut it once and the part beyond the cut goes.
TEST(EdgeHysteresis, ACutSnakeKeepsOnlyThePartJoinedToItsStrongEnd) {
    const Rect r(0, 0, 301, 260);
    ASSERT_GE(r.Area(), kParallelArea);
    const Edges whole = Snake(r);
    const Edges kept = Apply(whole, r, 88, 127, std::max(QThread::idealThreadCount(), 4));
    EXPECT_EQ(Kept(kept), Kept(whole));
    Edges cut = Filled(r, [&](int x, int y) { return *whole.ValuePointer(x, y); });
    *cut.ValuePointer(1, 130) = 0;
    const Edges rest = Apply(cut, r, 88, 127, std::max(QThread::idealThreadCount(), 4));
    EXPECT_EQ(*rest.ValuePointer(1, 129), 100);
    EXPECT_EQ(*rest.ValuePointer(1, 131), 0);
    EXPECT_EQ(*rest.ValuePointer(299, 200), 0);
    EXPECT_EQ(Kept(rest), 129);
    EXPECT_EQ(Differences(rest, Reference(cut, r, 88, 127)), 0);
}

TEST(EdgeHysteresis, SmallRectReportsEveryRowAndTestsAbortsInBothPasses) {
    const Rect r(0, 0, 5, 4);
    const Edges e = Random(r, 7, 0.5, 0.2, 88, 127);
    Edges out = Filled(r, [&](int x, int y) { return *e.ValuePointer(x, y); });
    AbortOnCall counting;
    ProgressLog progress;
    ApplyEdgeHysteresis(out, r, 88, 127, counting, progress);
    EXPECT_EQ(progress.values, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(counting.Calls(), 8);
    for (int n = 1; n <= 8; ++n) {
        AbortOnCall abort(n);
        ProgressLog ignored;
        EXPECT_THROW(ApplyEdgeHysteresis(out, r, 88, 127, abort, ignored), RenderAbortException)
            << n;
    }
}

}  // namespace
}  // namespace pigmora
