/*
 * Draws a polyline by walking its pieces twice. RasterizePolyline first joins the clipped
 * rectangles of all pieces, then cuts those bounds into row bands and draws every piece again for
 * each band. Both passes go through ForEachPiece and take their rectangles from MakeQuad and
 * DotRect, so the bounds cover what the second pass draws. DrawQuad and DrawDot hand their pixels
 * to the band's MaxDrawer, which passes them on to the caller's sink when it goes out of scope.
 */
#include "strokes/PolylineRasterizer.h"

#include <algorithm>
#include <cmath>

#include "strokes/Line2D.h"

namespace pigmora::KVRasterize {

namespace {

// Rows per band are chosen so that a band's buffers stay near this many pixels.
constexpr std::int64_t kBandPixels = 1 << 18;

// ceil(v) as an int, with values beyond any image clamped so the conversion stays defined.
int CeilClamped(double v) {
    const double c = std::ceil(v);
    // The negated comparison also catches NaN, which would otherwise reach the int conversion,
    // where it is undefined.
    if (!(c > -1e9))
        return -1000000000;
    if (!(c < 1e9))
        return 1000000000;
    return int(c);
}

Rect DotRect(const Rect& clip, double px, double py, double w, double s) {
    const double r = std::max(s, w);
    DoubleRect d{px, py, px, py};
    d.Inflate(r);
    Rect rect(CeilClamped(d.x0), CeilClamped(d.y0), CeilClamped(d.x1), CeilClamped(d.y1));
    rect.Intersect(clip);
    return rect;
}

struct SegmentQuad {
    Line2D start, minusSide, end, plusSide;
    double opacity = 0;
    Rect rect;
};

// The edges are chained q0, q1, q3, q2 and back to q0, so all four lines run the same way round
// and DrawQuad can read one sign of SignedDistance as inside. The opacity is the mean over both
// ends: with s = 1 and half-widths 0.5 and 2 it is (0.5 + 1) / 2 = 0.75.
SegmentQuad MakeQuad(const Rect& clip, const WidthPoint& A, const WidthPoint& B, double s) {
    SegmentQuad q;
    q.opacity = (std::min(1.0, A.width / s) + std::min(1.0, B.width / s)) * 0.5;
    const double rA = std::max(A.width, s);
    const double rB = std::max(B.width, s);
    const double dx = B.x - A.x;
    const double dy = B.y - A.y;
    const double len = std::sqrt(dy * dy + dx * dx);
    DoublePoint nrm{1.0, 0.0};
    if (!(len < 1e-10))
        nrm = {dy / len, -dx / len};
    const DoublePoint q0{A.x + rA * nrm.x, A.y + rA * nrm.y};
    const DoublePoint q1{A.x - rA * nrm.x, A.y - rA * nrm.y};
    const DoublePoint q2{B.x + rB * nrm.x, B.y + rB * nrm.y};
    const DoublePoint q3{B.x - rB * nrm.x, B.y - rB * nrm.y};
    q.start = Line2D::FromPoints(q0, q1);
    q.minusSide = Line2D::FromPoints(q1, q3);
    q.end = Line2D::FromPoints(q3, q2);
    q.plusSide = Line2D::FromPoints(q2, q0);
    const double xs[4] = {q0.x, q1.x, q2.x, q3.x};
    const double ys[4] = {q0.y, q1.y, q2.y, q3.y};
    bool finite = true;
    for (int i = 0; i < 4; ++i)
        finite = finite && std::isfinite(xs[i]) && std::isfinite(ys[i]);
    // A NaN or infinite coordinate in either point spreads to the corners. The empty rectangle
    // makes both passes skip the quad.
    if (!finite) {
        q.rect = Rect();
        return q;
    }
    // Same bounds as BoundingRectOfQuad, with the conversion clamped for far-away points.
    q.rect = Rect(
        -CeilClamped(-*std::min_element(xs, xs + 4)), -CeilClamped(-*std::min_element(ys, ys + 4)),
        CeilClamped(*std::max_element(xs, xs + 4)), CeilClamped(*std::max_element(ys, ys + 4)));
    q.rect.Intersect(clip);
    return q;
}

void DrawQuad(MaxDrawer& drawer, const SegmentQuad& q, double s) {
    if (q.rect.IsEmpty())
        return;
    for (int y = q.rect.y0; y < q.rect.y1; ++y) {
        for (int x = q.rect.x0; x < q.rect.x1; ++x) {
            const DoublePoint p{double(x), double(y)};
            const double a = q.start.SignedDistance(p);
            const double b = q.end.SignedDistance(p);
            // The start edge is inclusive, the end edge exclusive. Pixels beyond a long side are
            // not skipped: their negative distance is clamped to 0 and they still count as
            // touched.
            if (!(a >= 0 && b > 0))
                continue;
            const double d =
                std::min(q.plusSide.SignedDistance(p), q.minusSide.SignedDistance(p)) / s;
            drawer.drawPixel({x, y}, std::clamp(d, 0.0, 1.0) * q.opacity);
        }
    }
}

// Every piece of the line in drawing order: the dot at each point, then the quad to the next.
template <typename DotFn, typename QuadFn>
void ForEachPiece(const Rect& clip, const std::vector<WidthPoint>& points, double s, DotFn&& dot,
                  QuadFn&& quad) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        dot(points[i]);
        quad(MakeQuad(clip, points[i], points[i + 1], s));
    }
    dot(points.back());
}

}  // namespace

IDrawPixel::~IDrawPixel() = default;

MaxDrawer::MaxDrawer(IDrawPixel& target, const Rect& region)
    : target_(target),
      region_(region.IsEmpty() ? Rect() : region),
      coverage_(std::size_t(region_.Area()), 0.0),
      touched_(std::size_t(region_.Area()), 0) {}

// The target has to outlive the drawer and must not throw here, because destructors are noexcept
// by default.
MaxDrawer::~MaxDrawer() {
    Flush();
}

void MaxDrawer::drawPixel(IntPoint pixel, double coverage) {
    if (pixel.x < region_.x0 || pixel.x >= region_.x1 || pixel.y < region_.y0 ||
        pixel.y >= region_.y1)
        return;
    const std::size_t i = std::size_t(pixel.y - region_.y0) * std::size_t(region_.Width()) +
                          std::size_t(pixel.x - region_.x0);
    // The flag, not the value, tells whether a pixel was reached, so a first coverage of 0 is kept
    // and forwarded.
    if (touched_[i]) {
        coverage_[i] = std::max(coverage_[i], coverage);
    } else {
        touched_[i] = 1;
        coverage_[i] = coverage;
        empty_ = false;
    }
}

void MaxDrawer::DrawDot(const Rect& clip, double px, double py, double w, double s) {
    const double o = std::min(w / s, 1.0);
    const double r = std::max(s, w);
    const Rect rect = DotRect(clip, px, py, w, s);
    for (int y = rect.y0; y < rect.y1; ++y) {
        for (int x = rect.x0; x < rect.x1; ++x) {
            const double ddx = x - px;
            const double ddy = y - py;
            const double d = std::sqrt(ddx * ddx + ddy * ddy);
            if (d < r)
                drawPixel({x, y}, std::min((r - d) / s, 1.0) * o);
        }
    }
}

void MaxDrawer::Flush() {
    if (empty_)
        return;
    const int width = region_.Width();
    std::size_t i = 0;
    for (int y = region_.y0; y < region_.y1; ++y) {
        for (int x = 0; x < width; ++x, ++i) {
            if (touched_[i]) {
                // Resetting the flag is enough, since the next first touch overwrites the old
                // coverage.
                touched_[i] = 0;
                target_.drawPixel({region_.x0 + x, y}, coverage_[i]);
            }
        }
    }
    empty_ = true;
}

void RasterizePolyline(IDrawPixel& target, const Rect& clip, const std::vector<WidthPoint>& points,
                       double s) {
    if (points.size() < 2 || !(s > 0) || !std::isfinite(s))
        return;
    Rect bounds;
    bool any = false;
    auto include = [&](const Rect& r) {
        if (r.IsEmpty())
            return;
        if (!any) {
            bounds = r;
            any = true;
            return;
        }
        bounds = Rect(std::min(bounds.x0, r.x0), std::min(bounds.y0, r.y0),
                      std::max(bounds.x1, r.x1), std::max(bounds.y1, r.y1));
    };
    ForEachPiece(
        clip, points, s,
        [&](const WidthPoint& p) {
            if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.width))
                include(DotRect(clip, p.x, p.y, p.width, s));
        },
        [&](const SegmentQuad& q) { include(q.rect); });
    if (!any)
        return;

    // Each pixel's value is the maximum over all pieces whatever the band, and bands go top to
    // bottom, so banding keeps the row order and the values of one buffer over the bounds.
    const int bandRows = int(std::max<std::int64_t>(1, kBandPixels / bounds.Width()));
    for (int y0 = bounds.y0; y0 < bounds.y1; y0 += std::min(bandRows, bounds.y1 - y0)) {
        const Rect band(bounds.x0, y0, bounds.x1, std::min(bounds.y1, y0 + bandRows));
        MaxDrawer drawer(target, band);
        ForEachPiece(
            band, points, s,
            [&](const WidthPoint& p) {
                if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.width))
                    drawer.DrawDot(band, p.x, p.y, p.width, s);
            },
            [&](const SegmentQuad& q) { DrawQuad(drawer, q, s); });
    }
}

}  // namespace pigmora::KVRasterize
