/*
 * Steps two polygon edges down row by row in integer arithmetic and turns the gap between them
 * into clipped pixel runs for a brush operation. The scan converter in the header drives it: SetUp
 * starts a walker on an edge, Step or StepRows moves it down, and SetUpSpan converts the pair into
 * a run. Strips are fed through the same fill one triangle at a time, with the direction
 * alternating.
 */
#include "strokes/PolygonRasterizer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace pigmora {

// Needs dy > 0, since four divisions use it; the scan converter skips level edges before calling.
// Position and texture restart from the vertex itself, so truncation in du and dv cannot build up
// from one edge to the next.
void EdgeWalker::SetUp(const IntPoint* vertices, const IntPoint* texture, int s, int e) {
    endIndex = e;
    dy = vertices[e].y - vertices[s].y;
    rowsLeft = dy;
    u = texture[s].x * 65536;
    v = texture[s].y * 65536;
    // The 16.16 difference is widened before dividing so that the quotient truncates exactly.
    const std::int64_t dU = static_cast<std::int64_t>(texture[e].x) * 65536 - std::int64_t{u};
    const std::int64_t dV = static_cast<std::int64_t>(texture[e].y) * 65536 - std::int64_t{v};
    du = static_cast<int>(dU / dy);
    dv = static_cast<int>(dV / dy);
    x = vertices[s].x;
    const int dx = vertices[e].x - vertices[s].x;
    const int adx = std::abs(dx);
    // The starting error makes the columns round up in both directions. With dx = 5, dy = 3 the
    // error starts at 0 and the rows give x = 0, 2, 4. With dx = -5 it starts at -2 and they give
    // 0, -1, -3, matching ceil(-5 / 3) and ceil(-10 / 3).
    if (dx >= 0) {
        xStep = dx / dy;
        xSign = 1;
        error = 0;
    } else {
        xStep = -(adx / dy);
        xSign = -1;
        error = 1 - dy;
    }
    errorIncrement = adx % dy;
}

void EdgeWalker::Step() {
    --rowsLeft;
    x += xStep;
    error += errorIncrement;
    // One carry is enough, because errorIncrement is below dy and the error was at most 0 before
    // the addition.
    if (error > 0) {
        x += xSign;
        error -= dy;
    }
    u += du;
    v += dv;
}

void EdgeWalker::StepRows(int k) {
    if (k <= 0)
        return;
    rowsLeft -= k;
    // Each Step adds errorIncrement (below dy) and takes dy off whenever the error passes 0,
    // keeping it in (-dy, 0]: after k steps that is ceil(total / dy) carries.
    const std::int64_t total = std::int64_t(error) + std::int64_t(k) * errorIncrement;
    // For dx = 5, dy = 3 and k = 2 from the start of the edge, total is 4 and carries (4 + 2) / 3
    // = 2, so the error becomes -2 and x moves by 2 * 1 + 2 = 4, as two single steps would.
    const std::int64_t carries = total > 0 ? (total + dy - 1) / dy : 0;
    error = int(total - carries * dy);
    x = int(std::int64_t(x) + std::int64_t(k) * xStep + carries * xSign);
    // The texture steps wrap as repeated additions of the 16.16 values would.
    u = int(std::uint32_t(u) + std::uint32_t(k) * std::uint32_t(du));
    v = int(std::uint32_t(v) + std::uint32_t(k) * std::uint32_t(dv));
}

namespace {

// The texture step across a span, (right - left) / width truncated. A difference that fits 32
// bits (nearly every one) is divided in 32 bits, which gives the same quotient and costs a
// fraction of a 64-bit division on the spans of every quad.
int SpanStep(std::int64_t difference, std::int64_t width) {
    // The width is at least 1 here, so dividing INT32_MIN cannot overflow.
    if (difference >= INT32_MIN && difference <= INT32_MAX)
        return static_cast<std::int32_t>(difference) / static_cast<std::int32_t>(width);
    return static_cast<int>(difference / width);
}

}  // namespace

bool SetUpSpan(const EdgeWalker& left, const EdgeWalker& right, const Rect& clip, SpanSetup& span) {
    const int xA = left.x;
    const int xB = right.x;
    // The run is half-open: xA is painted, xB is not. Walkers in swapped order give a negative
    // width and are rejected here, which is why a polygon filled with the wrong direction draws
    // nothing.
    if (xB <= clip.x0 || xA >= clip.x1 || xB - xA <= 0)
        return false;
    // The step comes from the unclipped width, so a pixel gets the same texture point whichever
    // clip it is drawn through.
    const std::int64_t width = xB - xA;
    span.du = SpanStep(static_cast<std::int64_t>(right.u) - left.u, width);
    span.dv = SpanStep(static_cast<std::int64_t>(right.v) - left.v, width);
    span.xStart = xA;
    span.u = left.u;
    span.v = left.v;
    if (xA < clip.x0) {
        // The texture point moves along with the start column. For a span from 10 to 20 and a clip
        // starting at 13, skip is 3 and u advances by 3 * du. The product is formed in 64 bits.
        const std::int64_t skip = clip.x0 - xA;
        span.xStart = clip.x0;
        span.u = static_cast<int>(span.u + span.du * skip);
        span.v = static_cast<int>(span.v + span.dv * skip);
    }
    span.xEnd = xB < clip.x1 ? xB : clip.x1;
    return true;
}

// Errs toward keeping a triangle. Corners at x 0..9 grow to -1..10, so a clip starting at 10 still
// scans it and one starting at 11 skips it. The 64-bit bounds keep the extra pixel from
// overflowing.
bool StripTriangleMissesClip(const IntPoint* v, const Rect& clip) {
    const std::int64_t x0 = std::min({v[0].x, v[1].x, v[2].x}) - std::int64_t(1);
    const std::int64_t x1 = std::max({v[0].x, v[1].x, v[2].x}) + std::int64_t(1);
    const std::int64_t y0 = std::min({v[0].y, v[1].y, v[2].y}) - std::int64_t(1);
    const std::int64_t y1 = std::max({v[0].y, v[1].y, v[2].y}) + std::int64_t(1);
    return x1 < clip.x0 || x0 >= clip.x1 || y1 < clip.y0 || y0 >= clip.y1;
}

PolygonRasterizer::PolygonRasterizer(Rect clip) : scan(clip) {
    stripVertices.reserve(10);
    stripTexture.reserve(10);
}

// The callback borrows locals by reference, which holds because the scan converter calls it only
// before returning.
void PolygonRasterizer::Fill(bool forward, IRasterizerOperation& operation, IntPolygon polygon,
                             const IntPoint* texture) {
    const Rect clip = scan.clip;
    scan.Fill(forward, polygon, texture,
              [&](int row, const EdgeWalker& left, const EdgeWalker& right) {
                  SpanSetup span;
                  if (!SetUpSpan(left, right, clip, span))
                      return;
                  operation.ApplySpan(IntPoint{span.u, span.v}, IntPoint{span.du, span.dv},
                                      IntPoint{span.xStart, row}, span.xEnd - span.xStart);
              });
}

void PolygonRasterizer::FillBackward(IRasterizerOperation& operation, IntPolygon polygon,
                                     const IntPoint* texture) {
    Fill(false, operation, polygon, texture);
}

void PolygonRasterizer::FillForward(IRasterizerOperation& operation, IntPolygon polygon,
                                    const IntPoint* texture) {
    Fill(true, operation, polygon, texture);
}

void PolygonRasterizer::FillStrip(IRasterizerOperation& operation) {
    FillStrip(operation, stripVertices, stripTexture);
}

void PolygonRasterizer::FillStrip(IRasterizerOperation& operation,
                                  const std::vector<IntPoint>& vertices,
                                  const std::vector<IntPoint>& texture) {
    const int n = static_cast<int>(vertices.size());
    // Surplus texture entries are ignored, but a shorter list fills nothing, as its last triangles
    // would read past the end.
    if (n < 3 || texture.size() < vertices.size())
        return;
    const Rect& clip = Clip();
    for (int i = 0; i + 2 < n; ++i) {
        const IntPoint* v = vertices.data() + i;
        if (StripTriangleMissesClip(v, clip))
            continue;
        const IntPolygon triangle{3, v};
        // Consecutive strip triangles wind in opposite directions, so using one routine throughout
        // would lose every second one. Parity follows the position in the strip, and triangles
        // skipped above do not shift it.
        if (i % 2 == 0)
            FillBackward(operation, triangle, texture.data() + i);
        else
            FillForward(operation, triangle, texture.data() + i);
    }
}

}  // namespace pigmora
