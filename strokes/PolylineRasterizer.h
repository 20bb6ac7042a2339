// Anti-aliased polylines of varying width for the pen strokes. Each segment becomes a quad
// offset by the half-widths at its ends, each point a round dot; every touched pixel gets one
// coverage value, the maximum over all pieces (pieces never add up), delivered to the caller's
// sink once per pixel in row order (increasing y, then x) before RasterizePolyline returns.
//
// Units: image pixels, sampled at integer pixel coordinates (no half-pixel offset). s (> 0) is
// the width of the anti-aliasing ramp and the smallest half-width drawn; narrower lines keep
// half-width s with their coverage scaled by width / s. Only pixels inside the clip are
// forwarded. Coverages are collected in dense buffers over row bands of the line's clipped
// bounds (a few megabytes at most), each flushed before the next band is drawn; the calls are
// the same as with one buffer over the whole line.
//
// Threading: one call on one thread; the sink's thread safety is the caller's.
#pragma once

#include <vector>

#include "image/Rect.h"

namespace pigmora::KVRasterize {

struct WidthPoint {
    double x = 0;
    double y = 0;
    double width = 0;  // half-width of the line at this point, pixels
};

class IDrawPixel {
public:
    virtual void drawPixel(IntPoint pixel, double coverage) = 0;
    virtual ~IDrawPixel();
};

// Collects the maximum coverage per pixel of `region` in a dense buffer and forwards the
// touched pixels (coverage 0 included) to the target in row order on Flush or destruction.
// Pixels outside the region are ignored. Allocates region area x 9 bytes once.
class MaxDrawer final : public IDrawPixel {
public:
    MaxDrawer(IDrawPixel& target, const Rect& region);
    MaxDrawer(const MaxDrawer&) = delete;
    MaxDrawer& operator=(const MaxDrawer&) = delete;
    ~MaxDrawer() override;

    void drawPixel(IntPoint pixel, double coverage) override;
    // A round dot of half-width w at (px, py) with ramp s, drawn inside clip.
    void DrawDot(const Rect& clip, double px, double py, double w, double s);
    // Forwards the collected pixels and empties the buffer.
    void Flush();

private:
    IDrawPixel& target_;
    Rect region_;
    std::vector<double> coverage_;
    std::vector<unsigned char> touched_;
    bool empty_ = true;
};

// Fewer than two points, or a ramp s that is not positive and finite, draw nothing. On return
// the target has received exactly one drawPixel call per touched pixel inside clip.
void RasterizePolyline(IDrawPixel& target, const Rect& clip, const std::vector<WidthPoint>& points,
                       double s);

}  // namespace pigmora::KVRasterize
