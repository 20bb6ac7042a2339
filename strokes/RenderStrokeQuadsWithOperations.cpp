/*
 * Draws strokes as textured quads through brush operations, with one template, DrawQuads, behind
 * both public overloads. For each stroke starting inside the bounds it fixes the width, picks the
 * operation, sets the colour where there is one, and has the PolygonRasterizer fill two triangles.
 * Corners, miss test and colour conversion come from RenderStrokeQuads, so a change there alters
 * these strokes too. The operations keep state between strokes, so each colour must be set before
 * its own fill.
 */
#include "strokes/RenderStrokeQuadsWithOperations.h"

#include <algorithm>
#include <type_traits>

#include "strokes/PolygonRasterizer.h"
#include "strokes/RenderStrokeQuads.h"

namespace pigmora {

namespace {

// The operation type decides at compile time between the colour and the ink rules. The branches
// use if constexpr, so SetColor is not instantiated for ink operations, which therefore need not
// have it.
template <typename T, typename Operation>
void DrawQuads(const std::vector<StrokeRecord>& strokes, const Image<T>& target, const Rect& bounds,
               const std::vector<std::shared_ptr<Operation>>& operations, float scale,
               AbortTester& abort, ProgressUpdateSink& progress, const StrokeAnchorIndex* index,
               float minimumWidth) {
    constexpr bool kColour = std::is_base_of_v<ColorOperation<T>, Operation>;
    if (operations.empty() || strokes.empty())
        return;
    // The rasterizer clips to the whole target and not to bounds, so a stroke starting inside
    // bounds can paint beyond them.
    PolygonRasterizer rasterizer(target.GetRect());
    rasterizer.stripVertices.resize(4);
    rasterizer.stripTexture.resize(4);
    const double n = double(strokes.size());
    const float bx0 = float(bounds.x0), bx1 = float(bounds.x1), by0 = float(bounds.y0),
                by1 = float(bounds.y1);
    Pixel<T> colour;
    int drawn = 0;
    const auto visit = [&](std::size_t i) {
        const StrokeRecord& s = strokes[i];
        float w = s.size * scale;
        if constexpr (!kColour)
            w = std::max(6.0f, w);
        else
            w = std::max(minimumWidth, w);
        const float x = s.x * scale, y = s.y * scale, dx = s.dx * scale, dy = s.dy * scale;
        if (!(bx0 <= x && x < bx1 && by0 <= y && y < by1))
            return;
        if (drawn % 50 == 0) {
            progress.Update(std::clamp(double(i) / n, 0.0, 1.0));
            abort.ThrowIfAborted();
        }
        // The early return on an empty list keeps this modulo defined. With three operations,
        // stroke 7 uses operation 1.
        Operation& op = *operations[i % operations.size()];
        if constexpr (kColour) {
            StrokeColorFor(s.color, colour);
            op.SetColor(colour);
        }
        // Counted before the miss test, so quads that paint nothing also bring the next progress
        // and abort check closer.
        ++drawn;
        IntPoint* c = rasterizer.stripVertices.data();
        float h, length;
        StrokeQuadCorners(x, y, w, dx, dy, c, h, length);
        // An empty dab has to be turned away here, since W - 1 or H - 1 would give a texture
        // coordinate of -1.
        if (op.dabImage == nullptr || op.dabImage->IsEmpty() ||
            QuadMissesRect(c, rasterizer.Clip()))
            return;
        const int W = op.dabImage->Width(), H = op.dabImage->Height();
        IntPoint* t = rasterizer.stripTexture.data();
        // A dab of 64 by 32 gives (0, 31), (0, 0), (63, 31) and (63, 0), in the order of the
        // corners from StrokeQuadCorners.
        t[0] = {0, H - 1};
        t[1] = {0, 0};
        t[2] = {W - 1, H - 1};
        t[3] = {W - 1, 0};
        rasterizer.FillBackward(op, {3, c}, t);
        rasterizer.FillForward(op, {3, c + 1}, t + 1);
    };
    VisitAnchorCandidates(index, strokes.size(), bx0, bx1, by0, by1, scale, visit);
}

}  // namespace

template <typename T>
void RenderStrokeQuadsWithOperations(
    const std::vector<StrokeRecord>& strokes, const Image<T>& target, const Rect& bounds,
    const std::vector<std::shared_ptr<ColorOperation<T>>>& operations, float scale,
    AbortTester& abort, ProgressUpdateSink& progress, const StrokeAnchorIndex* index,
    float minimumWidth) {
    DrawQuads(strokes, target, bounds, operations, scale, abort, progress, index, minimumWidth);
}

template <typename T>
void RenderStrokeQuadsWithOperations(
    const std::vector<StrokeRecord>& strokes, const Image<T>& target, const Rect& bounds,
    const std::vector<std::shared_ptr<InkOperation<T>>>& operations, float scale,
    AbortTester& abort, ProgressUpdateSink& progress, const StrokeAnchorIndex* index) {
    // The 0.0f has no effect: for ink operations DrawQuads uses its fixed minimum of 6 and does
    // not read minimumWidth.
    DrawQuads(strokes, target, bounds, operations, scale, abort, progress, index, 0.0f);
}

// Both overloads are instantiated for 8-bit and 16-bit channels; callers in other sources can link
// to these four only.
template void RenderStrokeQuadsWithOperations(
    const std::vector<StrokeRecord>&, const Image<unsigned char>&, const Rect&,
    const std::vector<std::shared_ptr<ColorOperation<unsigned char>>>&, float, AbortTester&,
    ProgressUpdateSink&, const StrokeAnchorIndex*, float);
template void RenderStrokeQuadsWithOperations(
    const std::vector<StrokeRecord>&, const Image<unsigned char>&, const Rect&,
    const std::vector<std::shared_ptr<InkOperation<unsigned char>>>&, float, AbortTester&,
    ProgressUpdateSink&, const StrokeAnchorIndex*);
template void RenderStrokeQuadsWithOperations(
    const std::vector<StrokeRecord>&, const Image<unsigned short>&, const Rect&,
    const std::vector<std::shared_ptr<ColorOperation<unsigned short>>>&, float, AbortTester&,
    ProgressUpdateSink&, const StrokeAnchorIndex*, float);
template void RenderStrokeQuadsWithOperations(
    const std::vector<StrokeRecord>&, const Image<unsigned short>&, const Rect&,
    const std::vector<std::shared_ptr<InkOperation<unsigned short>>>&, float, AbortTester&,
    ProgressUpdateSink&, const StrokeAnchorIndex*);

}  // namespace pigmora
