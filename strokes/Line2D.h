// Straight lines in image pixel coordinates (doubles, y downward) for the stroke outlines and
// the polyline rasteriser, and the integer pixel bounds of a quadrilateral. Pure value
// operations, safe on any thread.
#pragma once

#include "image/Rect.h"

namespace pigmora {

struct Line2D {
    DoublePoint origin;
    DoublePoint direction{1.0, 0.0};  // unit length, (1, 0) for a degenerate line

    // Direction (q - p) / |q - p|, or (1, 0) when the points are closer than 1e-10.
    static Line2D FromPoints(DoublePoint p, DoublePoint q);
    // With isUnit set, d is kept as given; otherwise normalised like FromPoints.
    static Line2D FromPointAndDirection(DoublePoint p, DoublePoint d, bool isUnit);

    // Positive on the side the direction turned counter-clockwise on screen points away from.
    double SignedDistance(DoublePoint q) const {
        return (q.x - origin.x) * direction.y - (q.y - origin.y) * direction.x;
    }
    double Distance(DoublePoint q) const;
    // status = 0 and out = the crossing point, or status = -1 with out unchanged when the
    // lines are parallel (a pivot below 1e-10).
    void Intersect(const Line2D& other, int& status, DoublePoint& out) const;
};

// floor of the minimum and ceiling of the maximum coordinates of the four points.
Rect BoundingRectOfQuad(DoublePoint p0, DoublePoint p1, DoublePoint p2, DoublePoint p3);

}  // namespace pigmora
