/*
 * Turns seed points into curved, coloured stroke paths. GenerateImpastoStrokes takes each usable
 * seed, copies its pixel into a reused working path, chooses a short or long length from the
 * edges, and has BuildImpastoPath walk the direction field from there. The walk collects a
 * polyline, which is fitted with Bezier segments, or replaced by one short straight segment when
 * no step was accepted. The working path's colour is the reference of the walk, so it is set
 * before the walk and varied only after it. Turns and colour variation draw from two generators
 * started with the same seed.
 */
#include "strokes/ImpastoStrokes.h"

#include <algorithm>
#include <cmath>

#include "image/RenderException.h"
#include "imageops/ColorJitter.h"
#include "strokes/CurvedEdgeStrokes.h"
#include "strokes/SeedPoints.h"

namespace pigmora {

namespace {

// Scales a three-channel distance back to the range of one channel: a difference of 255 in each of
// three channels gives sqrt(3 × 255²) × 0.577 = 255, so the stop distance of 63 reads as a channel
// difference.
constexpr double kInverseSqrt3 = 0.5773502691896258;
constexpr double kColorStopDistance = 63.0;

void CheckImages(const StrokeImageSet& images) {
    if (!images.color || !images.edges || !images.luminance || !images.directionX ||
        !images.directionY)
        throw RenderException();
    const Rect& r = images.color->GetRect();
    if (images.edges->GetRect() != r || images.luminance->GetRect() != r ||
        images.directionX->GetRect() != r || images.directionY->GetRect() != r)
        throw RenderException();
}

// Toward zero; the limit only keeps the conversion defined, the clamp that follows does the
// rest.
int TruncToInt(double v) {
    constexpr double kLimit = 1073741824.0;  // 2^30
    return int(std::clamp(std::trunc(v), -kLimit, kLimit));
}

double ColorDistance(const Image<unsigned char>& color, IntPoint p,
                     const Pixel<unsigned char>& reference) {
    const unsigned char* c = color.PixelPointer(p.x, p.y);
    const PixelFormat& format = color.format;
    int d2 = 0;
    for (int k = 0; k < format.colorChannels; ++k) {
        const int index = format.ColorIndex(k);
        const int d = int(c[index]) - int(reference[index]);
        d2 += d * d;
    }
    return std::sqrt(double(d2)) * kInverseSqrt3;
}

// Turns the field vector (A, B) by a quarter turn to (-B, A). The point is read without clamping,
// so it must lie inside both direction images.
DoublePoint FieldDirection(const StrokeImageSet& images, IntPoint p) {
    const double a = *images.directionX->ValuePointer(p.x, p.y);
    const double b = *images.directionY->ValuePointer(p.x, p.y);
    return UnitVector({-b, a});
}

// Rotates d by a random angle of at most 0.1 × pi, about 18 degrees, to either side; its length is
// kept. The draws come from one sequence, so adding, dropping or reordering calls changes the
// later paths.
DoublePoint RandomTurn(DoublePoint d, RandomGenerator& generator) {
    const double t = generator.NextDoubleInRange(double(-0.1f), double(0.1f)) * 3.141592654;
    const double c = std::cos(t), s = std::sin(t);
    return {d.x * c + d.y * s, -d.x * s + d.y * c};
}

// The right and bottom bounds are outside, as for pixel indices. A coordinate that is not a number
// fails the comparisons and so counts as outside, which ends the walk.
bool Inside(const Rect& r, DoublePoint p) {
    return double(r.x0) <= p.x && p.x < double(r.x1) && double(r.y0) <= p.y && p.y < double(r.y1);
}

}  // namespace

// With x = 10 and h = 1.5 the columns are ceil(8.5) = 9 up to but not including floor(11.5) = 11,
// so 9 and 10 are read. Clamping lets a seed close to the border be tested without reading outside
// the image.
bool ImpastoNearEdge(const SingleChannelImage<unsigned char>& edges, double x, double y, double h) {
    const Rect& r = edges.GetRect();
    if (r.IsEmpty())
        return false;
    const int yBegin = TruncToInt(std::ceil(y - h)), yEnd = TruncToInt(std::floor(y + h));
    const int xBegin = TruncToInt(std::ceil(x - h)), xEnd = TruncToInt(std::floor(x + h));
    bool near = false;
    for (int yy = yBegin; yy < yEnd; ++yy)
        for (int xx = xBegin; xx < xEnd; ++xx) {
            const IntPoint p = r.ClampPoint({xx, yy});
            near |= *edges.ValuePointer(p.x, p.y) != 0;
        }
    return near;
}

namespace {

// floor((L - w / 2) / w + 0.5) + 1, and no step at all for an undefined or non-positive count
// (a zero width or a negative length).
int StepCount(double length, double width) {
    // The half widths cancel, so this is floor(L / w) + 1: length 30 at width 10 gives 4 steps,
    // and length 10 gives 2. The negated test below also catches a quotient that is not a number.
    const double n = std::floor((length - width * 0.5) / width + 0.5) + 1.0;
    if (!(n > 0.0))
        return 0;
    return n < 1073741824.0 ? int(n) : 1073741824;
}

}  // namespace

// At width 10, full coverage spaces the seeds 10 pixels apart and zero coverage 15. The lower
// limit keeps the spacing positive for a very small width.
double ImpastoStrokeSpacing(float width, float coverage) {
    return std::max(0.5, ((1.0 - double(coverage)) * 0.5 + 1.0) * double(width));
}

// Requires path.color to be set and the image set to be complete, since only
// GenerateImpastoStrokes runs CheckImages. Points already in path are discarded.
KVResult BuildImpastoPath(StrokePath& path, const StrokeImageSet& images, float width,
                          IntPoint start, float curvature, float length,
                          RandomGenerator& generator) {
    const double w = width, L = length;
    path.width = w;
    path.points.clear();
    const Image<unsigned char>& color = *images.color;
    const Rect& rect = color.GetRect();
    if (rect.IsEmpty())
        return KVResult(0);
    // Images thinner than three pixels have no inner ring: their steps stay on the image.
    Rect inner = rect.Inflated(-1);
    if (inner.IsEmpty())
        inner = rect;
    // Only the sampling position is moved to the inner ring; the path itself still begins at the
    // given start.
    const IntPoint q = inner.ClampPoint(start);
    const DoublePoint s{double(start.x), double(start.y)};

    std::vector<DoublePoint> polyline;
    polyline.reserve(StrokePath::kWorkingCapacity);
    polyline.push_back(s);

    const IntPoint qa = images.directionX->GetRect().ReflectPoint(q);
    const IntPoint qb = images.directionY->GetRect().ReflectPoint(q);
    DoublePoint d = UnitVector({-double(*images.directionY->ValuePointer(qb.x, qb.y)),
                                double(*images.directionX->ValuePointer(qa.x, qa.y))});
    d = RandomTurn(d, generator);

    DoublePoint pos = s;
    DoublePoint prev = d;
    const int n = StepCount(L, w);
    // The length is divided evenly over the steps, so 30 pixels in 4 steps gives 7.5 each. Without
    // steps the value is zero, which also makes the end extension at the bottom zero.
    const float step = n > 0 ? float(length / float(n)) : 0.0f;
    const double c = curvature;
    for (int i = 0; i < n; ++i) {
        pos = {pos.x + d.x * step, pos.y + d.y * step};
        // The tests come before the point is stored, so the polyline holds accepted positions only
        // and the walk ends at the last of them.
        if (!Inside(rect, pos))
            break;
        const IntPoint sp = inner.ClampPoint({TruncToInt(pos.x), TruncToInt(pos.y)});
        if (ColorDistance(color, sp, path.color) > kColorStopDistance)
            break;
        // Looks half a step further along the current direction, so the stroke ends before it runs
        // into another colour. That position may lie outside the image, hence the clamp.
        const IntPoint mp = rect.ClampPoint(
            {TruncToInt(pos.x + d.x * step * 0.5), TruncToInt(pos.y + d.y * step * 0.5)});
        if (ColorDistance(color, mp, path.color) > kColorStopDistance)
            break;
        prev = d;
        d = RandomTurn(FieldDirection(images, sp), generator);
        // The field can point either way along the same line. Flipping a direction that opposes
        // the previous one keeps the stroke from doubling back on itself.
        if (prev.x * d.x + prev.y * d.y < 0.0)
            d = {-d.x, -d.y};
        // At curvature 0 the previous direction is kept and the stroke stays straight; at 1 the
        // blend is skipped. After the flip two unit vectors are at most a right angle apart, so
        // for a curvature from 0 to 1 their blend cannot vanish and the division is defined.
        if (curvature < 1.0f) {
            const DoublePoint m{c * d.x + (1.0 - c) * prev.x, c * d.y + (1.0 - c) * prev.y};
            const double norm = std::sqrt(m.x * m.x + m.y * m.y);
            d = {m.x / norm, m.y / norm};
        }
        polyline.push_back(pos);
    }

    // No step was accepted. The path becomes a straight segment one width long, centred on the
    // start and without the random turn; at width 12 it reaches 6 pixels each way. Inner control
    // points at the thirds keep it straight.
    if (polyline.size() == 1) {
        const DoublePoint u = FieldDirection(images, q);
        const DoublePoint p0{s.x + u.x * (w * 0.5), s.y + u.y * (w * 0.5)};
        const DoublePoint p3{s.x - u.x * (w * 0.5), s.y - u.y * (w * 0.5)};
        const DoublePoint e{p3.x - p0.x, p3.y - p0.y};
        path.points.assign({p0,
                            {p0.x + e.x / 3.0, p0.y + e.y / 3.0},
                            {p0.x + e.x * 0.6666666666666666, p0.y + e.y * 0.6666666666666666},
                            p3});
    } else {
        PolylineToBezierPath(*images.luminance, polyline, path.width, path.points);
    }
    // The extension grows with the path: a step of 7.5 and 7 control points give 7.5 × 0.01 × 7,
    // about half a pixel.
    ExtendPolylineEnds(path.points, double(step) * 0.01 * double(path.points.size()), rect);
    return KVResult(0);
}

void GenerateImpastoStrokes(std::vector<StrokePath>& out, float minimumWidth, AbortTester& abort,
                            const StrokeImageSet& images, int seed, float coverage, float curvature,
                            float width, float lengthFactor, float colorVariation,
                            ProgressUpdateSink& progress) {
    CheckImages(images);
    // The number of turns differs from path to path. Separate generators keep those draws from
    // shifting the colours, and colour draws from changing the shapes.
    RandomGenerator jitter(seed);
    RandomGenerator turns(seed);
    const Image<unsigned char>& color = *images.color;
    const Rect& rect = color.GetRect();
    if (rect.Inflated(-1).IsEmpty())
        return;
    const float w = std::max(width, minimumWidth);
    const double spacing = ImpastoStrokeSpacing(w, coverage);
    const double h = 0.5 * spacing;

    std::vector<DoublePoint> points;
    ProgressRange seedProgress(&progress, 0.0, 0.2);
    const int count = GenerateSeedPoints(points, rect, spacing, seed, abort, seedProgress);

    // Cleared only after the seed points are complete, because generating them may abort and out
    // must then keep its old paths.
    out.clear();
    out.reserve(std::size_t(count));
    StrokePath working;
    const PixelFormat& format = color.format;
    const int channels = std::min(format.totalChannels, int(Pixel<unsigned char>::kCapacity));
    const float k = lengthFactor;
    const float longLength = w * ((1.0f + k) + k);
    // The minimum of 1 keeps the remainder below defined when there are fewer than ten seeds.
    const int reportStep = std::max(1, count / 10);
    ProgressRange loopProgress(&progress, 0.2, 1.0);

    for (int i = 0; i < count; ++i) {
        if (i % reportStep == 0) {
            abort.ThrowIfAborted();
            loopProgress.Update(double(i) / double(count));
        }
        const DoublePoint& p = points[std::size_t(i)];
        const IntPoint start{TruncToInt(p.x), TruncToInt(p.y)};
        // Seeds that fall outside are dropped before the pixel pointer is formed.
        if (!(rect.x0 <= start.x && start.x < rect.x1 && rect.y0 <= start.y && start.y < rect.y1))
            continue;
        const unsigned char* c = color.PixelPointer(start.x, start.y);
        if (format.hasAlpha && c[format.AlphaIndex()] == 0)
            continue;
        working.color.format = format;
        std::copy(c, c + channels, working.color.values);
        const float length = ImpastoNearEdge(*images.edges, p.x, p.y, h) ? w : longLength;
        BuildImpastoPath(working, images, w, start, curvature, length, turns);
        // Must follow the walk: a varied colour would shift the reference and stop strokes at the
        // wrong places.
        JitterColor(working.color, colorVariation, jitter);
        AppendStrokePath(out, working);
    }
}

}  // namespace pigmora
