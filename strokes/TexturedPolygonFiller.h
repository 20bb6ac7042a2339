// Scan conversion of the polygon rasteriser with the paint blend applied inline: each covered
// pixel samples the brush's 16-bit dab bilinearly (unclamped: callers keep texture points at
// least one texel inside the dab), blends the brush colour into the premultiplied target
// (three colours and alpha) and updates the two-channel 16-bit height map (height, coverage),
// exactly as PaintOperation::Apply does (the same truncated bilinear weights, so the same
// bytes), minus the virtual call and the clamping of the sampler.
// Results are held at the channel maximum (255 or 32768) like the paint operation's.
//
// The clip is the intersection of the target's and the height map's rects, so nothing is
// written outside either. The filler keeps views of both images (not owned), belongs to one
// task and allocates nothing while filling.
//
// Spans run through one of two loops that give the same bytes: the plain loop, which is the
// reference, and an AVX2 loop of eight pixels at a time, which the filler takes where the
// processor has AVX2 and the images have the common layouts (four components to a target
// pixel, two to a height pixel, three to a dab texel); every other layout runs the plain loop.
#pragma once

#include <vector>

#include "image/Image.h"
#include "strokes/ColorOperation.h"
#include "strokes/PolygonRasterizer.h"

namespace pigmora {

enum class SpanKernel { Scalar, Avx2 };

// Whether this processor runs the kernel (the scalar one always).
bool SpanKernelSupported(SpanKernel kernel);

template <typename T>
class TexturedPolygonFiller {
public:
    TexturedPolygonFiller(Image<T>& target, Image<unsigned short>& heightMap);

    void FillBackward(ColorOperation<T>& brush, IntPolygon polygon, const IntPoint* texture);
    void FillForward(ColorOperation<T>& brush, IntPolygon polygon, const IntPoint* texture);
    // The triangle strip of PolygonRasterizer::FillStrip, with its bytes, for a brush that paints
    // this filler's images as PaintOperation does: pixels whose texture point lies at the dab's
    // last column or row or outside it (where the paint operation's sampler clamps) are handed to
    // brush.Apply one by one, every other pixel is painted inline. False, with nothing painted,
    // where the dab has another layout than the inline loops read; the caller then draws the
    // strip through the rasteriser.
    bool FillStrip(ColorOperation<T>& brush, const std::vector<IntPoint>& vertices,
                   const std::vector<IntPoint>& texture);
    // One row (y) between two walkers.
    void FillSpan(ColorOperation<T>& brush, int y, const EdgeWalker& left, const EdgeWalker& right);

    const Rect& Clip() const { return scan_.clip; }

    // The loop the spans take where their layout allows: the fastest supported one unless
    // set (tests and benches compare them); an unsupported kernel leaves the plain loop.
    void SetSpanKernel(SpanKernel kernel);
    SpanKernel GetSpanKernel() const { return kernel_; }

    std::vector<IntPoint> quadVertices;
    std::vector<IntPoint> quadTexture;

private:
    // What the spans read of the brush, taken once for all the spans of a polygon.
    struct SpanBrush {
        const unsigned short* data;
        std::ptrdiff_t origin, dabPixel, dabRow;
        unsigned k[3];
        unsigned a;
        bool vector;
    };

    void Fill(bool forward, ColorOperation<T>& brush, IntPolygon polygon, const IntPoint* texture);
    // Fill for a brush whose texture points may reach the dab's border.
    void FillGuarded(bool forward, ColorOperation<T>& brush, const SpanBrush& b, IntPolygon polygon,
                     const IntPoint* texture);
    SpanBrush BrushFor(const ColorOperation<T>& brush) const;
    void PaintRow(const SpanBrush& b, int y, const SpanSetup& span);
    // The sample register keeps what the span's last pixel read.
    static void KeepSample(ColorOperation<T>& brush, const SpanBrush& b, const SpanSetup& span);

    PolygonScanConverter scan_;
    Image<T>* target_;
    Image<unsigned short>* heightMap_;
    int targetColorIndex_[3];
    int targetAlphaIndex_;
    int heightIndex_;
    int coverageIndex_;
    SpanKernel kernel_ = SpanKernel::Scalar;
    // The target's and height map's layouts are ones the vector loop handles.
    bool vectorLayout_ = false;
};

extern template class TexturedPolygonFiller<unsigned char>;
extern template class TexturedPolygonFiller<unsigned short>;

}  // namespace pigmora
