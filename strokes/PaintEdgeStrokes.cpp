/*
 * Lays paint strokes beside a traced edge piece, in one pass for each side. AddCurveStrokes fits
 * Bezier segments to the piece, shifts them sideways with OffsetBezierSegment and gathers them in
 * path while the photograph's colour stays near a reference. When it departs, or the stroke has
 * too many segments, EmitStroke closes the stroke and ExtractBezierSection supplies the curve
 * parts before and after the gap. ColorStroke separately takes a path's colour from the photograph
 * and varies it. The segment vectors, path, reference and random generator are members shared by
 * these methods, so calls on one object must not overlap.
 */
#include "strokes/PaintEdgeStrokes.h"

#include <algorithm>
#include <cmath>

#include "imageops/ColorJitter.h"

namespace pigmora {

namespace {

double Distance(DoublePoint a, DoublePoint b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

IntPoint Nearest(DoublePoint p) {
    return {int(std::floor(p.x + 0.5)), int(std::floor(p.y + 0.5))};
}

DoublePoint BezierAt(const std::vector<DoublePoint>& q, double t) {
    const double s = 1.0 - t;
    const double a = s * s * s, b = 3.0 * t * s * s, c = 3.0 * t * t * s, d = t * t * t;
    return {a * q[0].x + b * q[1].x + c * q[2].x + d * q[3].x,
            a * q[0].y + b * q[1].y + c * q[2].y + d * q[3].y};
}

// Zero when the two vectors are parallel or one of them is zero, which serves as the straightness
// test below.
double Cross(DoublePoint p, DoublePoint q) {
    return p.x * q.y - p.y * q.x;
}

DoublePoint Sub(DoublePoint a, DoublePoint b) {
    return {a.x - b.x, a.y - b.y};
}

}  // namespace

// Moves both ends by d along their normals and rebuilds the inner control points, an approximation
// of the parallel curve. The end vector e points backwards, so its normal has the opposite signs
// to land on the same side. A segment from (0, 0) to (9, 0) with d = 2 and side set moves to y =
// -2. q and out must be different vectors, since out is written before q is last read.
void OffsetBezierSegment(const std::vector<DoublePoint>& q, std::vector<DoublePoint>& out, double d,
                         bool side) {
    out.resize(4);
    const DoublePoint a = Sub(q[1], q[0]), e = Sub(q[2], q[3]);
    const DoublePoint startNormal = side ? UnitVector({a.y, -a.x}) : UnitVector({-a.y, a.x});
    const DoublePoint endNormal = side ? UnitVector({-e.y, e.x}) : UnitVector({e.y, -e.x});
    const DoublePoint o0{q[0].x + startNormal.x * d, q[0].y + startNormal.y * d};
    const DoublePoint o3{q[3].x + endNormal.x * d, q[3].y + endNormal.y * d};
    out[0] = o0;
    out[3] = o3;
    // All control points lie practically on one line, so the inner ones go to the thirds and the
    // result is straight.
    if (std::fabs(Cross(Sub(q[1], q[0]), Sub(q[2], q[1]))) < 1e-5 &&
        std::fabs(Cross(Sub(q[2], q[1]), Sub(q[3], q[2]))) < 1e-5) {
        out[1] = {o0.x + (o3.x - o0.x) / 3.0, o0.y + (o3.y - o0.y) / 3.0};
        out[2] = {o0.x + (o3.x - o0.x) * 2.0 / 3.0, o0.y + (o3.y - o0.y) * 2.0 / 3.0};
    } else {
        // Handles a third of the new chord long follow the original end tangents. The second
        // tangent points back into the curve, so both handles are added.
        const double L = Distance(o0, o3) / 3.0;
        const DoublePoint t0 = UnitVector(Sub(q[1], q[0])), t1 = UnitVector(Sub(q[2], q[3]));
        out[1] = {o0.x + t0.x * L, o0.y + t0.y * L};
        out[2] = {o3.x + t1.x * L, o3.y + t1.y * L};
    }
}

// The ends of the section lie exactly on the curve; the inner points are set a third of the chord
// along the directions there. The second direction points forwards, hence the subtraction for
// out[2].
int ExtractBezierSection(const std::vector<DoublePoint>& q, std::vector<DoublePoint>& out,
                         double t0, double t1) {
    out.resize(4);
    const DoublePoint o0 = BezierAt(q, t0), o3 = BezierAt(q, t1);
    const double L = Distance(o3, o0) / 3.0;
    auto tangent = [&](double t) -> DoublePoint {
        const double x = (q[1].x - q[0].x) +
                         2.0 * t * (q[2].x + 2.0 * q[3].x - q[0].x - 2.0 * q[1].x) +
                         3.0 * t * t * (q[0].x + q[1].x - q[2].x - q[3].x);
        const double y = (q[1].y - q[0].y) +
                         2.0 * t * (q[2].y + 2.0 * q[3].y - q[0].y - 2.0 * q[1].y) +
                         3.0 * t * t * (q[0].y + q[1].y - q[2].y - q[3].y);
        return UnitVector({x, y});
    };
    const DoublePoint d0 = tangent(t0), d1 = tangent(t1);
    out[0] = o0;
    out[1] = {o0.x + d0.x * L, o0.y + d0.y * L};
    out[2] = {o3.x - d1.x * L, o3.y - d1.y * L};
    out[3] = o3;
    return 0;
}

template <typename T>
PaintEdgeStrokes<T>::PaintEdgeStrokes(const Image<T>* colour,
                                      const SingleChannelImage<unsigned short>* guide,
                                      const SingleChannelImage<T>* edges,
                                      const SingleChannelImage<float>* strength,
                                      double colourThreshold, double breakFraction,
                                      double splitCosine, double maxSegments, double offsetFactor,
                                      double widthFactor, float jitterAmount, int seed)
    : CurvedEdgeStrokes<T>(widthFactor, splitCosine, edges, guide, colour),
      colourThreshold(colourThreshold),
      breakFraction(breakFraction),
      offsetFactor(offsetFactor),
      maxSegments(maxSegments),
      offsetSegment(4),
      sourceSegment(4),
      section(4),
      strength(strength),
      colourView(colour->format),
      reference(colour->format),
      jitterAmount(jitterAmount),
      seed(seed),
      random(seed) {
    bezier.reserve(31);
    path.reserve(10);
    random.SetSeed(seed);
}

// Copies the pixel's components, so the reference stays fixed while the walk moves on. Clamping is
// needed because a shifted curve may leave the image.
template <typename T>
void PaintEdgeStrokes<T>::SetReference(IntPoint p) {
    const Image<T>& image = *this->colour;
    const IntPoint q = image.GetRect().ClampPoint(p);
    const T* px = image.PixelPointer(q.x, q.y);
    for (int c = 0; c < reference.format.totalChannels; ++c)
        reference[c] = px[c];
}

// Narrows a single segment to its chord, but to no less than half the width: width 20 with chord 6
// gives 10. The path member is left as it is; the caller restarts it for the next stroke.
template <typename T>
void PaintEdgeStrokes<T>::EmitStroke(std::vector<StrokePath>& paths, double width,
                                     double extension) {
    stroke.width = width;
    stroke.points.assign(path.begin(), path.end());
    if (stroke.points.size() == 4) {
        const double chord = Distance(stroke.points[0], stroke.points[3]);
        stroke.width = std::max(std::min(stroke.width, chord), 0.5 * stroke.width);
    }
    ExtendPolylineEnds(stroke.points, extension, this->colour->GetRect());
    AppendStrokePath(paths, stroke);
}

template <typename T>
void PaintEdgeStrokes<T>::AddCurveStrokes(int& status, std::vector<StrokePath>& paths, float width,
                                          const std::vector<DoublePoint>& piece) {
    status = 0;
    if (piece.empty())
        return;
    const double W = width;
    const double offset = 0.5 * W * offsetFactor;
    PolylineToBezierPath(*this->guide, piece, W, bezier);
    const int nseg = int((bezier.size() - 1) / 3);
    // The fraction is turned into a whole 8-bit channel difference, cut downwards: 0.1 gives 25.
    const int threshold = int(std::clamp(colourThreshold, 0.0, 1.0) * 255.0);
    const double segmentLimit = std::floor(maxSegments);
    const Image<T>& image = *this->colour;
    const Rect& colourRect = image.GetRect();
    const int k = image.format.colorChannels;

    for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
        const bool side = sideIndex == 1;
        path.clear();
        // Holds for the rest of this side's pass and suppresses its final stroke; strokes closed
        // at a break are emitted regardless.
        bool blocked = false;
        int segCount = 0;
        double u = W;
        for (int v = 0; v < nseg; ++v) {
            // Works on a copy, so straightening the segment leaves the fitted curve unchanged for
            // the other side.
            std::copy(bezier.begin() + 3 * v, bezier.begin() + 3 * v + 4, sourceSegment.begin());
            std::vector<DoublePoint>& q = sourceSegment;
            // A lone segment shorter than three quarters of the width is straightened and shifted
            // only half as far. At width 20 this applies below 15 pixels, and with offsetFactor 1
            // the shift is 5 instead of 10.
            if (nseg == 1 && Distance(q[0], q[3]) < 0.75 * W) {
                q[1] = {q[0].x + (q[3].x - q[0].x) / 3.0, q[0].y + (q[3].y - q[0].y) / 3.0};
                q[2] = {q[0].x + (q[3].x - q[0].x) * 2.0 / 3.0,
                        q[0].y + (q[3].y - q[0].y) * 2.0 / 3.0};
                OffsetBezierSegment(q, offsetSegment, 0.5 * offset, side);
            } else {
                OffsetBezierSegment(q, offsetSegment, offset, side);
            }
            const std::vector<DoublePoint>& e = offsetSegment;
            if (v == 0) {
                SetReference(Nearest(e[0]));
                path.push_back(colourRect.ClampPointDouble(e[0]));
            }
            if (strength) {
                const Rect& sr = strength->GetRect();
                // The four control points are tested, not points along the curve. Those outside
                // the strength image have no effect.
                for (const DoublePoint& p : e) {
                    const int x = int(p.x), y = int(p.y);
                    if (x >= sr.x0 && y >= sr.y0 && x < sr.x1 &&
                        y<sr.y1&& * strength->ValuePointer(x, y)> 1.0f)
                        blocked = true;
                }
            }
            // Counts samples along the shifted curve whose colour differs from the reference by
            // more than the threshold. Each weighs a tenth in the break test, so a breakFraction
            // of 0.5 is reached at five.
            int count = 0;
            for (double t = 0.0; t < 1.0; t += 0.1) {
                const IntPoint s = colourRect.ClampPoint(Nearest(BezierAt(e, t)));
                const T* px = image.PixelPointer(s.x, s.y);
                double sum = 0.0;
                for (int c = 0; c < k; ++c) {
                    const double diff = double(px[c]) - double(reference[c]);
                    sum += diff * diff;
                }
                if (std::sqrt(sum) * 0.5773502691896258 > threshold)
                    ++count;
            }
            const double chord = Distance(e[0], e[3]);
            // The second test lets a stroke pass the limit by one: with a limit of 3 it breaks
            // once four segments are held. The old stroke runs to the middle of this segment and
            // the new one starts at 0.6, which leaves a gap between them.
            if (breakFraction <= count * 0.1 || segmentLimit < segCount) {
                ExtractBezierSection(offsetSegment, section, 0.0, 0.5);
                path.push_back(section[1]);
                path.push_back(section[2]);
                path.push_back(section[3]);
                EmitStroke(paths, u, (nseg > 1 ? 0.5 : 0.2) * u);
                ExtractBezierSection(offsetSegment, section, 0.6, 1.0);
                path.assign(section.begin(), section.end());
                // The tail of this segment already belongs to the new stroke, so it counts as the
                // first one. Width and reference start afresh as well, or the new stroke would be
                // judged by the old colour.
                segCount = 1;
                u = W;
                SetReference(Nearest(section[0]));
            } else if (chord > 2.0) {
                path.push_back(e[1]);
                path.push_back(e[2]);
                path.push_back(e[3]);
                ++segCount;
                // The width shrinks to the shortest chord gathered so far, so a stroke is not
                // wider than its segments are long.
                u = std::min(u, chord);
            } else {
                // A segment of two pixels or less only moves the last point. This keeps three
                // points per added segment after the first, as a Bezier path needs, and path
                // already has a point here.
                path.back() = e[3];
            }
        }
        // A path that still holds just its start, because the segments were too short, gives no
        // stroke.
        if (path.size() > 1 && !blocked)
            EmitStroke(paths, u, 0.2 * u);
    }
}

// Reads the photograph near the second point, an inner control point, instead of the extended end.
// The variation draws from the object's generator, so the order in which paths are coloured
// affects their colours.
template <typename T>
void PaintEdgeStrokes<T>::ColorStroke(StrokePath& path) {
    if (path.points.empty())
        return;
    const Image<T>& image = *this->colour;
    const DoublePoint at = path.points[std::min<std::size_t>(1, path.points.size() - 1)];
    const IntPoint q = image.GetRect().ClampPoint(Nearest(at));
    colourView.format = image.format;
    // The view points into the image, so the components are copied to the path before they are
    // varied and the photograph stays unchanged.
    colourView.values = image.PixelPointer(q.x, q.y);
    path.color.format = image.format;
    for (int c = 0; c < image.format.totalChannels; ++c)
        path.color[c] = colourView[c];
    JitterColor(path.color, jitterAmount, random);
}

template class PaintEdgeStrokes<unsigned char>;

}  // namespace pigmora
