// LineEdgeStrokes: the line generators among the edge-stroke generators. Each traced edge
// piece becomes exactly one StrokePath lying on the edge itself, opaque black in the colour
// image's pixel format (alpha forced on). The stroke width is w x f, at least 2, with
// f = taperBase + (1 - taperBase) x clamp(controlPoints / 25, 0, 1): short pieces taper.
//   SingleEdgeStrokes: the outline strokes of the pencil sketch, taperBase 0.5, no corner cut
//                      (splitCosine 0).
//   PenEdgeStrokes:    the pen lines of the stylised look, taperBase = 1 - taper, splitCosine
//                      given.
// No random numbers and no photograph colours: the paths depend only on the edge mask, the
// guide and the parameters. Ends are extended by 0.2 x width and clamped into the edge mask.
//
// Threading: one setup task owns a generator; the images are only read.
#pragma once

#include <vector>

#include "image/Image.h"
#include "image/Pixel.h"
#include "strokes/CurvedEdgeStrokes.h"
#include "strokes/StrokePath.h"

namespace pigmora {

template <typename T>
class LineEdgeStrokes : public CurvedEdgeStrokes<T> {
public:
    void AddCurveStrokes(int& status, std::vector<StrokePath>& paths, float width,
                         const std::vector<DoublePoint>& piece) override;
    void ColorStroke(StrokePath& path) override;

    const Pixel<unsigned char>& FixedColour() const { return fixedColour; }

protected:
    LineEdgeStrokes(const SingleChannelImage<T>* edges,
                    const SingleChannelImage<unsigned short>* guide, const Image<T>* colour,
                    double widthFactor, double splitCosine, double taperBase);

    std::vector<DoublePoint> bezier;
    std::vector<DoublePoint> points;
    StrokePath stroke;
    double taperBase;
    Pixel<unsigned char> fixedColour;
};

template <typename T>
class SingleEdgeStrokes : public LineEdgeStrokes<T> {
public:
    SingleEdgeStrokes(const SingleChannelImage<T>* edges,
                      const SingleChannelImage<unsigned short>* guide, const Image<T>* colour,
                      double widthFactor)
        : LineEdgeStrokes<T>(edges, guide, colour, widthFactor, 0.0, 0.5) {}
};

template <typename T>
class PenEdgeStrokes : public LineEdgeStrokes<T> {
public:
    PenEdgeStrokes(const SingleChannelImage<T>* edges,
                   const SingleChannelImage<unsigned short>* guide, const Image<T>* colour,
                   double widthFactor, double splitCosine, double taper)
        : LineEdgeStrokes<T>(edges, guide, colour, widthFactor, splitCosine, 1.0 - taper) {}
};

extern template class LineEdgeStrokes<unsigned char>;

}  // namespace pigmora
