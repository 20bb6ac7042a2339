/*
 * Scans an edge mask row by row and walks from each edge pixel not yet visited, first one way and
 * then the other, into a single polyline of spaced points. The polyline is cut at sharp turns, the
 * pieces go to the derived class's AddCurveStrokes, and the finished paths are coloured in a last
 * pass. One visited mask is shared by all walks of a trace, so a pixel used by one stroke does not
 * start another. The spacing in strokeWidth has to be set before a chain is traced. The free
 * functions work on point lists and the guide image only and touch no generator state.
 */
#include "strokes/CurvedEdgeStrokes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pigmora {

namespace {

// The fixed neighbour order every test of the walk uses; it decides which branch a walk takes.
constexpr int kNeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

bool Inside(const Rect& r, int x, int y) {
    return x >= r.x0 && y >= r.y0 && x < r.x1 && y < r.y1;
}

double Distance(DoublePoint a, DoublePoint b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

DoublePoint ToDouble(IntPoint p) {
    return {double(p.x), double(p.y)};
}

// The bounds test comes first and short-circuits, so no pixel pointer is taken outside `within`.
// Both masks are read at the same coordinates, so both must cover that rectangle.
template <typename T>
bool IsOpen(const SingleChannelImage<unsigned char>& visited, const SingleChannelImage<T>& edges,
            const Rect& within, int x, int y) {
    return Inside(within, x, y) && *visited.ValuePointer(x, y) == 0 &&
           *edges.ValuePointer(x, y) != 0;
}

}  // namespace

DoublePoint GuideGradientAt(const SingleChannelImage<unsigned short>& guide, IntPoint p) {
    const double gx =
        (double(guide.ValueAt(p.x + 1, p.y)) - double(guide.ValueAt(p.x - 1, p.y))) * 0.5;
    const double gy =
        (double(guide.ValueAt(p.x, p.y + 1)) - double(guide.ValueAt(p.x, p.y - 1))) * 0.5;
    return {gx, gy};
}

void PolylineToBezierPath(const SingleChannelImage<unsigned short>& guide,
                          const std::vector<DoublePoint>& polyline, double length,
                          std::vector<DoublePoint>& out) {
    out.clear();
    const std::size_t n = polyline.size();
    if (n == 0)
        return;
    const DoublePoint p0 = polyline[0];
    if (n == 1) {
        // floor(v + 0.5) rounds to the nearest pixel for negative values too, where a plain cast
        // would truncate towards zero: -0.6 gives -1, not 0.
        const IntPoint p{int(std::floor(p0.x + 0.5)), int(std::floor(p0.y + 0.5))};
        const DoublePoint g = GuideGradientAt(guide, p);
        const float gx = float(g.x), gy = float(g.y);
        DoublePoint d{1.0, 0.0};
        // The gradient turned by a quarter turn runs along the level line. A flat guide keeps the
        // horizontal default: p0 = (10, 10) with length 6 gives (7, 10), (9, 10), (11, 10), (13,
        // 10).
        if (std::sqrt(gx * gx + gy * gy) > 0.0f)
            d = {g.y, -g.x};
        d = UnitVector(d);
        const DoublePoint a{p0.x - d.x * length * 0.5, p0.y - d.y * length * 0.5};
        const DoublePoint b{p0.x + d.x * length * 0.5, p0.y + d.y * length * 0.5};
        out.push_back(a);
        out.push_back({a.x + (b.x - a.x) / 3.0, a.y + (b.y - a.y) / 3.0});
        out.push_back({a.x + (b.x - a.x) * 2.0 / 3.0, a.y + (b.y - a.y) * 2.0 / 3.0});
        out.push_back(b);
        return;
    }
    if (n == 2) {
        const DoublePoint p1 = polyline[1];
        // Only the two ends are final here; both branches below overwrite the inner control points
        // out[1] and out[2].
        out.assign({p0, p0, p0, p1});
        const IntPoint a{int(p0.x), int(p0.y)}, b{int(p1.x), int(p1.y)};
        const Rect inner = guide.GetRect().Inflated(-1);
        // The rectangle is shrunk by one so that the four neighbours of either end lie inside the
        // guide. If one end fails, the segment becomes a straight line with its controls at the
        // thirds.
        if (Inside(inner, a.x, a.y) && Inside(inner, b.x, b.y)) {
            auto I = [&](int x, int y) { return double(guide.ValueAt(x, y)); };
            // The differences are not halved as in GuideGradientAt, because only their direction
            // is used.
            const DoublePoint ga{I(a.x + 1, a.y) - I(a.x - 1, a.y),
                                 I(a.x, a.y + 1) - I(a.x, a.y - 1)};
            const DoublePoint gb{I(b.x + 1, b.y) - I(b.x - 1, b.y),
                                 I(b.x, b.y + 1) - I(b.x, b.y - 1)};
            const DoublePoint back{p0.x - p1.x, p0.y - p1.y};
            const DoublePoint fwd{p1.x - p0.x, p1.y - p0.y};
            DoublePoint tA, tB;
            if (ga.x != 0.0 || ga.y != 0.0) {
                tA = UnitVector({ga.y, -ga.x});
                // A level line has two directions. tA is turned to point away from p1 and tB away
                // from p0, so subtracting them below places each control point towards the other
                // end, not behind its own. On a flat guide (0, 0) to (9, 0) gives controls (3, 0)
                // and (6, 0).
                if (tA.x * back.x + tA.y * back.y < 0.0)
                    tA = {-tA.x, -tA.y};
            } else {
                tA = UnitVector(back);
            }
            if (gb.x != 0.0 || gb.y != 0.0) {
                tB = UnitVector({gb.y, -gb.x});
                if (tB.x * fwd.x + tB.y * fwd.y < 0.0)
                    tB = {-tB.x, -tB.y};
            } else {
                tB = UnitVector(fwd);
            }
            const double L = Distance(p1, p0) / 3.0;
            out[1] = {p0.x - tA.x * L, p0.y - tA.y * L};
            out[2] = {p1.x - tB.x * L, p1.y - tB.y * L};
        } else {
            out[1] = {p0.x + (p1.x - p0.x) / 3.0, p0.y + (p1.y - p0.y) / 3.0};
            out[2] = {p0.x + (p1.x - p0.x) * 2.0 / 3.0, p0.y + (p1.y - p0.y) * 2.0 / 3.0};
        }
        return;
    }
    // Each segment adds its start and two controls, and the last point is added once after the
    // loop: 4 points give 10.
    out.reserve(3 * (n - 1) + 1);
    const DoublePoint p1 = polyline[1], p2 = polyline[2];
    const double h = Distance(p0, p1) / 3.0;
    DoublePoint T = UnitVector({p2.x - p0.x, p2.y - p0.y});
    T = {T.x * h, T.y * h};
    const DoublePoint u = UnitVector({p1.x - p0.x, p1.y - p0.y});
    const double tu = T.x * u.x + T.y * u.y;
    // There is no point before p0 to take a tangent from, so the direction p0 to p2 is mirrored
    // about the first chord. S is placed behind p0 so that the loop's first pass leaves along R.
    // For (0, 0), (3, 0), (3, 3) the curve starts towards (0.71, -0.71), away from the side it
    // later bends to.
    const DoublePoint R{2.0 * tu * u.x - T.x, 2.0 * tu * u.y - T.y};
    DoublePoint S{p0.x - R.x, p0.y - R.y};
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const DoublePoint pi = polyline[i], pn = polyline[i + 1];
        const double hi = Distance(pi, pn) / 3.0;
        // S is the previous segment's second control point. Leaving pi along the line from S keeps
        // the tangent continuous across the joint; any other direction would show as a kink.
        const DoublePoint out1 = UnitVector({pi.x - S.x, pi.y - S.y});
        const DoublePoint H1{pi.x + out1.x * hi, pi.y + out1.y * hi};
        DoublePoint H2;
        if (i + 2 < n) {
            const DoublePoint pnn = polyline[i + 2];
            // The tangent at pn is parallel to the chord between its two neighbours, and H2 lies a
            // third of this segment's length back along it. The next pass picks that direction up
            // again through S.
            const DoublePoint t = UnitVector({pnn.x - pi.x, pnn.y - pi.y});
            H2 = {pn.x - t.x * hi, pn.y - t.y * hi};
        } else {
            DoublePoint Tp = UnitVector({H1.x - pi.x, H1.y - pi.y});
            Tp = {Tp.x * hi, Tp.y * hi};
            const DoublePoint c{pi.x - pn.x, pi.y - pn.y};
            // The last segment has no following point, so H2 is H1 mirrored across the
            // perpendicular bisector of the chord. With pi = (0, 0), pn = (6, 0) and H1 = (1.2,
            // 1.6), H2 is (4.8, 1.6).
            const DoublePoint m = UnitVector({-c.y, c.x});
            const double tm = Tp.x * m.x + Tp.y * m.y;
            H2 = {pn.x + (2.0 * tm * m.x - Tp.x), pn.y + (2.0 * tm * m.y - Tp.y)};
        }
        out.push_back(pi);
        out.push_back(H1);
        out.push_back(H2);
        S = H2;
    }
    out.push_back(polyline[n - 1]);
}

void ExtendPolylineEnds(std::vector<DoublePoint>& points, double distance, const Rect& clamp) {
    const std::size_t n = points.size();
    if (n < 2)
        return;
    DoublePoint d = UnitVector({points[0].x - points[1].x, points[0].y - points[1].y});
    points[0] =
        clamp.ClampPointDouble({points[0].x + d.x * distance, points[0].y + d.y * distance});
    // With two points this chord starts at the first end already moved, so if the clamp shifted
    // that end sideways, the second one follows the new direction.
    d = UnitVector({points[n - 1].x - points[n - 2].x, points[n - 1].y - points[n - 2].y});
    points[n - 1] = clamp.ClampPointDouble(
        {points[n - 1].x + d.x * distance, points[n - 1].y + d.y * distance});
}

template <typename T>
bool CurvedEdgeStrokes<T>::NextEdgeNeighbour(IntPoint p, IntPoint& neighbour,
                                             SingleChannelImage<unsigned char>& visited,
                                             const SingleChannelImage<T>& edgeMask) const {
    const Rect& full = visited.GetRect();
    // Marking p is what makes the walk end: a pixel that was stepped on is not found again. The
    // search below stays one pixel inside the mask, so a pixel it returns has all eight neighbours
    // in the mask.
    if (Inside(full, p.x, p.y))
        *visited.ValuePointer(p.x, p.y) = 1;
    const Rect within = full.Inflated(-1);
    for (int k = 0; k < 8; ++k) {
        const int x = p.x + kNeighbourDx[k], y = p.y + kNeighbourDy[k];
        if (IsOpen(visited, edgeMask, within, x, y)) {
            neighbour = {x, y};
            return true;
        }
    }
    return false;
}

template <typename T>
bool CurvedEdgeStrokes<T>::HasOpenNeighbour(IntPoint p,
                                            const SingleChannelImage<unsigned char>& visited,
                                            const SingleChannelImage<T>& edgeMask) const {
    const Rect& full = visited.GetRect();
    if (!Inside(full, p.x, p.y))
        return false;
    // Tests against the full rectangle, unlike NextEdgeNeighbour, so an open pixel on the
    // outermost ring counts here although the walk will not step onto it.
    for (int k = 0; k < 8; ++k)
        if (IsOpen(visited, edgeMask, full, p.x + kNeighbourDx[k], p.y + kNeighbourDy[k]))
            return true;
    return false;
}

template <typename T>
bool CurvedEdgeStrokes<T>::FindReverseStart(IntPoint p, IntPoint& start,
                                            const SingleChannelImage<unsigned char>& visited,
                                            const SingleChannelImage<T>& edgeMask) const {
    if (!Inside(visited.GetRect(), p.x, p.y))
        return false;
    if (HasOpenNeighbour(p, visited, edgeMask)) {
        start = p;
        return true;
    }
    // A neighbour only has to have an open pixel beside it; it may itself be visited or no edge at
    // all. The second walk can therefore resume across a one-pixel gap next to p.
    for (int k = 0; k < 8; ++k) {
        const IntPoint n{p.x + kNeighbourDx[k], p.y + kNeighbourDy[k]};
        if (HasOpenNeighbour(n, visited, edgeMask)) {
            start = n;
            return true;
        }
    }
    return false;
}

template <typename T>
int CurvedEdgeStrokes<T>::TraceEdgeChain(std::vector<DoublePoint>& points, IntPoint start,
                                         SingleChannelImage<unsigned char>& visited,
                                         const SingleChannelImage<T>& edgeMask) const {
    if (points.empty())
        points.push_back(ToDouble(start));
    // A loop, not a recursion: long edges of large photos would exhaust the stack.
    IntPoint a = start, b = start, n;
    // a is the current pixel and b the one before it. At a dead end the walk tries b once more,
    // which lets it leave a one-pixel spur, and it stops when neither has an open neighbour.
    for (;;) {
        if (NextEdgeNeighbour(a, n, visited, edgeMask)) {
            b = a;
            a = n;
        } else if (NextEdgeNeighbour(b, n, visited, edgeMask)) {
            // Steps back to b, not on to n. n is still unmarked, so the next pass finds it again
            // from b and moves there; the same distance test then does not add it twice, since an
            // n just added is at distance 0.
            a = b;
        } else {
            break;
        }
        if (Distance(ToDouble(n), points.back()) >= strokeWidth)
            points.push_back(ToDouble(n));
    }
    // Keeps the tail of a chain that ended between two spaced points, using the pixel before the
    // last one reached. With spacing 5 and a run from x = 0 to 9 the points are 0, 5 and 8, so
    // this point may lie closer than the spacing.
    if (Distance(ToDouble(b), points.back()) > strokeWidth * 0.5)
        points.push_back(ToDouble(b));
    return 0;
}

template <typename T>
void CurvedEdgeStrokes<T>::CutAtCorners(std::vector<StrokePath>& paths, float width,
                                        const std::vector<DoublePoint>& points,
                                        std::vector<DoublePoint>& piece, int minPoints) {
    const std::size_t minCount = std::size_t(std::max(2, minPoints));
    int status = 0;
    piece.clear();
    if (points.empty())
        return;
    piece.push_back(points[0]);
    // This start value is not read: a piece needs two points before the corner test runs, and dir
    // has been set from real points by then.
    DoublePoint dir{1.0, 0.0};
    for (std::size_t o = 1; o < points.size(); ++o) {
        const DoublePoint p = points[o];
        if (piece.size() >= minCount) {
            const DoublePoint d = UnitVector({p.x - piece.back().x, p.y - piece.back().y});
            // dir points backwards and d forwards, so going straight on gives -1, a right angle 0
            // and a full reversal 1; a larger cosine is a sharper turn. With splitCosine = -0.2
            // the right angle (0, 0), (5, 0), (5, 5) is cut, with 0.5 it is not. Corners met while
            // the piece has fewer than minCount points are passed over.
            if (dir.x * d.x + dir.y * d.y > splitCosine) {
                AddCurveStrokes(status, paths, width, piece);
                // Copied because clear() destroys the element; the corner both ends the old piece
                // and starts the new one.
                const DoublePoint corner = piece.back();
                piece.clear();
                piece.push_back(corner);
            }
            piece.push_back(p);
        } else {
            // Only a piece that was still short grows here; a freshly cut piece already holds
            // the corner and p, and must not take p twice.
            piece.push_back(p);
        }
        dir = UnitVector({points[o - 1].x - p.x, points[o - 1].y - p.y});
    }
    // A remainder with fewer than minCount points is dropped.
    if (piece.size() >= minCount)
        AddCurveStrokes(status, paths, width, piece);
}

template <typename T>
void CurvedEdgeStrokes<T>::TraceEdgeCurves(std::vector<StrokePath>& paths, float width,
                                           AbortTester& abort, ProgressUpdateSink* progress,
                                           float minWidth, int minPoints) {
    const Rect full = edges->GetRect();
    const Rect inner = full.Inflated(-1);
    // The signed product: a negative inner width times a positive height is not 0, so such a
    // mask still empties the list. 64 bits, so that no huge mask wraps to 0.
    const std::int64_t area = std::int64_t(inner.Width()) * std::int64_t(inner.Height());
    if (area == 0)
        return;
    const float W = std::max(2.0f, width);
    // Width 10 with factor 0.5 gives 5; width 4 gives 2, raised to 3. At 3 or more, half the
    // spacing exceeds a diagonal step of 1.41, so a second walk that stops at once adds no point
    // beside p.
    strokeWidth = std::max(double(W) * widthFactor, 3.0);
    paths.clear();
    if (!inner.IsEmpty()) {
        SingleChannelImage<unsigned char> visited(full);
        visited.Fill(0);
        std::vector<DoublePoint> points;
        points.reserve(std::size_t(std::max(full.Width(), full.Height()) / 4));
        std::vector<DoublePoint> piece;
        piece.reserve(100);
        const double total = double(inner.Width()) * double(inner.Height());
        double done = 0.0;
        for (int y = inner.y0; y < inner.y1; ++y) {
            abort.ThrowIfAborted();
            for (int x = inner.x0; x < inner.x1; ++x) {
                unsigned char& v = *visited.ValuePointer(x, y);
                // Marking pixels that are no edge changes no walk, since IsOpen also requires a
                // non-zero edge value.
                if (v != 0 || *edges->ValuePointer(x, y) == 0) {
                    v = 1;
                    continue;
                }
                v = 1;
                const IntPoint p{x, y};
                points.clear();
                points.push_back(ToDouble(p));
                TraceEdgeChain(points, p, visited, *edges);
                IntPoint q;
                if (FindReverseStart(p, q, visited, *edges)) {
                    // The first walk leads away from p. Reversing puts p last, so the second walk
                    // appends on its other side: p, A, B becomes B, A, p and then goes on with C,
                    // D.
                    std::reverse(points.begin(), points.end());
                    TraceEdgeChain(points, q, visited, *edges);
                }
                // The pixels of a polyline that is too short stay visited, so the scan does not
                // try them again.
                if (points.size() >= std::size_t(std::max(2, minPoints)))
                    CutAtCorners(paths, W, points, piece, minPoints);
            }
            done += inner.Width();
            if (progress)
                progress->Update(done / total);
        }
    }
    for (StrokePath& path : paths) {
        // The width is raised first, so ColorStroke sees the final one.
        path.width = double(std::max(minWidth, float(path.width)));
        ColorStroke(path);
    }
}

template class CurvedEdgeStrokes<unsigned char>;

}  // namespace pigmora
