// Draws placed strokes as textured quads whose pixels the medium's brush operation produces:
// the quads of RenderStrokeQuads (2h wide, h behind the start to L = max(h, |vector|) ahead),
// filled by the polygon rasteriser calling the operation's Apply per covered pixel, texture
// points reaching the dab's last texel (the operations sample clamped). There is no height map.
//
// Two members, chosen by the operation list's type:
//  - colour operations (pencil sketch, colour pencil): width size * scale, at least
//    minimumWidth, each operation given the stroke colour (16-bit targets:
//    c -> (c * 32768 + 128) / 255);
//  - ink operations (pen and ink): width max(6, size * scale), no colour.
// Strokes are drawn when their scaled start lies inside bounds; operation i mod count serves
// stroke i, counting skipped strokes. An anchor index made from the list spares either member
// the test of the strokes anchored far from bounds; the strokes drawn are the same. Progress
// (i / n) and the abort test come before every 50th drawn stroke. Only the target's rect is used
// here (as the clip); the operations write into the images they hold. Quads that miss the target
// are not scan converted, which changes nothing but the time taken. The operations are modified, so
// a list belongs to one task; an abort leaves the strokes drawn so far. The operation list must not
// be empty.
#pragma once

#include <memory>
#include <vector>

#include "image/Image.h"
#include "image/Progress.h"
#include "strokes/ColorOperation.h"
#include "strokes/InkOperation.h"
#include "strokes/StrokeAnchorIndex.h"
#include "strokes/StrokeRecord.h"

namespace pigmora {

template <typename T>
void RenderStrokeQuadsWithOperations(
    const std::vector<StrokeRecord>& strokes, const Image<T>& target, const Rect& bounds,
    const std::vector<std::shared_ptr<ColorOperation<T>>>& operations, float scale,
    AbortTester& abort, ProgressUpdateSink& progress, const StrokeAnchorIndex* index = nullptr,
    float minimumWidth = 0.0f);

template <typename T>
void RenderStrokeQuadsWithOperations(
    const std::vector<StrokeRecord>& strokes, const Image<T>& target, const Rect& bounds,
    const std::vector<std::shared_ptr<InkOperation<T>>>& operations, float scale,
    AbortTester& abort, ProgressUpdateSink& progress, const StrokeAnchorIndex* index = nullptr);

}  // namespace pigmora
