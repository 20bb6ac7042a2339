// Scan conversion of small convex polygons with integer vertices (in practice triangles) for the
// brush operations. The covered pixels of each row are handed to IRasterizerOperation::ApplySpan
// as one run, with their texture points interpolated in 16.16 fixed point (texel * 65536) from
// per-vertex texture coordinates in whole texels. Runs come row by row, top to bottom.
//
// Coverage: a pixel (x, y) is covered when top y <= y < bottom y and ceil(xL(y)) <= x <
// ceil(xR(y)), so two triangles sharing an edge cover every pixel of their union exactly once.
// Only pixels inside the clip rectangle given at construction are passed on.
//
// FillBackward takes vertices running clockwise on screen (y down), FillForward counter-
// clockwise; the wrong routine draws nothing. Vertex y must lie in -32768..32767 and texture
// coordinates, edge heights and span widths below 32768 in magnitude.
//
// A rasteriser belongs to one task; it borrows the polygon arrays only during a fill and
// allocates nothing while filling (the strip lists keep their capacity).
#pragma once

#include <algorithm>
#include <vector>

#include "image/Rect.h"
#include "strokes/IRasterizerOperation.h"

namespace pigmora {

// A polygon as the fills take it: vertex count and borrowed vertices.
struct IntPolygon {
    int count = 0;
    const IntPoint* points = nullptr;
};

// One boundary of a polygon during a fill. Column stepping is Bresenham-style so that on the
// k-th row of an edge x = x(start) + ceil(k * dx / dy) exactly.
struct EdgeWalker {
    int direction = 1;  // -1 backward through the vertex list, +1 forward
    int rowsLeft = 0;
    int endIndex = 0;
    int u = 0, v = 0;    // 16.16
    int du = 0, dv = 0;  // 16.16 per row
    int x = 0;
    int xStep = 0;
    int xSign = 1;
    int error = 0;
    int errorIncrement = 0;
    int dy = 0;

    // Sets the walker onto the edge from vertex s to vertex e (y(e) > y(s)).
    void SetUp(const IntPoint* vertices, const IntPoint* texture, int s, int e);
    // One row down along the current edge.
    void Step();
    // k rows down at once (0 <= k < rowsLeft): exactly the state of k calls of Step.
    void StepRows(int k);
};

// Start and end of one clipped span plus its 16.16 texture point at the start and per column.
struct SpanSetup {
    int xStart = 0, xEnd = 0;
    int u = 0, v = 0;
    int du = 0, dv = 0;
};

// The span between two walkers on one row against a clip; false when nothing is drawn.
bool SetUpSpan(const EdgeWalker& left, const EdgeWalker& right, const Rect& clip, SpanSetup& span);

// Whether triangle v[0..2] of a strip paints nothing in the clip: a triangle paints nothing
// beyond a pixel of its corners' box, so one whose box, so grown, misses the clip is not scan
// converted (a long strip mostly lies outside it).
bool StripTriangleMissesClip(const IntPoint* v, const Rect& clip);

// Shared scan conversion of the fills: calls spanFn(row, left, right) for each visited row
// inside the clip's rows (the caller clips columns with SetUpSpan).
class PolygonScanConverter {
public:
    int bottomIndex = 0;
    int vertexCount = 0;
    int currentRow = 0;
    const IntPoint* vertices = nullptr;
    const IntPoint* textureCoordinates = nullptr;
    Rect clip;

    explicit PolygonScanConverter(Rect clipRect) : clip(clipRect) {}

    template <typename SpanFn>
    void Fill(bool forward, IntPolygon polygon, const IntPoint* texture, SpanFn&& spanFn);

private:
    int Next(int index, int direction) const;
    // Moves the walker to the next edge below; false when the bottom vertex was reached.
    bool AdvanceEdge(EdgeWalker& walker) const;
    // Sets up the first edge of a chain starting at the top vertex.
    void StartChain(EdgeWalker& walker, int top, int direction) const;
};

class PolygonRasterizer {
public:
    explicit PolygonRasterizer(Rect clip);

    void FillBackward(IRasterizerOperation& operation, IntPolygon polygon, const IntPoint* texture);
    void FillForward(IRasterizerOperation& operation, IntPolygon polygon, const IntPoint* texture);
    // Fills the triangle strip in stripVertices / stripTexture: triangle i (vertices i, i + 1,
    // i + 2) by FillBackward for even i and FillForward for odd i. Both lists must have the
    // same length; fewer than three entries fill nothing.
    void FillStrip(IRasterizerOperation& operation);
    // The same for a strip held elsewhere (one made once and filled into many clips).
    void FillStrip(IRasterizerOperation& operation, const std::vector<IntPoint>& vertices,
                   const std::vector<IntPoint>& texture);

    const Rect& Clip() const { return scan.clip; }

    std::vector<IntPoint> stripVertices;
    std::vector<IntPoint> stripTexture;
    // Write positions into the two lists while a strip is being built, kept by its builder.
    int stripVertexCursor = 0;
    int stripTextureCursor = 0;

private:
    void Fill(bool forward, IRasterizerOperation& operation, IntPolygon polygon,
              const IntPoint* texture);

    PolygonScanConverter scan;
};

// ---- implementation of the shared scan conversion ----

inline int PolygonScanConverter::Next(int index, int direction) const {
    index += direction;
    if (index < 0)
        index = vertexCount - 1;
    else if (index >= vertexCount)
        index = 0;
    return index;
}

inline void PolygonScanConverter::StartChain(EdgeWalker& walker, int top, int direction) const {
    walker.direction = direction;
    int current = top;
    int next = Next(current, direction);
    // Bounded by the vertex count so that a degenerate polygon cannot loop forever.
    for (int guard = 0; guard < vertexCount && vertices[next].y == vertices[current].y; ++guard) {
        current = next;
        next = Next(current, direction);
    }
    walker.SetUp(vertices, textureCoordinates, current, next);
}

inline bool PolygonScanConverter::AdvanceEdge(EdgeWalker& walker) const {
    int current = walker.endIndex;
    for (int guard = 0; guard < vertexCount; ++guard) {
        if (current == bottomIndex)
            return false;
        const int next = Next(current, walker.direction);
        if (vertices[next].y != vertices[current].y) {
            walker.SetUp(vertices, textureCoordinates, current, next);
            return true;
        }
        current = next;
    }
    return false;
}

template <typename SpanFn>
void PolygonScanConverter::Fill(bool forward, IntPolygon polygon, const IntPoint* texture,
                                SpanFn&& spanFn) {
    vertexCount = polygon.count;
    vertices = polygon.points;
    textureCoordinates = texture;
    if (vertexCount < 3)
        return;
    int minY = 32767, maxY = -32768, top = 0;
    bottomIndex = 0;
    for (int k = 0; k < vertexCount; ++k) {
        const int i = forward ? vertexCount - 1 - k : k;
        if (vertices[i].y < minY) {
            minY = vertices[i].y;
            top = i;
        }
        if (vertices[i].y > maxY) {
            maxY = vertices[i].y;
            bottomIndex = i;
        }
    }
    if (minY >= maxY)
        return;
    currentRow = minY;
    EdgeWalker left, right;
    StartChain(left, top, forward ? +1 : -1);
    StartChain(right, top, forward ? -1 : +1);
    while (currentRow < clip.y1) {
        if (currentRow >= clip.y0) {
            spanFn(currentRow, left, right);
        } else {
            // Rows above the clip draw nothing: walk down to it in whole runs along both edges,
            // which a small clip (a band, a single pixel) would otherwise pay for row by row.
            const int k = std::min({clip.y0 - currentRow, left.rowsLeft - 1, right.rowsLeft - 1});
            if (k > 0) {
                left.StepRows(k);
                right.StepRows(k);
                currentRow += k;
                continue;
            }
        }
        if (left.rowsLeft == 1) {
            if (!AdvanceEdge(left))
                return;
        } else {
            left.Step();
        }
        if (right.rowsLeft == 1) {
            if (!AdvanceEdge(right))
                return;
        } else {
            right.Step();
        }
        ++currentRow;
    }
}

}  // namespace pigmora
