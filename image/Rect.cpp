/*
 * Moves, clips and scales integer rectangles, brings outside points back in by clamping or
 * mirroring, measures distances on a torus, and cuts a rectangle into pieces. The cell split grows
 * a grid greedily and calls itself on the strip the grid leaves over, so for n >= 1 it hands out
 * exactly n cells. The tile split walks upward from the bottom-left corner, and the wrapped split
 * folds a query back into the domain along each axis on its own. Clamping and mirroring take the
 * last pixel, x1 - 1 or y1 - 1, as the far border.
 */
#include "image/Rect.h"

#include <algorithm>
#include <cmath>

namespace pigmora {

void Rect::Inflate(int d) {
    x0 -= d;
    y0 -= d;
    x1 += d;
    y1 += d;
}

Rect Rect::Inflated(int d) const {
    Rect r = *this;
    r.Inflate(d);
    return r;
}

void Rect::Intersect(const Rect& o) {
    // Rects that miss each other on one axis may still overlap on the other; clearing all four
    // fields makes every empty result compare equal.
    Rect r(std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1));
    *this = r.IsEmpty() ? Rect() : r;
}

Rect Rect::Intersected(const Rect& o) const {
    Rect r = *this;
    r.Intersect(o);
    return r;
}

void Rect::Offset(IntPoint d) {
    x0 += d.x;
    x1 += d.x;
    y0 += d.y;
    y1 += d.y;
}

Rect Rect::Scaled(double s) const {
    // Halves round upward for either sign: 2.5 becomes 3 and -2.5 becomes -2. Since the result
    // depends on the one coordinate alone, rects that share an edge still share it after scaling.
    auto f = [s](int v) { return int(std::floor(v * s + 0.5)); };
    return Rect(f(x0), f(y0), f(x1), f(y1));
}

bool Rect::IsInside(const Rect& outer) const {
    return IsEmpty() || (outer.x0 <= x0 && outer.y0 <= y0 && x1 <= outer.x1 && y1 <= outer.y1);
}

namespace {

template <typename T>
T ClampCoordinate(T v, T lo, T hiInclusive) {
    if (v < lo)
        return lo;
    if (v < hiInclusive)
        return v;
    // NaN fails both comparisons and ends up here, at the upper bound.
    return hiInclusive;
}

template <typename T>
Point<T> Reflect(const Rect& r, Point<T> p) {
    // Mirrors about the centre of a border pixel, which is itself not repeated: with pixels 0 ..
    // 9, -3 becomes 3 and 11 becomes 18 - 11 = 7.
    auto mirror = [](T v, T lo, T hi) {
        if (v < lo)
            return T(2) * lo - v;
        if (v > hi)
            return T(2) * hi - v;
        return v;
    };
    const T xl = T(r.x0), xh = T(r.x1 - 1), yl = T(r.y0), yh = T(r.y1 - 1);
    p.x = mirror(p.x, xl, xh);
    p.y = mirror(p.y, yl, yh);
    // A point further out than the rect is wide is mirrored once and then clamped.
    if (!(xl <= p.x && p.x < T(r.x1) && yl <= p.y && p.y < T(r.y1))) {
        p.x = ClampCoordinate(p.x, xl, xh);
        p.y = ClampCoordinate(p.y, yl, yh);
    }
    return p;
}

}  // namespace

IntPoint Rect::ClampPoint(IntPoint p) const {
    return {ClampCoordinate(p.x, x0, x1 - 1), ClampCoordinate(p.y, y0, y1 - 1)};
}

DoublePoint Rect::ClampPointDouble(DoublePoint p) const {
    // Unlike ClampCoordinate, this hands NaN back unchanged.
    auto c = [](double v, double lo, double hi) {
        if (lo > v)
            return lo;
        if (hi < v)
            return hi;
        return v;
    };
    return {c(p.x, x0, x1 - 1), c(p.y, y0, y1 - 1)};
}

IntPoint Rect::ReflectOutsidePoint(IntPoint p) const {
    return Reflect(*this, p);
}

FloatPoint Rect::ReflectPointFloat(FloatPoint p) const {
    return Reflect(*this, p);
}

DoublePoint Rect::WrappedOffset(DoublePoint p, DoublePoint q) const {
    const double dx = p.x - q.x, dy = p.y - q.y;
    const double w = Width(), h = Height();
    // The order decides ties: the earlier candidate wins.
    const DoublePoint candidates[9] = {
        {dx, dy},     {dx - w, dy - h}, {dx, dy - h}, {dx + w, dy - h}, {dx - w, dy},
        {dx + w, dy}, {dx - w, dy + h}, {dx, dy + h}, {dx + w, dy + h},
    };
    // On a torus 100 wide, x = 95 and x = 5 differ by 90 directly but by -10 across the edge,
    // which is the offset returned. A direct 50 ties with -50 and stays.
    DoublePoint best = candidates[0];
    double bestD = best.x * best.x + best.y * best.y;
    for (int i = 1; i < 9; ++i) {
        const double d = candidates[i].x * candidates[i].x + candidates[i].y * candidates[i].y;
        if (d < bestD) {
            bestD = d;
            best = candidates[i];
        }
    }
    return best;
}

double Rect::WrappedDistanceSquared(DoublePoint p, DoublePoint q) const {
    const DoublePoint o = WrappedOffset(p, q);
    return o.x * o.x + o.y * o.y;
}

void Rect::DivideRoundingUp(int f) {
    x0 = (x0 + f - 1) / f;
    y0 = (y0 + f - 1) / f;
    x1 = (x1 + f - 1) / f;
    y1 = (y1 + f - 1) / f;
}

void Rect::ScaleToFit(double fx, double fy, IntPoint size, Rect& out, double& scale) const {
    // The smaller ratio wins, so that the scaled rect exceeds the allowed share of size on neither
    // axis, apart from rounding.
    scale = std::min(size.x * fx / Width(), size.y * fy / Height());
    out = Scaled(scale);
}

namespace {

// Ratio of the shorter to the longer side: 1 for a square, 0 when a side is zero. The test for hi
// avoids 0 / 0, whose NaN would upset the comparisons in SplitInto.
float Squareness(std::uint64_t a, std::uint64_t b) {
    const float fa = float(a), fb = float(b);
    const float hi = std::max(fa, fb);
    return hi == 0.0f ? 0.0f : std::min(fa, fb) / hi;
}

void SplitInto(const Rect& rect, unsigned n, std::vector<Rect>& out) {
    if (n == 1) {
        out.push_back(rect);
        return;
    }
    const std::uint64_t W = rect.IsEmpty() ? 0 : std::uint64_t(rect.Width());
    const std::uint64_t H = rect.IsEmpty() ? 0 : std::uint64_t(rect.Height());
    std::uint64_t cols = 1, rows = 1;
    auto sRow = [&] { return Squareness(W / cols, H / (rows + 1)); };
    auto sCol = [&] { return Squareness(W / (cols + 1), H / rows); };
    for (;;) {
        // Each turn adds the line that leaves the squarer cells, a tie going to rows. If that grid
        // would have more than n cells the other direction is tried, and if neither fits the grid
        // is final. A 100 x 100 rect with n = 5 goes from 1 x 1 to two rows, then to 2 x 2, and
        // stops with one cell left over.
        const bool preferRows = sCol() <= sRow();
        const std::uint64_t withRow = cols * (rows + 1), withCol = (cols + 1) * rows;
        if (preferRows ? withRow <= n : withCol <= n) {
            (preferRows ? rows : cols) += 1;
        } else if (preferRows ? withCol <= n : withRow <= n) {
            (preferRows ? cols : rows) += 1;
        } else {
            break;
        }
    }
    const unsigned leftover = unsigned(n - cols * rows);
    const bool leftoverRows = sCol() <= sRow();

    // Cell size along the leftover axis A follows from the area each of the n cells should get.
    // Sizes are 64-bit so that rects past 2^32 pixels still split evenly.
    std::uint64_t cw, ch;
    // In the 100 x 100 example with n = 5, cw is 50 and ch is 2000 / 50 = 40. Two rows end at y =
    // 80, and the strip below, 100 x 20, has the same area of 2000 for the fifth cell.
    if (leftoverRows) {
        cw = W / cols;
        ch = cw == 0 ? 0 : std::min(H, (W * H / n) / cw);
    } else {
        ch = H / rows;
        cw = ch == 0 ? 0 : std::min(W, (W * H / n) / ch);
    }

    if (cw == 0 || ch == 0) {
        // The rect has fewer pixels along an axis than the grid has lines. Stretching empty
        // cells over the rect would make them overlap, and every cell becomes one parallel
        // task writing its own pixels: give each pixel line its own cell instead and leave
        // the remaining cells empty.
        const bool alongX = W >= H;
        const std::uint64_t lines = alongX ? W : H;
        for (unsigned i = 0; i < n; ++i) {
            // An empty rect has zero lines, so all its cells leave here, ahead of the divisions by
            // min(n, lines). A 3 x 1 rect with n = 5 gives three one-pixel cells and two empty
            // ones.
            if (i >= lines) {
                out.push_back(Rect());
                continue;
            }
            const std::uint64_t a = lines * i / std::min<std::uint64_t>(n, lines);
            const std::uint64_t b = lines * (i + 1) / std::min<std::uint64_t>(n, lines);
            out.push_back(alongX ? Rect(rect.x0 + int(a), rect.y0, rect.x0 + int(b), rect.y1)
                                 : Rect(rect.x0, rect.y0 + int(a), rect.x1, rect.y0 + int(b)));
        }
        return;
    }

    const std::size_t first = out.size();
    Rect unionRect;
    bool haveUnion = false;
    int maxX1 = rect.x0, maxY1 = rect.y0;
    for (std::uint64_t i = 0; i < rows; ++i) {
        for (std::uint64_t j = 0; j < cols; ++j) {
            Rect c(rect.x0 + int(j * cw), rect.y0 + int(i * ch),
                   std::min<std::int64_t>(rect.x0 + std::int64_t((j + 1) * cw), rect.x1),
                   std::min<std::int64_t>(rect.y0 + std::int64_t((i + 1) * ch), rect.y1));
            out.push_back(c);
            maxX1 = std::max(maxX1, c.x1);
            maxY1 = std::max(maxY1, c.y1);
            // Empty cells may start beyond the rect, so counting them would move the start of the
            // leftover strip.
            if (!c.IsEmpty()) {
                if (!haveUnion) {
                    unionRect = c;
                    haveUnion = true;
                } else {
                    unionRect = Rect(std::min(unionRect.x0, c.x0), std::min(unionRect.y0, c.y0),
                                     std::max(unionRect.x1, c.x1), std::max(unionRect.y1, c.y1));
                }
            }
        }
    }
    // Integer division can leave pixels over at the far edges. The last row or column is stretched
    // over them, except on the side where the strip takes them: 103 x 100 with n = 4 has columns
    // ending at 51 and 102, and the latter moves to 103.
    const bool extendRows = leftover == 0 || !leftoverRows;
    const bool extendCols = leftover == 0 || leftoverRows;
    for (std::size_t k = first; k < out.size(); ++k) {
        if (extendRows && out[k].y1 == maxY1)
            out[k].y1 = rect.y1;
        if (extendCols && out[k].x1 == maxX1)
            out[k].x1 = rect.x1;
    }
    if (leftover > 0) {
        const Rect strip = leftoverRows ? Rect(rect.x0, unionRect.y1, rect.x1, rect.y1)
                                        : Rect(unionRect.x1, rect.y0, rect.x1, rect.y1);
        SplitInto(strip, leftover, out);
    }
}

}  // namespace

std::vector<Rect> Rect::SplitIntoCells(unsigned n) const {
    std::vector<Rect> out;
    out.reserve(n);
    SplitInto(*this, n, out);
    // Grid rows past the rect's edge and leftover strips of zero width come out empty with
    // coordinates beyond the rect; hand them out as (0, 0, 0, 0) like every other empty cell.
    if (n > 1) {
        for (Rect& cell : out) {
            if (cell.IsEmpty())
                cell = Rect();
        }
    }
    return out;
}

std::vector<Rect> Rect::SplitIntoTiles(int t) const {
    std::vector<Rect> out;
    if (Width() <= 0 || Height() <= 0 || t <= 0)
        return out;
    const std::int64_t count =
        std::int64_t((Height() + t - 1) / t) * std::int64_t((Width() + t - 1) / t);
    out.reserve(std::size_t(count));
    // The first tile may stick out of the rect at the top or right; clipping makes the partial
    // tiles, and the next position is taken from the clipped one. With height 5 and t = 2 the rows
    // are 3 .. 5, 1 .. 3 and 0 .. 1.
    Rect tile(x0, y1 - t, x0 + t, y1);
    for (std::int64_t i = 0; i < count; ++i) {
        const Rect stored = tile.Intersected(*this);
        out.push_back(stored);
        if (stored.x1 >= x1) {
            tile = Rect(x0, stored.y0 - t, x0 + t, stored.y0);
        } else {
            tile = Rect(stored.x1, stored.y0, stored.x1 + t, stored.y1);
        }
    }
    return out;
}

std::vector<Rect> Rect::SplitWrapped(const Rect& query) const {
    std::vector<Rect> out;
    if (query.IsEmpty())
        return out;
    struct Interval {
        int a, b;
    };
    auto intervals = [](int q0, int q1, int d0, int d1, Interval* iv) {
        const int size = d1 - d0;
        // Wrapping the ends of a wider query would lose whole turns: 0 .. 250 on a domain 0 .. 100
        // would shrink to 0 .. 50. An empty domain also returns here, since the query is not
        // empty, so the modulo below has size > 0.
        if (q1 - q0 >= size) {
            iv[0] = {d0, d1};
            return 1;
        }
        const int w0 = PositiveModulo(q0 - d0, size) + d0;
        const int w1 = PositiveModulo(q1 - d0, size) + d0;
        if (w0 < w1) {
            iv[0] = {w0, w1};
            return 1;
        }
        // The query crosses the far edge: 90 .. 120 on 0 .. 100 gives w0 = 90 and w1 = 20, hence
        // 90 .. 100 and 0 .. 20.
        iv[0] = {w0, d1};
        iv[1] = {d0, w1};
        return 2;
    };
    Interval xs[2], ys[2];
    const int nx = intervals(query.x0, query.x1, x0, x1, xs);
    const int ny = intervals(query.y0, query.y1, y0, y1, ys);
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j)
            out.push_back(Rect(xs[i].a, ys[j].a, xs[i].b, ys[j].b));
    }
    return out;
}

int CeilToInt(double v) {
    return int(std::ceil(v));
}

}  // namespace pigmora
