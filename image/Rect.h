// Integer rectangles in image coordinates, their point operations at borders and on a torus,
// and the three ways a rectangle is cut into pieces for parallel work and transfer.
//
// A Rect covers x0 <= x < x1, y0 <= y < y1 and is empty unless x0 < x1 and y0 < y1. All
// operations are pure (the in-place ones change only their own rect) and safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace pigmora {

template <typename T>
struct Point {
    T x = 0;
    T y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
using IntPoint = Point<int>;
using FloatPoint = Point<float>;
using DoublePoint = Point<double>;

class Rect {
public:
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    constexpr Rect() = default;
    constexpr Rect(int ax0, int ay0, int ax1, int ay1) : x0(ax0), y0(ay0), x1(ax1), y1(ay1) {}
    constexpr Rect(IntPoint topLeft, IntPoint bottomRight)
        : x0(topLeft.x), y0(topLeft.y), x1(bottomRight.x), y1(bottomRight.y) {}

    void Set(int ax0, int ay0, int ax1, int ay1) { *this = Rect(ax0, ay0, ax1, ay1); }
    void Assign(const Rect& other) { *this = other; }
    void Clear() { *this = Rect(); }
    friend bool operator==(const Rect&, const Rect&) = default;

    constexpr bool IsEmpty() const { return !(x0 < x1 && y0 < y1); }
    constexpr int Width() const { return x1 - x0; }
    constexpr int Height() const { return y1 - y0; }
    // Pixel count of a non-empty rect, without 32-bit overflow; 0 for an empty one.
    std::int64_t Area() const {
        return IsEmpty() ? 0 : std::int64_t(Width()) * std::int64_t(Height());
    }

    void Inflate(int d);
    Rect Inflated(int d) const;
    // An empty intersection is normalised to (0, 0, 0, 0).
    // Whether the intersection with other is not empty: what !Intersected(other).IsEmpty()
    // says, without making it, for loops that test many rects against one.
    constexpr bool Overlaps(const Rect& o) const {
        return (x0 > o.x0 ? x0 : o.x0) < (x1 < o.x1 ? x1 : o.x1) &&
               (y0 > o.y0 ? y0 : o.y0) < (y1 < o.y1 ? y1 : o.y1);
    }
    void Intersect(const Rect& other);
    Rect Intersected(const Rect& other) const;
    void Offset(IntPoint d);
    // Every field v becomes floor(v * s + 0.5).
    Rect Scaled(double s) const;
    // True when this rect is empty or lies within outer.
    bool IsInside(const Rect& outer) const;
    // Expect a non-empty rect.
    IntPoint ClampPoint(IntPoint p) const;
    DoublePoint ClampPointDouble(DoublePoint p) const;
    // Most reads fall inside: those return at once, in line, and the rest are mirrored by
    // ReflectOutsidePoint (which gives the same for any point).
    IntPoint ReflectPoint(IntPoint p) const {
        if (p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1)
            return p;
        return ReflectOutsidePoint(p);
    }
    IntPoint ReflectOutsidePoint(IntPoint p) const;
    FloatPoint ReflectPointFloat(FloatPoint p) const;
    // Distance and offset p - q on a torus the size of this rect; p and q lie inside it.
    double WrappedDistanceSquared(DoublePoint p, DoublePoint q) const;
    DoublePoint WrappedOffset(DoublePoint p, DoublePoint q) const;
    // Every field v becomes (v + f - 1) / f, truncating: ceil(v / f) for v >= 0.
    void DivideRoundingUp(int f);
    // scale = min(size.x * fx / width, size.y * fy / height); out = Scaled(scale).
    void ScaleToFit(double fx, double fy, IntPoint size, Rect& out, double& scale) const;

    // Exactly n (>= 1) near-square cells of about equal area that cover this rect without
    // overlapping; where the rect has fewer pixels along an axis than the grid has lines,
    // the cells left over are empty (0, 0, 0, 0).
    std::vector<Rect> SplitIntoCells(unsigned n) const;
    // Tiles of t x t pixels anchored at the bottom-left corner: bottom row first, rows upward,
    // each row left to right.
    std::vector<Rect> SplitIntoTiles(int t) const;
    // The pieces of this domain that the query covers when wrapped around it as a torus.
    // Pieces may be empty (a query ending on the far edge); users skip those.
    std::vector<Rect> SplitWrapped(const Rect& query) const;
    // The same into out, which is emptied first.
    void SplitWrapped(const Rect& query, std::vector<Rect>& out) const {
        out = SplitWrapped(query);
    }
};

struct DoubleRect {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    void Inflate(double d) {
        x0 -= d;
        y0 -= d;
        x1 += d;
        y1 += d;
    }
    friend bool operator==(const DoubleRect&, const DoubleRect&) = default;
};

// a mod b in 0 .. b - 1, for b > 0.
constexpr int PositiveModulo(int a, int b) {
    int r = a % b;
    return r < 0 ? r + b : r;
}

// The smallest integer not below v.
int CeilToInt(double v);

}  // namespace pigmora
