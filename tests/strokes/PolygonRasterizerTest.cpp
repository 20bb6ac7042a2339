/*
 * Checks the polygon filler by recording the pixels and texture points it hands to an operation
 * and comparing them with an independent reference. The reference applies the coverage rule edge
 * by edge in integer arithmetic, so both have to agree on the pixels along a boundary. Backward
 * fills take clockwise triangles, forward fills take the reverse order, and a strip switches
 * between the two. Texture points arrive as 16.16 fixed point, while vertices carry whole texels.
 */
#include "strokes/PolygonRasterizer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace pigmora {
namespace {

struct Call {
    IntPoint tex;
    IntPoint pixel;
};

class RecordingOperation final : public IRasterizerOperation {
public:
    void Apply(IntPoint texturePoint, IntPoint pixel) override {
        calls.push_back({texturePoint, pixel});
    }
    std::vector<Call> calls;
};

int CeilDiv(long long a, long long b)  // b > 0
{
    // C++ division truncates towards zero, which is already the ceiling for a negative quotient:
    // -7 / 3 gives -2. Only an inexact positive one needs the step up, so 7 / 3 gives 3.
    long long q = a / b;
    if (q * b != a && a > 0)
        ++q;
    return static_cast<int>(q);
}

// Plain coverage rule: on each row y in [top, bottom) of a convex polygon, the pixels
// ceil(xL) <= x < ceil(xR), with the boundaries taken from the edges spanning that row.
std::set<std::pair<int, int>> ReferenceCoverage(const std::vector<IntPoint>& p, const Rect& clip) {
    std::set<std::pair<int, int>> out;
    int top = 1 << 30, bottom = -(1 << 30);
    for (auto q : p) {
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
    }
    for (int y = top; y < bottom; ++y) {
        std::vector<int> xs;
        for (size_t i = 0; i < p.size(); ++i) {
            IntPoint a = p[i], b = p[(i + 1) % p.size()];
            if (a.y > b.y)
                std::swap(a, b);
            // Horizontal edges are skipped, and an edge owns its top row but not its bottom row. A
            // vertex where two edges meet on one side is thus counted once, and a convex polygon
            // yields two crossings per row.
            if (a.y == b.y || y < a.y || y >= b.y)
                continue;
            // For the triangle (0, 0), (10, 3), (2, 9), row 1 has its left boundary at ceil(2 / 9)
            // = 1 and its right one at ceil(10 / 3) = 4, so pixels 1, 2 and 3 are covered.
            xs.push_back(a.x + CeilDiv(static_cast<long long>(y - a.y) * (b.x - a.x), b.y - a.y));
        }
        if (xs.size() < 2)
            continue;
        const int xl = *std::min_element(xs.begin(), xs.end());
        const int xr = *std::max_element(xs.begin(), xs.end());
        for (int x = xl; x < xr; ++x)
            if (x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1)
                out.insert({x, y});
    }
    return out;
}

// A set hides repeated pixels, which is why several tests also compare the number of calls with
// the size of the set.
std::set<std::pair<int, int>> Pixels(const std::vector<Call>& calls) {
    std::set<std::pair<int, int>> out;
    for (const auto& c : calls)
        out.insert({c.pixel.x, c.pixel.y});
    return out;
}

// Large enough that none of the polygons drawn with it is clipped.
const Rect kWide(-100, -100, 100, 100);

// Triangles running clockwise on screen (y down).
const std::vector<std::vector<IntPoint>> kClockwise = {
    {{0, 0}, {10, 3}, {2, 9}},    {{0, 0}, {10, 0}, {5, 10}},  // horizontal top
    {{5, 0}, {10, 8}, {0, 8}},    {{10, 0}, {20, 3}, {3, 3}},  // horizontal bottom
    {{-3, -4}, {7, 11}, {-9, 6}}, {{0, 0}, {1, 17}, {-1, 5}},  // steep, thin
    {{4, 2}, {5, 3}, {3, 4}},
};

TEST(PolygonRasterizer, MatchesCoverageRuleInBothVertexOrdersAndWrongOrderDrawsNothing) {
    for (const auto& tri : kClockwise) {
        const std::vector<IntPoint> tex(3, IntPoint{0, 0});
        const auto expected = ReferenceCoverage(tri, kWide);
        PolygonRasterizer r(kWide);
        RecordingOperation back;
        r.FillBackward(back, {3, tri.data()}, tex.data());
        EXPECT_EQ(Pixels(back.calls), expected);
        EXPECT_EQ(back.calls.size(), expected.size());

        const std::vector<IntPoint> rev(tri.rbegin(), tri.rend());
        RecordingOperation fwd;
        r.FillForward(fwd, {3, rev.data()}, tex.data());
        EXPECT_EQ(Pixels(fwd.calls), expected);

        // Each routine gets the order meant for the other one. The left and right edges then
        // change places, and nothing may be drawn.
        RecordingOperation wrong1, wrong2;
        r.FillForward(wrong1, {3, tri.data()}, tex.data());
        r.FillBackward(wrong2, {3, rev.data()}, tex.data());
        EXPECT_TRUE(wrong1.calls.empty());
        EXPECT_TRUE(wrong2.calls.empty());
    }
}

TEST(PolygonRasterizer, CallsComeRowByRowLeftToRight) {
    PolygonRasterizer r(kWide);
    RecordingOperation op;
    const std::vector<IntPoint> tri = kClockwise[4], tex(3, IntPoint{0, 0});
    r.FillBackward(op, {3, tri.data()}, tex.data());
    for (size_t i = 1; i < op.calls.size(); ++i) {
        const auto a = op.calls[i - 1].pixel, b = op.calls[i].pixel;
        // Within a row x has to grow by exactly 1, so both gaps and repeats fail.
        EXPECT_TRUE(b.y > a.y || (b.y == a.y && b.x == a.x + 1));
    }
}

TEST(PolygonRasterizer, DegeneratePolygonsDrawNothing) {
    PolygonRasterizer r(kWide);
    RecordingOperation op;
    // Two vertices enclose no area, and three on row 3 have equal top and bottom, so the half-open
    // row range is empty.
    const std::vector<IntPoint> two = {{0, 0}, {5, 5}}, row = {{0, 3}, {5, 3}, {9, 3}};
    const std::vector<IntPoint> tex(3, IntPoint{0, 0});
    r.FillBackward(op, {2, two.data()}, tex.data());
    r.FillBackward(op, {3, row.data()}, tex.data());
    r.FillForward(op, {3, row.data()}, tex.data());
    EXPECT_TRUE(op.calls.empty());
}

TEST(PolygonRasterizer, EdgeColumnsFollowCeilingOfSlope) {
    struct Case {
        int dx, dy;
        std::vector<int> columns;
    };
    // The expected column in row k is 10 + ceil(k * dx / dy). For dx = -7 and dy = 3 that is 10,
    // 10 - 2 = 8 and 10 - 4 = 6; for dx = 7 it is 10, 13 and 15.
    for (const Case& c :
         {Case{-7, 3, {10, 8, 6}}, Case{7, 3, {10, 13, 15}}, Case{0, 3, {10, 10, 10}},
          Case{-1, 4, {10, 10, 10, 10}}, Case{5, 5, {10, 11, 12, 13, 14}}}) {
        // The edge under test is the left one: from the top vertex back to the last vertex.
        const std::vector<IntPoint> tri = {{10, 0}, {40, 0}, {10 + c.dx, c.dy}};
        const std::vector<IntPoint> tex(3, IntPoint{0, 0});
        PolygonRasterizer r(kWide);
        RecordingOperation op;
        r.FillBackward(op, {3, tri.data()}, tex.data());
        // Calls run from left to right, so the first one seen in a row marks the left edge. A row
        // without calls would read as 0 below, which none of the expected columns is.
        std::map<int, int> first;
        for (const auto& call : op.calls)
            if (!first.count(call.pixel.y))
                first[call.pixel.y] = call.pixel.x;
        for (int k = 0; k < c.dy; ++k)
            EXPECT_EQ(first[k], c.columns[k]) << "dx " << c.dx << " row " << k;
    }
}

TEST(PolygonRasterizer, HorizontalTopTieStartsEdgesAtTheirOwnVertices) {
    // Texture x tells which vertex an edge starts from: the first pixel of the top row has the
    // left vertex's texture point in both vertex orders.
    const std::vector<IntPoint> tri = {{0, 0}, {10, 0}, {5, 10}};
    const std::vector<IntPoint> tex = {{100, 7}, {200, 7}, {150, 7}};
    PolygonRasterizer r(kWide);
    RecordingOperation back, fwd;
    r.FillBackward(back, {3, tri.data()}, tex.data());
    ASSERT_FALSE(back.calls.empty());
    EXPECT_EQ(back.calls[0].pixel, (IntPoint{0, 0}));
    EXPECT_EQ(back.calls[0].tex, (IntPoint{100 * 65536, 7 * 65536}));
    // Texture x grows by 100 texels over 10 pixels, so the last pixel of the top row is at texel
    // 190, not 200.
    EXPECT_EQ(back.calls[9].tex.x, 100 * 65536 + 9 * (100 * 65536 / 10));

    const std::vector<IntPoint> rev(tri.rbegin(), tri.rend());
    // The texture points are reversed together with the vertices, so each vertex keeps its own and
    // both routines have to give identical calls.
    const std::vector<IntPoint> revTex(tex.rbegin(), tex.rend());
    r.FillForward(fwd, {3, rev.data()}, revTex.data());
    ASSERT_EQ(fwd.calls.size(), back.calls.size());
    for (size_t i = 0; i < fwd.calls.size(); ++i) {
        EXPECT_EQ(fwd.calls[i].pixel, back.calls[i].pixel);
        EXPECT_EQ(fwd.calls[i].tex, back.calls[i].tex);
    }
}

TEST(PolygonRasterizer, SpanTextureStepsAndLastPixelIsOneStepShort) {
    // Texture x runs 0 -> 8 texels over an 8-pixel wide top row: du/dx = 65536 exactly.
    const std::vector<IntPoint> tri = {{0, 0}, {8, 0}, {0, 4}};
    const std::vector<IntPoint> tex = {{0, 0}, {8, 0}, {0, 0}};
    PolygonRasterizer r(kWide);
    RecordingOperation op;
    r.FillBackward(op, {3, tri.data()}, tex.data());
    ASSERT_GE(op.calls.size(), 8u);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(op.calls[x].pixel, (IntPoint{x, 0}));
        EXPECT_EQ(op.calls[x].tex.x, x * 65536);
    }
    EXPECT_EQ(op.calls[1].pixel.y, 0);
    EXPECT_NE(op.calls[8].pixel.y, 0);  // xB excluded: 7 * 65536 is the last point, not 8 * 65536
}

TEST(PolygonRasterizer, ClipKeepsInsidePixelsWithUnclippedTexturePoints) {
    const std::vector<IntPoint> tri = {{-3, -4}, {17, 11}, {-9, 16}};
    const std::vector<IntPoint> tex = {{3, 100}, {250, 9}, {40, 300}};
    PolygonRasterizer whole(kWide);
    RecordingOperation all;
    whole.FillBackward(all, {3, tri.data()}, tex.data());
    std::map<std::pair<int, int>, IntPoint> unclipped;
    // Serves as the reference for the clipped fills: cutting off rows above or columns to the left
    // must not shift the texture point of a pixel that remains.
    for (const auto& c : all.calls)
        unclipped[{c.pixel.x, c.pixel.y}] = c.tex;

    // The clips cut different sides; some are a single pixel or a single row, and the one at (30,
    // 30) misses the triangle, so both sets must be empty.
    for (const Rect clip :
         {Rect(0, 0, 8, 8), Rect(-20, 3, 5, 30), Rect(2, -10, 30, 6), Rect(5, 5, 6, 6),
          Rect(30, 30, 40, 40), Rect(-8, 12, -7, 13), Rect(-20, 15, 20, 16), Rect(-6, 10, 3, 14)}) {
        PolygonRasterizer r(clip);
        RecordingOperation op;
        r.FillBackward(op, {3, tri.data()}, tex.data());
        EXPECT_EQ(Pixels(op.calls), ReferenceCoverage(tri, clip));
        EXPECT_EQ(op.calls.size(), Pixels(op.calls).size());
        for (const auto& c : op.calls)
            EXPECT_EQ(c.tex, (unclipped[{c.pixel.x, c.pixel.y}]));
    }
}

// Clips below a polygon's top are reached in runs of rows; every run must leave both edges
// exactly where single steps would.
TEST(PolygonRasterizer, StepRowsEqualsSingleSteps) {
    const IntPoint ends[][2] = {{{0, 0}, {7, 40}},      {{0, 0}, {-7, 40}},   {{3, 2}, {3, 90}},
                                {{0, 0}, {300, 7}},     {{0, 0}, {-300, 7}},  {{-5, -9}, {41, 38}},
                                {{10, 0}, {-29, 1000}}, {{0, 0}, {1, 32767}}, {{2, 1}, {-1, 3}}};
    const IntPoint textures[][2] = {{{0, 0}, {255, 31}}, {{300, 2}, {0, 17}}, {{9, 9}, {9, 9}}};
    for (const auto& e : ends)
        for (const auto& t : textures) {
            const IntPoint v[2] = {e[0], e[1]}, tex[2] = {t[0], t[1]};
            EdgeWalker start;
            start.SetUp(v, tex, 0, 1);
            // k takes the values 0, 1, 2, 3, 5, 7, 10, 14 and so on: dense at first, then growing
            // by about a third, which keeps the edge of 32767 rows affordable. It stays below
            // rowsLeft, so no walk passes the end of the edge.
            for (int k = 0; k < start.rowsLeft; k += 1 + k / 3) {
                EdgeWalker stepped = start, jumped = start;
                for (int i = 0; i < k; ++i)
                    stepped.Step();
                jumped.StepRows(k);
                const auto state = [](const EdgeWalker& w) {
                    // The error term is compared too, because a wrong remainder can leave x
                    // correct now and move it some rows later.
                    return std::vector<int>{w.rowsLeft, w.x, w.error, w.u, w.v};
                };
                ASSERT_EQ(state(jumped), state(stepped))
                    << e[0].x << "," << e[0].y << " to " << e[1].x << "," << e[1].y << ", " << k;
            }
        }
}

TEST(PolygonRasterizer, StripCoversEachPixelOnceWithEvenTrianglesClockwise) {
    // A zigzag band: even triangles (i, i+1, i+2) run clockwise on screen.
    PolygonRasterizer r(kWide);
    r.stripVertices = {{0, 0}, {-1, 9}, {-7, 2}, {-9, 12}, {-15, -1}, {-20, 13}, {-26, 3}};
    r.stripTexture.assign(r.stripVertices.size(), IntPoint{1, 1});
    RecordingOperation op;
    // Neighbouring triangles in the band have opposite orientation, so the strip has to change
    // routine at each one. Pixels on a shared edge belong to one of the two triangles under the
    // half-open rule.
    r.FillStrip(op);
    EXPECT_EQ(op.calls.size(), Pixels(op.calls).size()) << "a pixel was passed twice";
    std::set<std::pair<int, int>> expected;
    size_t total = 0;
    for (size_t i = 0; i + 2 < r.stripVertices.size(); ++i) {
        const std::vector<IntPoint> tri(r.stripVertices.begin() + i,
                                        r.stripVertices.begin() + i + 3);
        const auto cov = ReferenceCoverage(tri, kWide);
        total += cov.size();
        expected.insert(cov.begin(), cov.end());
    }
    // Equal counts prove that the reference triangles do not overlap, without which drawing each
    // pixel once could not be expected.
    EXPECT_EQ(total, expected.size());
    EXPECT_EQ(Pixels(op.calls), expected);
    EXPECT_GT(op.calls.size(), 100u);

    // Reversing the band's orientation hands every triangle to the wrong routine.
    PolygonRasterizer mirrored(kWide);
    // Negating x turns clockwise into counter-clockwise while the band keeps its shape and stays
    // inside the clip.
    for (auto p : r.stripVertices)
        mirrored.stripVertices.push_back({-p.x, p.y});
    mirrored.stripTexture = r.stripTexture;
    RecordingOperation none;
    mirrored.FillStrip(none);
    EXPECT_TRUE(none.calls.empty());

    PolygonRasterizer shortStrip(kWide);
    // Two vertices do not make a triangle, so the strip has to stay empty.
    shortStrip.stripVertices = {{0, 0}, {5, 5}};
    shortStrip.stripTexture = {{0, 0}, {0, 0}};
    shortStrip.FillStrip(none);
    EXPECT_TRUE(none.calls.empty());
}

}  // namespace
}  // namespace pigmora
