// Draws placed strokes into a tile as brush-textured quads: each stroke becomes a rectangle 2h
// wide (h = half its scaled size, at least 1) running from h behind its start point to
// L = max(h, |stroke vector|) ahead of it, filled with the brush's 16-bit dab tinted with the
// stroke colour, updating the target (premultiplied, three colours then alpha) and the
// two-channel height map inline (TexturedPolygonFiller).
//
// Strokes are drawn in list order when their scaled start point lies inside bounds. Brushes go
// in pairs (2p compact, 2p + 1 elongated, chosen when L / h >= 1.5), pair i mod pairs for
// stroke i, counting skipped strokes; at least two brushes. Quads that miss the target are not
// scan converted, which changes nothing but the time taken. Progress (i / n) and the abort
// test come before every 50th drawn stroke. The brushes are modified (colour, sample), so a
// list belongs to one task; an abort leaves the strokes drawn so far.
#pragma once

#include <memory>
#include <vector>

#include "image/Image.h"
#include "image/Progress.h"
#include "strokes/ColorOperation.h"
#include "strokes/PolygonRasterizer.h"
#include "strokes/StrokeAnchorIndex.h"
#include "strokes/StrokeRecord.h"

namespace pigmora {

// The quad of a stroke with scaled start (x, y), width w and stroke vector (dx, dy), corners
// rounded to the nearest pixel: C0 = S - p + n, C1 = S - p - n, C2 = E + n, C3 = E - n with p
// the unit direction times h and n = (-p.y, p.x). Returns h and L through the references.
void StrokeQuadCorners(float x, float y, float w, float dx, float dy, IntPoint corners[4], float& h,
                       float& length);

// True when no pixel of the quad can lie inside clip: its corners' box misses the clip, or along
// the quad's length or across it the corners' extent misses the clip's.
bool QuadMissesRect(const IntPoint corners[4], const Rect& clip);

// The stroke colour in the target's channel range: 8-bit components c become
// (c * 32768 + 128) / 255 for 16-bit targets.
template <typename T>
void StrokeColorFor(const Pixel<unsigned char>& color, Pixel<T>& out);

// index, when given and made from this list, spares the bounds test of the strokes anchored
// far from the bounds; the strokes drawn are the same.
template <typename T>
void RenderStrokeQuads(const std::vector<StrokeRecord>& strokes, Image<T>& target,
                       Image<unsigned short>& heightMap, const Rect& bounds,
                       const std::vector<std::shared_ptr<ColorOperation<T>>>& brushes, float scale,
                       AbortTester& abort, ProgressUpdateSink& progress,
                       const StrokeAnchorIndex* index = nullptr);

// The strokes of the list whose indices are listed (ascending), each drawn as the whole list
// would draw it (its brush pair counted by its own index), with no bounds test, progress or
// abort test: for a caller that has picked the strokes over a few pixels itself.
template <typename T>
void RenderListedStrokeQuads(const std::vector<StrokeRecord>& strokes,
                             const std::vector<int>& listed, Image<T>& target,
                             Image<unsigned short>& heightMap,
                             const std::vector<std::shared_ptr<ColorOperation<T>>>& brushes,
                             float scale);

}  // namespace pigmora
