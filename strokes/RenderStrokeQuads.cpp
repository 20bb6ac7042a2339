/*
 * Turns stroke records into textured quads and paints them through a TexturedPolygonFiller.
 * RenderStrokeQuads picks strokes by their start point and RenderListedStrokeQuads takes them by
 * index; both end in DrawStrokeQuad, which computes the corners, picks the brush, drops quads that
 * miss and fills two triangles. The filler's quadVertices and quadTexture are scratch space reused
 * for each stroke and must hold four entries before the first one is drawn. The bounds only select
 * strokes: a selected quad may paint past them, up to the filler's clip.
 */
#include "strokes/RenderStrokeQuads.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "strokes/TexturedPolygonFiller.h"

namespace pigmora {

// The quad reaches back by p and sideways by n, both of length h. For a start of (10, 20), w = 4
// and vector (6, 0), h is 2 and length 6, giving the corners (8, 22), (8, 18), (16, 22), (16, 18).
// A zero vector takes the direction (1, 0) and length h, so it gives a square of side w.
void StrokeQuadCorners(float x, float y, float w, float dx, float dy, IntPoint corners[4], float& h,
                       float& length) {
    h = 0.5f * w;
    const float len = std::sqrt(dx * dx + dy * dy);
    length = std::max(h, len);
    // Squared in double, so that a very short vector does not underflow to 0 and lose its
    // direction.
    const float d = float(std::sqrt(double(dx) * dx + double(dy) * dy));
    float ux = 1.0f, uy = 0.0f;
    if (double(d) >= 1e-10) {
        ux = dx / d;
        uy = dy / d;
    }
    const float px = 0.5f * ux * w, py = 0.5f * uy * w;
    const float nx = -py, ny = px;
    const float ex = x + length * ux, ey = y + length * uy;
    const float cx[4] = {x - px + nx, x - px - nx, ex + nx, ex - nx};
    const float cy[4] = {y - py + ny, y - py - ny, ey + ny, ey - ny};
    for (int i = 0; i < 4; ++i)
        corners[i] = IntPoint{int(std::floor(cx[i] + 0.5f)), int(std::floor(cy[i] + 0.5f))};
}

bool QuadMissesRect(const IntPoint corners[4], const Rect& clip) {
    int x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, corners[i].x);
        x1 = std::max(x1, corners[i].x);
        y0 = std::min(y0, corners[i].y);
        y1 = std::max(y1, corners[i].y);
    }
    // Covered pixels lie in [min, max) on both axes.
    if (x1 <= clip.x0 || x0 >= clip.x1 || y1 <= clip.y0 || y0 >= clip.y1)
        return true;
    // A slanted quad's box can hold the clip while the quad passes beside it. The filled pixels
    // lie in the hull of the corners, so the quad misses when, along its length or across it,
    // the hull's extent and the clip's (grown by a pixel for the pixels' own size) do not meet.
    const double gx0 = clip.x0 - 1.0, gy0 = clip.y0 - 1.0, gx1 = clip.x1 + 1.0, gy1 = clip.y1 + 1.0;
    // For corners (-2, 2), (2, -2), (38, 42), (42, 38) and a clip of x 20 to 30, y 0 to 10, the
    // boxes overlap. On the second axis, (-4, 4), the quad spans -16 to 16 while the grown clip
    // reaches at most -4 * 19 + 4 * 11 = -32, so the quad misses.
    const IntPoint axes[2] = {{corners[2].x - corners[0].x, corners[2].y - corners[0].y},
                              {corners[0].x - corners[1].x, corners[0].y - corners[1].y}};
    for (const IntPoint& a : axes) {
        if (a.x == 0 || a.y == 0)
            continue;  // along the pixel axes the box test has said all
        const auto along = [&](double x, double y) { return double(a.x) * x + double(a.y) * y; };
        double q0 = along(corners[0].x, corners[0].y), q1 = q0;
        for (int i = 1; i < 4; ++i) {
            q0 = std::min(q0, along(corners[i].x, corners[i].y));
            q1 = std::max(q1, along(corners[i].x, corners[i].y));
        }
        const double r[4] = {along(gx0, gy0), along(gx1, gy0), along(gx0, gy1), along(gx1, gy1)};
        if (*std::max_element(r, r + 4) < q0 || *std::min_element(r, r + 4) > q1)
            return true;
    }
    return false;
}

template <typename T>
void StrokeColorFor(const Pixel<unsigned char>& color, Pixel<T>& out) {
    out = Pixel<T>(color.format);
    const int n = std::min(color.format.totalChannels, int(Pixel<T>::kCapacity));
    for (int i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<T, unsigned char>)
            out.values[i] = color.values[i];
        else
            out.values[i] = T((unsigned(color.values[i]) * 32768u + 128u) / 255u);
    }
}

namespace {

// Stroke i of the list through its brush of the pair i mod pairs.
template <typename T>
void DrawStrokeQuad(TexturedPolygonFiller<T>& filler, std::size_t i, const StrokeRecord& s, float x,
                    float y, float w, float scale,
                    const std::vector<std::shared_ptr<ColorOperation<T>>>& brushes, int pairs,
                    Pixel<T>& color) {
    IntPoint* c = filler.quadVertices.data();
    float h, length;
    StrokeQuadCorners(x, y, w, s.dx * scale, s.dy * scale, c, h, length);
    // Both callers pass w >= 2, so h is at least 1 and the division is defined.
    const bool elongated = double(length) / double(h) >= 1.5;
    // With three pairs, stroke 5 uses pair 2, which is brush 4 or, when elongated, brush 5. The
    // index must be the stroke's place in the full list, or its brush would change with the
    // selection.
    ColorOperation<T>& brush = *brushes[(i % std::size_t(pairs)) * 2 + (elongated ? 1 : 0)];
    // A quad that misses paints nothing, and every quad sets its brush's colour before it fills.
    if (brush.dabImage == nullptr || QuadMissesRect(c, filler.Clip()))
        return;
    StrokeColorFor(s.color, color);
    brush.SetColor(color);
    const int W = brush.dabImage->Width(), H = brush.dabImage->Height();
    IntPoint* t = filler.quadTexture.data();
    // Texture x runs along the stroke and y across it, from the C1 side to the C0 side.
    t[0] = {0, H - 2};
    t[1] = {0, 0};
    t[2] = {W - 2, H - 2};
    t[3] = {W - 2, 0};
    // The triangles C0 C1 C2 and C1 C2 C3 share the edge C1 C2 but wind in opposite directions,
    // hence one backward and one forward fill.
    filler.FillBackward(brush, {3, c}, t);
    filler.FillForward(brush, {3, c + 1}, t + 1);
}

}  // namespace

template <typename T>
void RenderStrokeQuads(const std::vector<StrokeRecord>& strokes, Image<T>& target,
                       Image<unsigned short>& heightMap, const Rect& bounds,
                       const std::vector<std::shared_ptr<ColorOperation<T>>>& brushes, float scale,
                       AbortTester& abort, ProgressUpdateSink& progress,
                       const StrokeAnchorIndex* index) {
    // An unpaired last brush is never used. Zero pairs must return early, because DrawStrokeQuad
    // takes the index modulo pairs.
    const int pairs = int(brushes.size() / 2);
    if (pairs == 0 || strokes.empty())
        return;
    TexturedPolygonFiller<T> filler(target, heightMap);
    filler.quadVertices.resize(4);
    filler.quadTexture.resize(4);
    const double n = double(strokes.size());
    const float bx0 = float(bounds.x0), bx1 = float(bounds.x1), by0 = float(bounds.y0),
                by1 = float(bounds.y1);
    Pixel<T> color;
    int drawn = 0;
    const auto visit = [&](std::size_t i) {
        const StrokeRecord& s = strokes[i];
        const float w = std::max(2.0f, s.size * scale);
        const float x = s.x * scale, y = s.y * scale;
        // Half-open, so a start point on an edge shared by two adjoining bounds belongs to just
        // one of them. A NaN coordinate fails the test and is skipped.
        if (!(bx0 <= x && x < bx1 && by0 <= y && y < by1))
            return;
        // drawn is still 0 at the first stroke inside the bounds, so that one also reports
        // progress and tests for an abort.
        if (drawn % 50 == 0) {
            progress.Update(double(i) / n);
            abort.ThrowIfAborted();
        }
        ++drawn;
        DrawStrokeQuad(filler, i, s, x, y, w, scale, brushes, pairs, color);
    };
    VisitAnchorCandidates(index, strokes.size(), bx0, bx1, by0, by1, scale, visit);
}

template <typename T>
void RenderListedStrokeQuads(const std::vector<StrokeRecord>& strokes,
                             const std::vector<int>& listed, Image<T>& target,
                             Image<unsigned short>& heightMap,
                             const std::vector<std::shared_ptr<ColorOperation<T>>>& brushes,
                             float scale) {
    const int pairs = int(brushes.size() / 2);
    if (pairs == 0)
        return;
    TexturedPolygonFiller<T> filler(target, heightMap);
    filler.quadVertices.resize(4);
    filler.quadTexture.resize(4);
    Pixel<T> color;
    for (const int k : listed) {
        const std::size_t i = std::size_t(k);
        const StrokeRecord& s = strokes[i];
        // The scaling and the minimum width of 2 must stay the same as in RenderStrokeQuads, or a
        // stroke redrawn from a list would differ. The listed indices are not range checked.
        DrawStrokeQuad(filler, i, s, s.x * scale, s.y * scale, std::max(2.0f, s.size * scale),
                       scale, brushes, pairs, color);
    }
}

// The template bodies live in this source file, so other sources can link only against the
// instantiations listed here; a new channel type needs its own lines.
template void StrokeColorFor(const Pixel<unsigned char>&, Pixel<unsigned char>&);
template void StrokeColorFor(const Pixel<unsigned char>&, Pixel<unsigned short>&);
template void RenderStrokeQuads(const std::vector<StrokeRecord>&, Image<unsigned char>&,
                                Image<unsigned short>&, const Rect&,
                                const std::vector<std::shared_ptr<ColorOperation<unsigned char>>>&,
                                float, AbortTester&, ProgressUpdateSink&, const StrokeAnchorIndex*);
template void RenderStrokeQuads(const std::vector<StrokeRecord>&, Image<unsigned short>&,
                                Image<unsigned short>&, const Rect&,
                                const std::vector<std::shared_ptr<ColorOperation<unsigned short>>>&,
                                float, AbortTester&, ProgressUpdateSink&, const StrokeAnchorIndex*);
template void RenderListedStrokeQuads(
    const std::vector<StrokeRecord>&, const std::vector<int>&, Image<unsigned char>&,
    Image<unsigned short>&, const std::vector<std::shared_ptr<ColorOperation<unsigned char>>>&,
    float);
template void RenderListedStrokeQuads(
    const std::vector<StrokeRecord>&, const std::vector<int>&, Image<unsigned short>&,
    Image<unsigned short>&, const std::vector<std::shared_ptr<ColorOperation<unsigned short>>>&,
    float);

}  // namespace pigmora
