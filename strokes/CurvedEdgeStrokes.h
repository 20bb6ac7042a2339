// CurvedEdgeStrokes: the shared base of the edge-stroke generators. TraceEdgeCurves walks an
// edge mask (non-zero byte = edge pixel) into polylines whose points lie at least the stroke
// spacing apart, cuts them at sharp corners and hands every piece to the generator's
// AddCurveStrokes, which appends StrokePaths; afterwards every path gets a minimum width and
// its colour through ColorStroke.
//
// Units: image pixels. The walk never enters the outermost ring of the edge mask; it is a
// loop bounded by twice the mask's pixel count (no recursion). Same input, same paths.
//
// Also the path helpers that other path builders share: PolylineToBezierPath,
// ExtendPolylineEnds and GuideGradientAt.
//
// Threading: a generator and its output list belong to one setup task; the edge, guide and
// colour images are only read.
#pragma once

#include <cmath>
#include <vector>

#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "strokes/StrokePath.h"

namespace pigmora {

// v / |v|, and (1, 0) when |v| < 1e-10. Inline: the path tracers call it twice a step.
inline DoublePoint UnitVector(DoublePoint v) {
    const double len = std::sqrt(v.x * v.x + v.y * v.y);
    if (len < 1e-10)
        return {1.0, 0.0};
    return {v.x / len, v.y / len};
}

// UnitVector(u), bit for bit, for a u that UnitVector made (or its negation): its squared
// length is then 1 or within a few ulps of it, and where it is 1 or 1 + 2^-52, the only two
// doubles whose square roots round to 1, dividing by that length of exactly 1 gives u itself,
// so the root and the divisions are skipped.
inline DoublePoint UnitVectorOfUnit(DoublePoint u) {
    constexpr double kOneAndAnUlp = 1.0 + 0x1p-52;
    const double q = u.x * u.x + u.y * u.y;
    return q == 1.0 || q == kOneAndAnUlp ? u : UnitVector(u);
}

// Central difference of the guide at p, halved; samples outside read the outside value.
DoublePoint GuideGradientAt(const SingleChannelImage<unsigned short>& guide, IntPoint p);

// Control points (3k + 1 for k segments) of a smooth cubic Bezier curve through the polyline
// (at least one point). One point: a straight segment of the given length centred on it along
// the guide's level line. Two points: one segment leaving each end along the level line.
// Three or more: the guide is not used. out is emptied first.
void PolylineToBezierPath(const SingleChannelImage<unsigned short>& guide,
                          const std::vector<DoublePoint>& polyline, double length,
                          std::vector<DoublePoint>& out);

// Lengthens both ends by distance along the end chords, clamping each moved end into clamp
// ([x0, x1-1] x [y0, y1-1]). Fewer than two points: unchanged.
void ExtendPolylineEnds(std::vector<DoublePoint>& points, double distance, const Rect& clamp);

template <typename T>
class CurvedEdgeStrokes {
public:
    CurvedEdgeStrokes(double widthFactor, double splitCosine, const SingleChannelImage<T>* edges,
                      const SingleChannelImage<unsigned short>* guide, const Image<T>* colour)
        : widthFactor(widthFactor),
          splitCosine(splitCosine),
          edges(edges),
          guide(guide),
          colour(colour) {}
    // Virtual: generators may be owned and destroyed through a base pointer.
    virtual ~CurvedEdgeStrokes() = default;

    // Fills paths (emptied first) with the strokes of the whole edge mask. width is raised to
    // 2; the spacing is max(width x widthFactor, 3). minPoints (at least 2; lower values are
    // raised to 2) is the shortest polyline piece handed on; every path's width is raised to
    // minWidth. Throws RenderAbortException (paths partly filled, uncoloured) and
    // std::bad_alloc. progress may be null.
    void TraceEdgeCurves(std::vector<StrokePath>& paths, float width, AbortTester& abort,
                         ProgressUpdateSink* progress, float minWidth, int minPoints);

    // Appends one polyline piece's strokes to paths. status is not read by the trace.
    virtual void AddCurveStrokes(int& status, std::vector<StrokePath>& paths, float width,
                                 const std::vector<DoublePoint>& piece) = 0;
    virtual void ColorStroke(StrokePath& path) = 0;

    // The walk's steps, public for tests. visited has the edge mask's full rectangle.
    int TraceEdgeChain(std::vector<DoublePoint>& points, IntPoint start,
                       SingleChannelImage<unsigned char>& visited,
                       const SingleChannelImage<T>& edgeMask) const;
    // Sets p visited; the first open neighbour inside the visited rectangle shrunk by 1.
    bool NextEdgeNeighbour(IntPoint p, IntPoint& neighbour,
                           SingleChannelImage<unsigned char>& visited,
                           const SingleChannelImage<T>& edgeMask) const;
    bool HasOpenNeighbour(IntPoint p, const SingleChannelImage<unsigned char>& visited,
                          const SingleChannelImage<T>& edgeMask) const;
    bool FindReverseStart(IntPoint p, IntPoint& start,
                          const SingleChannelImage<unsigned char>& visited,
                          const SingleChannelImage<T>& edgeMask) const;

    // Cuts a traced polyline at vertices whose cosine exceeds splitCosine and hands the pieces
    // (at least minPoints points; a cut piece repeats the corner point) to AddCurveStrokes.
    // piece is the reused work list.
    void CutAtCorners(std::vector<StrokePath>& paths, float width,
                      const std::vector<DoublePoint>& points, std::vector<DoublePoint>& piece,
                      int minPoints);

    double widthFactor;
    double strokeWidth = 0.0;  // spacing of traced points, set by TraceEdgeCurves
    double splitCosine;
    const SingleChannelImage<T>* edges;
    const SingleChannelImage<unsigned short>* guide;
    const Image<T>* colour;

protected:
    CurvedEdgeStrokes(const CurvedEdgeStrokes&) = default;
    CurvedEdgeStrokes& operator=(const CurvedEdgeStrokes&) = default;
};

extern template class CurvedEdgeStrokes<unsigned char>;

}  // namespace pigmora
