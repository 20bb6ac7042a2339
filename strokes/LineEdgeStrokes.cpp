/*
 * Converts a traced edge piece to a single black stroke along the edge. AddCurveStrokes fits
 * Bezier segments, derives the width from the number of control points, extends the ends and
 * appends the path; ColorStroke gives a path the fixed colour prepared in the constructor. The
 * point vectors and the stroke are reused between calls.
 */
#include "strokes/LineEdgeStrokes.h"

#include <algorithm>
#include <cmath>

namespace pigmora {

template <typename T>
LineEdgeStrokes<T>::LineEdgeStrokes(const SingleChannelImage<T>* edges,
                                    const SingleChannelImage<unsigned short>* guide,
                                    const Image<T>* colour, double widthFactor, double splitCosine,
                                    double taperBase)
    : CurvedEdgeStrokes<T>(widthFactor, splitCosine, edges, guide, colour),
      taperBase(taperBase),
      fixedColour(PixelFormat(colour->format, true)) {
    bezier.reserve(31);
    points.reserve(10);
    fixedColour.Fill(0);
    // Only alpha is raised to 255, at the position the format gives it; the colours stay zero.
    fixedColour[fixedColour.format.alphaLast ? fixedColour.format.colorChannels : 0] = 255;
}

template <typename T>
void LineEdgeStrokes<T>::AddCurveStrokes(int& status, std::vector<StrokePath>& paths, float w,
                                         const std::vector<DoublePoint>& piece) {
    status = 0;
    if (piece.empty())
        return;
    PolylineToBezierPath(*this->guide, piece, double(w), bezier);
    const std::size_t n = bezier.size();
    const std::size_t nseg = n == 0 ? 0 : (n - 1) / 3;
    const Rect& edgeRect = this->edges->GetRect();
    // Neighbouring segments share a joint, so the first adds four points and later ones three: two
    // segments give seven.
    points.clear();
    for (std::size_t s = 0; s < nseg; ++s) {
        if (s == 0)
            points.push_back(edgeRect.ClampPointDouble(bezier[0]));
        points.insert(points.end(), bezier.begin() + 3 * s + 1, bezier.begin() + 3 * s + 4);
    }
    if (points.empty())
        return;
    // With 13 control points c is 0.52; a taperBase of 0.5 then gives f = 0.76, and a width of 10
    // becomes 7.6.
    const double c = std::clamp(double(n) / 25.0, 0.0, 1.0);
    const double f = taperBase + (1.0 - taperBase) * c;
    double width = double(std::max(2.0f, w * float(f)));
    stroke.width = width;
    stroke.points.assign(points.begin(), points.end());
    if (stroke.points.size() == 4) {
        const DoublePoint p0 = stroke.points[0], p3 = stroke.points[3];
        const double dx = p0.x - p3.x, dy = p0.y - p3.y;
        const double chord = std::sqrt(dx * dx + dy * dy);
        // A lone segment is not drawn wider than its chord, but keeps at least half its width:
        // width 8 with chord 3 gives 4.
        width = std::max(std::min(width, chord), 0.5 * width);
        stroke.width = width;
    }
    ExtendPolylineEnds(stroke.points, 0.2 * width, edgeRect);
    AppendStrokePath(paths, stroke);
}

template <typename T>
void LineEdgeStrokes<T>::ColorStroke(StrokePath& path) {
    path.color = fixedColour;
}

// The member definitions are in this source file, so another channel type needs its own
// instantiation here to link.
template class LineEdgeStrokes<unsigned char>;

}  // namespace pigmora
