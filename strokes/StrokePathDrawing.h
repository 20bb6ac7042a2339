// Drawing of Bezier stroke paths as bands: each path's centre curve is offset by its
// half-widths on both sides, the two borders are sampled into a triangle strip whose texture
// coordinates run the brush texture along the stroke (u from 0 to W - 1 over the whole path)
// and across it (v = H - 1 on the right border, 0 on the left), and the strip is filled
// through a brush operation by the polygon rasteriser. The list operations fill the strips of
// a plain paint operation on their target through the inline polygon filler instead, which
// gives the same bytes.
//
// Coordinates are image pixels times `scale`; only pixels inside the rasteriser's clip (the
// target's rect for the list operations) are written. Samples per segment: max(2, ceil(width /
// 2)) with the unscaled width. The list operations give path k the operation k mod count and
// skip paths whose bounds miss the target without changing that assignment, so a tile drawn
// alone has exactly the pixels of the same region of the whole image.
//
// Threading: one call per task; the rasteriser, the target and the operations (their colour
// is set per path) belong to the calling task.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "strokes/ColorOperation.h"
#include "strokes/PolygonRasterizer.h"
#include "strokes/StrokePath.h"

namespace pigmora {

// Half-widths at the segment ends (segments + 1 entries each): widthFactor * width * scale
// (a float product), lowered in bends and S-shaped segments unless uniformOnly is set. The
// left list is the side of the normal (t.y, -t.x) of the direction of travel t.
void ComputeStrokeOutline(std::vector<double>& left, std::vector<double>& right,
                          const StrokePath& path, float widthFactor, float scale, bool uniformOnly);

// result = -1 for a path without points, else 0 (a path of 1 to 3 points draws nothing).
// textureSize is the brush texture's width and height in texels.
void DrawStrokePath(int& result, PolygonRasterizer& rasterizer, const StrokePath& path,
                    IRasterizerOperation& operation, IntPoint textureSize, bool uniformWidth,
                    float scale);
// The triangle strip DrawStrokePath fills for the path, into vertices and texture (the same
// length; two zero entries, which make no triangle, for a path of 1 to 3 points). Returns
// DrawStrokePath's result; a path without points leaves both lists empty.
int MakeStrokePathStrip(const StrokePath& path, IntPoint textureSize, bool uniformWidth,
                        float scale, std::vector<IntPoint>& vertices,
                        std::vector<IntPoint>& texture);
// The same with the texture size taken from the operation's dab image (1 x 1 without one).
template <typename T>
void DrawStrokePath(int& result, PolygonRasterizer& rasterizer, const StrokePath& path,
                    TextureOperation<T>& operation, bool uniformWidth, float scale) {
    const IntPoint size = operation.dabImage
                              ? IntPoint{operation.dabImage->Width(), operation.dabImage->Height()}
                              : IntPoint{1, 1};
    DrawStrokePath(result, rasterizer, path, operation, size, uniformWidth, scale);
}

// Pixel bounds that contain everything DrawStrokePath can draw for the path at this scale;
// empty for a path of fewer than four points.
Rect StrokePathDrawBounds(const StrokePath& path, float scale);
// The same bounds segment by segment (their union is StrokePathDrawBounds); none for a path
// with nothing to draw.
void StrokePathSegmentBounds(const StrokePath& path, float scale, std::vector<Rect>& out);

// StrokePathDrawBounds of every path of a list at one scale, worked out side by side: made once
// for the many tiles that draw the list, which then test each path against a rect instead of
// walking its points again. The paths are also filed by the rows their bounds meet, so that a
// band of a few rows visits the paths near it instead of testing the whole list: with the picture
// cut into many cells and bands, the whole-list test would be paid once per band.
//
// Built once by a setup task, then only read: any number of tiles may ask at once.
class StrokePathListBounds {
public:
    float scale = 0.0f;
    std::vector<Rect> bounds;  // one per path

    StrokePathListBounds() = default;
    StrokePathListBounds(const std::vector<StrokePath>& paths, float scale);
    // The bounds when they were made for this list's length at this scale, else null.
    const std::vector<Rect>* For(const std::vector<StrokePath>& paths, float drawScale) const {
        return drawScale == scale && bounds.size() == paths.size() ? &bounds : nullptr;
    }
    // The indices (ascending) of a superset of the paths whose bounds meet rows [y0, y1); each
    // path is listed once. False, with out untouched, when the rows were not filed.
    bool RowCandidates(int y0, int y1, std::vector<int>& out) const;

private:
    std::size_t RowBucket(std::int64_t y) const;

    int rowOrigin_ = 0;                     // the first row of bucket 0
    int rowStep_ = 1;                       // rows per bucket
    std::vector<std::uint32_t> rowStarts_;  // bucket b holds rowPaths_[rowStarts_[b] .. [b + 1])
    std::vector<std::int32_t> rowPaths_;    // path indices, ascending within each bucket
};

template <typename T>
using ColorOperationList = std::vector<std::shared_ptr<ColorOperation<T>>>;

// An empty operation list draws nothing. Abort test before every path.
template <typename T>
void DrawStrokePaths(const std::vector<StrokePath>& paths, Image<T>& target,
                     const ColorOperationList<T>& operations, float scale, AbortTester& abort);
// Progress (i / count) and then the abort test before path i whenever i mod 50 = 0. lookups,
// when made for these paths at this scale, spare the paths far from the target: the progress and
// abort test of a stretch of 50 paths with none near it come at the next path drawn.
template <typename T>
void DrawStrokePathsWithProgress(const std::vector<StrokePath>& paths, Image<T>& target,
                                 const ColorOperationList<T>& operations, float scale,
                                 AbortTester& abort, ProgressUpdateSink& progress,
                                 const StrokePathListBounds* lookups = nullptr);

}  // namespace pigmora
