// StrokePath: one curved stroke of the stroke engine, a width, a chain of cubic Bezier
// segments and one 8-bit colour (also in the 16-bit pipelines). The points are P0, C1, C2, P1,
// C1, C2, P2 ...: n segments hold 3n + 1 points in image pixel coordinates; an empty list is
// no path.
//
// Storage: the colour's components live inside the record (its component pointer points at
// the record's own storage, and every copy or move re-points it), so lists of millions of
// paths may grow and reallocate freely. A default path reserves room for 31 points, the
// working path a builder reuses; a copy keeps at least its source's capacity. A finished path
// must not carry spare room: builders store it with AppendStrokePath (or call ShrinkToFit),
// which leaves exactly as much capacity as points.
//
// Built and shuffled by one setup task; afterwards the lists are only read, by any number of
// tile tasks at once.
#pragma once

#include <vector>

#include "image/Pixel.h"
#include "image/Rect.h"

namespace pigmora {

class StrokePath {
public:
    static constexpr std::size_t kWorkingCapacity = 31;

    double width = 0.0;  // pixels of the image
    std::vector<DoublePoint> points;
    Pixel<unsigned char> color;  // the empty format {666, 0 channels, ...} until set

    StrokePath();
    StrokePath(const StrokePath& other);
    StrokePath(StrokePath&& other) noexcept;
    // The target's storage grows when needed; its capacity is not otherwise changed.
    StrokePath& operator=(const StrokePath& other);
    StrokePath& operator=(StrokePath&& other) noexcept;
    ~StrokePath();

    // Cubic segments the drawing code uses: (count - 1) / 3, 0 for an empty list.
    int SegmentCount() const { return points.empty() ? 0 : int((points.size() - 1) / 3); }
    // Gives back the point storage beyond the points held.
    void ShrinkToFit();

    friend void swap(StrokePath& a, StrokePath& b) noexcept;
    friend void AppendStrokePath(std::vector<StrokePath>& list, const StrokePath& built);

private:
    struct CompactTag {};
    // A copy of built with exactly as much point storage as points.
    StrokePath(CompactTag, const StrokePath& built);
};

// Appends a copy of a finished path whose capacity is exactly its point count: the one
// allocation a stored path needs, however large the working path's room has grown.
void AppendStrokePath(std::vector<StrokePath>& list, const StrokePath& built);

}  // namespace pigmora
