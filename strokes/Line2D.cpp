/*
 * Builds lines with a normalised direction, measures distances to them, crosses two of them by
 * solving a small linear system, and finds the pixel bounds of four points. The distance is a
 * plain cross product, so it is in pixels only while the direction has unit length.
 */
#include "strokes/Line2D.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pigmora {

namespace {

DoublePoint UnitOrX(double x, double y) {
    const double len = std::sqrt(x * x + y * y);
    if (len < 1e-10)
        return {1.0, 0.0};
    return {x / len, y / len};
}

}  // namespace

Line2D Line2D::FromPoints(DoublePoint p, DoublePoint q) {
    Line2D line;
    line.origin = p;
    line.direction = UnitOrX(q.x - p.x, q.y - p.y);
    return line;
}

Line2D Line2D::FromPointAndDirection(DoublePoint p, DoublePoint d, bool isUnit) {
    Line2D line;
    line.origin = p;
    // A vector passed as unit is not checked. Another length would scale the distances, though the
    // crossing point would stay the same.
    line.direction = isUnit ? d : UnitOrX(d.x, d.y);
    return line;
}

double Line2D::Distance(DoublePoint q) const {
    return std::fabs(SignedDistance(q));
}

// Solves origin + t × direction = other.origin + s × other.direction by elimination, choosing the
// larger pivot in each column so that a horizontal or vertical line causes no division by zero.
void Line2D::Intersect(const Line2D& other, int& status, DoublePoint& out) const {
    double m[2][3] = {{direction.x, -other.direction.x, other.origin.x - origin.x},
                      {direction.y, -other.direction.y, other.origin.y - origin.y}};
    for (int col = 0; col < 2; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 2; ++row) {
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col]))
                pivot = row;
        }
        if (std::fabs(m[pivot][col]) < 1e-10) {
            status = -1;
            return;
        }
        if (pivot != col)
            std::swap(m[pivot], m[col]);
        const double p = m[col][col];
        for (int k = col; k < 3; ++k)
            m[col][k] /= p;
        for (int row = col + 1; row < 2; ++row) {
            const double f = m[row][col];
            for (int k = col; k < 3; ++k)
                m[row][k] -= f * m[col][k];
        }
    }
    // Back substitution: m[1][2] now holds s. A line from (0, 0) along (1, 0) and one through (5,
    // -3) along (0, 1) give s = 3, t = 5 and the crossing (5, 0).
    const double t = m[0][2] - m[0][1] * m[1][2];
    status = 0;
    out = {origin.x + t * direction.x, origin.y + t * direction.y};
}

// Rounds outwards, so x from 2.3 to 7.1 gives the bounds 2 and 8.
Rect BoundingRectOfQuad(DoublePoint p0, DoublePoint p1, DoublePoint p2, DoublePoint p3) {
    const double minX = std::min(std::min(p0.x, p1.x), std::min(p2.x, p3.x));
    const double minY = std::min(std::min(p0.y, p1.y), std::min(p2.y, p3.y));
    const double maxX = std::max(std::max(p0.x, p1.x), std::max(p2.x, p3.x));
    const double maxY = std::max(std::max(p0.y, p1.y), std::max(p2.y, p3.y));
    return Rect(int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)),
                int(std::ceil(maxY)));
}

}  // namespace pigmora
