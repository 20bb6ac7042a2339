// PaintEdgeStrokes: the edge-stroke generator of the painted media. Every traced edge piece
// becomes brush strokes on both sides of the edge, offset by 0.5 x W x offsetFactor; a stroke
// is cut where the photograph's colour along it changes (colour test of 11 samples against the
// stroke's reference colour) or once it holds more than floor(maxSegments) segments. The last
// stroke of a side is dropped when an offset control point meets strength above 1.0.
// ColorStroke takes the photograph's colour at a stroke's second control point and varies it
// with a colour jitter seeded from seed, in path order: same seed, same strokes.
//
// Units: image pixels. Emitted ends are clamped into the colour image's rectangle.
// Threading: one setup task owns the generator; the images are only read.
#pragma once

#include <vector>

#include "image/Image.h"
#include "image/Pixel.h"
#include "image/RandomGenerator.h"
#include "strokes/CurvedEdgeStrokes.h"
#include "strokes/StrokePath.h"

namespace pigmora {

// The cubic segment source[0..3] moved sideways by distance (side true: to the right of the
// direction of travel in image coordinates, y down); keeps the source's end tangents, or
// stays straight when the source's control polygon is straight. out holds 4 points.
void OffsetBezierSegment(const std::vector<DoublePoint>& source, std::vector<DoublePoint>& out,
                         double distance, bool side);

// The part t0..t1 of the cubic segment source[0..3], its handles a third of the chord long
// along a tangent pulled toward the chord in the middle of the segment. Status 0.
int ExtractBezierSection(const std::vector<DoublePoint>& source, std::vector<DoublePoint>& out,
                         double t0, double t1);

template <typename T>
class PaintEdgeStrokes : public CurvedEdgeStrokes<T> {
public:
    PaintEdgeStrokes(const Image<T>* colour, const SingleChannelImage<unsigned short>* guide,
                     const SingleChannelImage<T>* edges, const SingleChannelImage<float>* strength,
                     double colourThreshold, double breakFraction, double splitCosine,
                     double maxSegments, double offsetFactor, double widthFactor,
                     float jitterAmount, int seed);

    void AddCurveStrokes(int& status, std::vector<StrokePath>& paths, float width,
                         const std::vector<DoublePoint>& piece) override;
    void ColorStroke(StrokePath& path) override;

    double colourThreshold;
    double breakFraction;
    double offsetFactor;
    double maxSegments;

private:
    void SetReference(IntPoint p);
    void EmitStroke(std::vector<StrokePath>& paths, double width, double extension);

    std::vector<DoublePoint> bezier;
    std::vector<DoublePoint> path;
    StrokePath stroke;
    std::vector<DoublePoint> offsetSegment;
    std::vector<DoublePoint> sourceSegment;
    std::vector<DoublePoint> section;
    const SingleChannelImage<float>* strength;
    Pixel<T> colourView;
    Pixel<T> reference;  // the colour the current stroke is compared with
    float jitterAmount;
    int seed;
    RandomGenerator random;
};

extern template class PaintEdgeStrokes<unsigned char>;

}  // namespace pigmora
